// Texts that name no valid position become actions that validation refuses, so invoking them
// changes nothing.
#include <gtest/gtest.h>

#include "src/actions/action_specs.hpp"
#include "src/actions/constructors.hpp"
#include "src/actions/sum_selection.hpp"
#include "src/actions/validation.hpp"
#include "src/doc/sheet_ops.hpp"

namespace {

using namespace plenko::actions;

// Returns "" when validate_action accepts the action and the refusal's display text otherwise, so
// an expected "" means the action was accepted.
std::string refusal(const PlenkoAction &action, const crdt::Document &doc) {
    auto checked = validate_action(action, doc);
    return checked ? "" : checked.error().display();
}

TEST(RefusedSpecs, InvalidPositionsAndTextsAreRefused) {
    crdt::Document doc;
    plenko::doc::append_sheet(doc, "Sheet1", "0f8fad5b-d9cb-469f-a165-70867728950e");
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";

    // Row texts are 1-based, so "0" is refused along with non-numbers, negatives, empty text, a
    // value past the u32 range and "1048576", while "1048575" is accepted below.
    for (const char *text : {"x", "-3", "0", "4294967296", "", "1048576"})
        EXPECT_EQ(refusal(insert_row_from_text(text, 0, id), doc),
                  "row insertion position is outside the workbook grid")
            << text;
    EXPECT_EQ(refusal(insert_row_from_text("5", 0, id), doc), "");
    EXPECT_EQ(refusal(insert_row_from_text("1048575", 0, id), doc), "");
    // Digits, empty text, a cell reference and "XFD" are all refused, while lowercase "c" is
    // accepted.
    for (const char *text : {"3", "", "A1", "XFD"})
        EXPECT_EQ(refusal(insert_column_from_text(text, 0, id), doc),
                  "column insertion position is outside the workbook grid")
            << text;
    EXPECT_EQ(refusal(insert_column_from_text("c", 0, id), doc), "");

    // The chart kind "bar" makes the payload invalid, whereas the "line" case below is accepted
    // even though its range is written bottom-right first.
    EXPECT_EQ(refusal(parse_chart_editor_input(0, id, "1b4e28ba-2fa1-11d2-883f-0016d3cca427",
                                               "Sales | bar | B2:D9"),
                      doc),
              "chart payload is invalid");
    EXPECT_EQ(refusal(parse_chart_editor_input(0, id, "1b4e28ba-2fa1-11d2-883f-0016d3cca427",
                                               "Sales | line | D9:B2"),
                      doc),
              "");

    // Blank text for a new sheet still gives an accepted action, while an empty rename is refused.
    EXPECT_EQ(refusal(new_sheet_from_text("  ", 1), doc), "");
    EXPECT_EQ(refusal(rename_sheet_action(0, id, ""), doc),
              "sheet name is empty, too long, or contains control characters");

    // Totals under the grid's last row fall outside it.
    EXPECT_EQ(refusal(set_cells_action(0, id, sum_selection_writes(0, 0, 2, 1048575)), doc),
              "cell coordinate is outside the workbook grid");
    // A selection that reaches column 16383 but ends at row 5 is accepted, so its totals stay
    // inside the grid.
    EXPECT_EQ(refusal(set_cells_action(0, id, sum_selection_writes(0, 0, 16383, 5)), doc), "");
}

} // namespace
