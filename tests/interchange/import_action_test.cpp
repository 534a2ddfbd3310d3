/*
 * Turns imported GridCells into what the sheet would store had the user typed them. import_record
 * maps one cell and its position to a raw input and an optional format, given the document
 * currency. formulas_imported_as_values and import_status count the formulas that lost references,
 * split into those replaced by their stored value and those kept showing an error.
 * build_imported_sheet and import_plan assemble the sheets of an import action with fresh sheet
 * ids and row-sorted cells. They also enforce a populated-cell limit counted over every sheet
 * together.
 */
#include "src/interchange/import_action.hpp"

#include <gtest/gtest.h>

#include "src/actions/uuid.hpp"
#include "src/interchange/csv.hpp"
#include "src/interchange/interchange_jobs.hpp"

namespace plenko::interchange {
namespace {

using model::Currency;
using model::NumberFormat;

// The arguments here are in the order text, format, number, formula, so number comes before
// formula.
GridCell cell(std::string text, NumberFormat f = {}, std::optional<double> number = {},
              std::optional<std::string> formula = {}) {
    return GridCell{std::move(text), std::move(formula), f, number};
}

TEST(ImportAction, CellsAreStoredAsTypedInputWouldStoreThem) {
    struct Case {
        GridCell cell;
        std::string raw;
        std::optional<NumberFormat> format;
    };
    // Cells without a stored number are parsed as typed input: "12%" becomes 0.12 with percent, a
    // leading apostrophe forces text, and an ISO date becomes serial 45306. "$5" takes CAD, the
    // currency passed below. Stored numbers are written in full rather than from their display. A
    // text format is kept for plain values but dropped for formulas, whose format comes from the
    // cell or from the cached text.
    const Case cases[] = {
        {cell("12%"), "0.12", NumberFormat::percent()},
        {cell("abc"), "abc", std::nullopt},
        {cell("'0123"), "0123", NumberFormat::text()},
        {cell("2024-01-15"), "45306", NumberFormat::date(model::DateStyle::Iso)},
        {cell("1,234.50"), "1234.5", NumberFormat::number()},
        {cell("$5"), "5", NumberFormat::of_currency(Currency::CAD)}, // the document currency's symbol
        {cell("true"), "TRUE", NumberFormat::boolean()},
        {cell("0.3333333333", {}, 1.0 / 3), "0.3333333333333333", std::nullopt},
        {cell("1.5e-11", {}, 1.5e-11), "0.000000000015", std::nullopt},
        {cell("00123", NumberFormat::text()), "00123", NumberFormat::text()},
        {cell("45306", NumberFormat::date(model::DateStyle::Iso), 45306), "45306",
         NumberFormat::date(model::DateStyle::Iso)},
        {cell("1,234", NumberFormat::text()), "1,234", NumberFormat::text()},
        {cell("12%", {}, {}, "=A1/B1"), "=A1/B1", NumberFormat::percent()}, // from the cached text
        {cell("#DIV/0!", NumberFormat::text(), {}, "=1/0"), "=1/0", std::nullopt},
        {cell("x", {}, {}, "=CONCAT(A1)"), "=CONCAT(A1)", std::nullopt},
        {cell("", {}, {}, "=SUM(A1:A3)"), "=SUM(A1:A3)", std::nullopt},
        {cell("5", NumberFormat::of_currency(Currency::EUR), 5, "=A1"), "=A1",
         NumberFormat::of_currency(Currency::EUR)},
        // Formulas of other sheets, tables or files ("#REF!" after conversion) come in as the
        // value the file stores for them; without one, as the formula.
        {cell("42", {}, 42, "=#REF!*2"), "42", std::nullopt},
        {cell("0.25", NumberFormat::percent(), 0.25, "=#REF!"), "0.25", NumberFormat::percent()},
        {cell("hello", NumberFormat::text(), {}, "=#REF!"), "hello", NumberFormat::text()},
        {cell("12%", {}, {}, "=SUM(#ref!)"), "0.12", NumberFormat::percent()},
        {cell("", {}, {}, "=#REF!*2"), "=#REF!*2", std::nullopt},
        {cell("#REF!", NumberFormat::text(), {}, "=\"#REF!\"&A1"), "=\"#REF!\"&A1", std::nullopt},
    };
    // Each case is imported at column 2, row 3, and the position must pass through unchanged. The
    // "#REF!" check ignores letter case ("#ref!"), and a "#REF!" inside a string literal does not
    // count.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cell.text);
        auto r = import_record(c.cell, 2, 3, Currency::CAD);
        EXPECT_EQ(r.raw, c.raw);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.col, 2u);
        EXPECT_EQ(r.row, 3u);
    }
}

// Two cells count: each has a "#REF!" formula with a stored value, the number 1 or the text "x".
// The "#REF!" formula with no value stays a formula, "=A1+1" loses nothing, and the count spans
// both sheets.
TEST(ImportAction, CountsTheFormulasImportedAsTheirValues) {
    std::vector<SheetGrid> grids;
    grids.emplace_back("a", std::vector<PlacedCell>{{{0, 0}, cell("1", {}, 1, "=#REF!")},
                                                    {{0, 1}, cell("", {}, {}, "=#REF!")},
                                                    {{0, 2}, cell("2", {}, 2, "=A1+1")}});
    grids.emplace_back("b", std::vector<PlacedCell>{{{0, 0}, cell("x", NumberFormat::text(), {}, "=#REF!")}});
    EXPECT_EQ(formulas_imported_as_values(grids), 2u);
}

// A formula that lost references and has no value in the file to stand in for it stays, showing
// an error; the import's status says how many there are and what they referred to.
TEST(ImportAction, StatusSaysHowManyFormulasCouldNotBeKept) {
    // The three LostReferences flags are, in order, other sheet, other workbook and table, as
    // these constants spell.
    const LostReferences sheet{true, false, false}, book{false, true, false}, table{false, false, true};
    auto lost = [](std::string formula, LostReferences why, std::string text = "",
                   std::optional<double> number = {}) {
        GridCell c = cell(std::move(text), {}, number, std::move(formula));
        c.lost = why;
        return c;
    };
    struct Case {
        std::vector<GridCell> cells;
        std::string tail;
    };
    // The tail first counts formulas imported as their values, then formulas kept showing an
    // error, in singular or plural wording. Each group names the union of its flags. A stored 7
    // with empty text, or text "x" without a number, still counts as a value. The last case holds
    // the file's own "#REF!" with no flags, so it adds no tail.
    const Case cases[] = {
        {{lost("=#REF!*2", sheet), lost("=#REF!", sheet), lost("=SUM(#REF!)/4", sheet),
          cell("2", {}, 2, "=A1+1")},
         "; 3 formulas refer to other sheets and could not be kept"},
        {{lost("=#REF!+1", sheet)}, "; 1 formula refers to another sheet and could not be kept"},
        {{lost("=SUM(#REF!)", table), lost("=#REF!*2", book)},
         "; 2 formulas refer to tables or other workbooks and could not be kept"},
        {{lost("=#REF!+#REF!+#REF!", {true, true, true})},
         "; 1 formula refers to another sheet, a table or another workbook and could not be kept"},
        {{lost("=#REF!*2", sheet, "42", 42), lost("=#REF!", sheet)},
         "; 1 formula that refers to another sheet was imported as its value; 1 formula refers to another "
         "sheet and could not be kept"},
        {{lost("=#REF!*2", book, "42", 42), lost("=#REF!", book, "x"), lost("=#REF!", sheet, "", 7)},
         "; 3 formulas that refer to other sheets or other workbooks were imported as their values"},
        {{lost("=#REF!*2", book, "42", 42)},
         "; 1 formula that refers to another workbook was imported as its value"},
        // The file's own "#REF!" was no reference the import dropped.
        {{cell("", {}, {}, "=#REF!+1")}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tail);
        std::vector<PlacedCell> placed;
        // Cells go in row i, column 0 of a single sheet.
        for (std::uint32_t i = 0; i < c.cells.size(); ++i)
            placed.push_back({{i, 0}, c.cells[i]});
        std::vector<SheetGrid> grids;
        grids.emplace_back("Report", std::move(placed));
        EXPECT_EQ(import_status(c.cells.size(), "xlsx", "book.xlsx", grids),
                  "Imported " + std::to_string(c.cells.size()) + " cells from .xlsx book.xlsx" + c.tail);
    }
}

TEST(ImportAction, SheetsGetNamesFreshIdentitiesAndSortedCells) {
    // An all-blank name becomes "Imported" while " x " keeps its spaces, and the id is used as
    // given. Records (raw, column, row, format) are sorted by row, then column: a at (0,0), b at
    // (1,0), c at (0,1).
    auto s = build_imported_sheet(
        "   ", {{"b", 1, 0, {}}, {"c", 0, 1, {}}, {"a", 0, 0, NumberFormat::percent()}}, "id");
    EXPECT_EQ(s.name, "Imported");
    EXPECT_EQ(s.sheet_id, "id");
    ASSERT_EQ(s.cells.size(), 3u);
    EXPECT_EQ(s.cells[0], (actions::CellWrite{0, 0, "a", "percent"}));
    EXPECT_EQ(s.cells[1], (actions::CellWrite{1, 0, "b", std::nullopt}));
    EXPECT_EQ(s.cells[2], (actions::CellWrite{0, 1, "c", std::nullopt}));
    EXPECT_EQ(build_imported_sheet(" x ", {}, "id").name, " x ");

    // The CSV grid has four cells, so three copies give 12. Each comes out converted as typed
    // input, with format names as CellWrite stores them ("percent", "date:ISO").
    auto grid = parse_csv("a,12%\n2024-01-15,x\n", "Data");
    ASSERT_TRUE(grid);
    std::vector<SheetGrid> grids = {*grid, *grid, *grid};
    auto first = import_plan(grids, Currency::USD);
    auto second = import_plan(grids, Currency::USD);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->cells, 12u);
    ASSERT_EQ(first->action.sheets.size(), 3u);
    EXPECT_EQ(first->action.sheets[0].name, "Data");
    EXPECT_EQ(first->action.sheets[0].cells[1], (actions::CellWrite{1, 0, "0.12", "percent"}));
    EXPECT_EQ(first->action.sheets[0].cells[2], (actions::CellWrite{0, 1, "45306", "date:ISO"}));
    // Sheet ids are UUID text and differ between sheets and between calls of import_plan.
    for (const auto &s : first->action.sheets)
        EXPECT_TRUE(actions::is_uuid_text(s.sheet_id));
    EXPECT_NE(first->action.sheets[0].sheet_id, first->action.sheets[1].sheet_id);
    EXPECT_NE(first->action.sheets[0].sheet_id, second->action.sheets[0].sheet_id);
}

// With 40000 cells per sheet, one sheet stays under the 65536 limit but two (80000) exceed it, and
// both import_plan and import_sheets_action report that.
TEST(ImportAction, TheCellLimitCountsOverAllSheets) {
    std::vector<PlacedCell> cells;
    for (std::uint32_t i = 0; i < 40000; ++i)
        cells.push_back({{i, 0}, cell("1")});
    std::vector<SheetGrid> grids = {SheetGrid("A", cells), SheetGrid("B", cells)};
    EXPECT_EQ(import_plan(grids, Currency::USD).error(),
              "the workbook contains more than 65536 populated cells");
    EXPECT_EQ(import_sheets_action(grids, Currency::USD).error(),
              "the workbook contains more than 65536 populated cells");
    grids.pop_back();
    EXPECT_TRUE(import_plan(grids, Currency::USD));
    auto action = import_sheets_action(grids, Currency::USD);
    ASSERT_TRUE(action);
    EXPECT_EQ(action->sheets.size(), 1u);
    EXPECT_EQ(action->sheets[0].cells.size(), 40000u);
}

} // namespace
} // namespace plenko::interchange
