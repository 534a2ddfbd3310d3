/*
 * Checks SheetGrid, which keeps only populated cells at {row, col} positions, in row-major order.
 * put, like the constructor's list taken in order, adds a cell or replaces the one already at its
 * position, so a later duplicate wins. The row and column counts are one past the largest index
 * seen and stop at the 32-bit maximum.
 */
#include "src/interchange/sheet_grid.hpp"

#include <gtest/gtest.h>

namespace plenko::interchange {
namespace {

GridCell text_cell(std::string t) {
    GridCell c;
    c.text = std::move(t);
    return c;
}

TEST(SheetGrid, FarCellIsOneCellAndSetsTheRectangle) {
    SheetGrid g("S");
    g.put({1048575, 16383}, text_cell("x"));
    EXPECT_EQ(g.cell_count(), 1u);
    // The counts are the indices plus one: 1048575 + 1 rows and 16383 + 1 columns, while only one
    // cell is stored.
    EXPECT_EQ(g.row_count(), 1048576u);
    EXPECT_EQ(g.col_count(), 16384u);
    ASSERT_NE(g.find({1048575, 16383}), nullptr);
    EXPECT_EQ(g.find({0, 0}), nullptr);
}

TEST(SheetGrid, CellsAreRowMajorAndTheLaterOfTwoAtOnePositionWins) {
    SheetGrid g("S", {{{2, 0}, text_cell("c")},
                      {{0, 5}, text_cell("b")},
                      {{0, 1}, text_cell("a")},
                      {{2, 0}, text_cell("d")}});
    ASSERT_EQ(g.cell_count(), 3u);
    EXPECT_EQ(g.cells()[0].cell.text, "a");
    EXPECT_EQ(g.cells()[1].cell.text, "b");
    EXPECT_EQ(g.cells()[2].cell.text, "d");
    EXPECT_EQ(g.row_count(), 3u);
    EXPECT_EQ(g.col_count(), 6u);

    g.put({1, 3}, text_cell("mid"));
    g.put({0, 1}, text_cell("A"));
    ASSERT_EQ(g.cell_count(), 4u);
    EXPECT_EQ(g.cells()[0].cell.text, "A");
    EXPECT_EQ(g.cells()[2].cell.text, "mid");

    auto rows = populated_rows(g);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].row, 0u);
    EXPECT_EQ(rows[0].cells.size(), 2u);
    EXPECT_EQ(rows[2].row, 2u);
}

TEST(SheetGrid, PositionAtTheU32EdgeSaturatesTheRectangle) {
    SheetGrid g("S");
    g.put({UINT32_MAX, UINT32_MAX}, text_cell("x"));
    // Adding one to UINT32_MAX would wrap to zero, so the counts stop at the maximum instead.
    EXPECT_EQ(g.row_count(), UINT32_MAX);
    EXPECT_EQ(g.col_count(), UINT32_MAX);
}

} // namespace
} // namespace plenko::interchange
