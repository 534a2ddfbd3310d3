/*
 * Checks that apply_imported_workbook appends each imported grid as a new sheet, activates the
 * last one and refreshes the view, and that an empty import or one over the cell cap is refused
 * with a message and leaves the document heads unchanged.
 */
#include "src/app/imported_workbook.hpp"

#include <gtest/gtest.h>

#include "platform/orvu_ui/state.hpp"
#include "src/doc/workbook.hpp"
#include "src/interchange/csv.hpp"

namespace plenko::app {
namespace {

TEST(ImportedWorkbook, AppendsActivatesOrChangesNothing) {
    PlenkoApp app;
    app.life.shot_mode = true; // the sample workbook, two sheets, nothing saved
    orvu_ui::state::State state;
    app.poll_frame(state);
    auto &doc = state.document();
    auto grid = interchange::parse_csv("1,2\n3,4\n", "Data").value();
    std::vector<interchange::SheetGrid> three = {grid, grid, grid};
    // Three 2×2 grids are 12 cells; the two sample sheets plus three make five, and the last,
    // index 4, is active.
    EXPECT_EQ(apply_imported_workbook(app, doc, three), 12u);
    EXPECT_EQ(doc::read_sheet_names(doc).size(), 5u);
    EXPECT_EQ(app.view.active_sheet, 4u);
    EXPECT_EQ(app.view.sheet_names.size(), 5u); // refreshed
    auto again = apply_imported_workbook(app, doc, three);
    ASSERT_TRUE(again);
    // Sheets 2 and 5 come from the same grid yet get different identities.
    EXPECT_NE(app.view.sheet_records.at(2).identity, app.view.sheet_records.at(5).identity);

    auto heads = doc.heads();
    EXPECT_EQ(apply_imported_workbook(app, doc, {}),
              std::unexpected(std::string("an import must contain between one and 64 sheets")));
    std::string big;
    for (int r = 0; r < 33000; ++r)
        big += "1\n";
    auto large = interchange::parse_csv(big, "Big").value();
    std::vector<interchange::SheetGrid> two_large = {large, large};
    // 33,000 rows twice is 66,000 cells, over 65,536.
    EXPECT_EQ(apply_imported_workbook(app, doc, two_large),
              std::unexpected(std::string("the workbook contains more than 65536 populated cells")));
    EXPECT_EQ(doc.heads(), heads);
}

} // namespace
} // namespace plenko::app
