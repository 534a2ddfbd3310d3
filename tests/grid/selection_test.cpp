/*
 * Checks how GridState moves the cursor and anchor, builds selections of one or more ranges, and
 * counts and names them. It also checks how selections walk the populated cells they cover. A
 * selection starts with set_cursor or select_range and grows with add_selection_range.
 * selected_cell_count counts the union of all ranges, while selected_inputs lists only cells
 * holding input, which install places beforehand.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "src/grid/grid_state.hpp"
#include "tests/grid/grid_test_support.hpp"

namespace plenko::grid {
namespace {

using namespace plenko::grid::testing;
using model::MAX_COLS;
using model::MAX_ROWS;

TEST(GridCursor, SetCursorGrowsTheExtentWithinTheGrid) {
    struct Case {
        std::uint32_t col, row;
        CellCoord cursor;
        std::uint32_t cols, rows;
    } cases[] = {
        {100, 500, {100, 500}, 104, 508},
        {3, 5, {3, 5}, 48, 200},
        {MAX_COLS - 1, MAX_ROWS - 1, {MAX_COLS - 1, MAX_ROWS - 1}, MAX_COLS, MAX_ROWS},
        {MAX_COLS - 2, MAX_ROWS - 3, {MAX_COLS - 2, MAX_ROWS - 3}, MAX_COLS, MAX_ROWS},
        {UINT32_MAX, UINT32_MAX, {MAX_COLS - 1, MAX_ROWS - 1}, MAX_COLS, MAX_ROWS},
    };
    // set_cursor clamps each coordinate into the grid and puts the anchor on the cursor. It grows
    // the extent to 4 columns and 8 rows past it, at least 48 by 200 and at most the grid limits.
    // So (100, 500) gives 104 by 508, and MAX_COLS − 2 gives MAX_COLS rather than MAX_COLS + 2.
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        g.set_cursor(c.col, c.row);
        EXPECT_EQ(g.cursor, c.cursor) << c.col;
        EXPECT_EQ(g.anchor, c.cursor);
        EXPECT_EQ(g.extent_cols, c.cols);
        EXPECT_EQ(g.extent_rows, c.rows);
        EXPECT_EQ(g.col_offsets.size(), std::size_t{c.cols} + 1);
        EXPECT_EQ(g.row_offsets.size(), std::size_t{c.rows} + 1);
    }
}

TEST(GridCursor, MoveCursorByStopsAtTheExtent) {
    struct Case {
        CellCoord from;
        std::int32_t dc, dr;
        CellCoord to;
    } cases[] = {
        {{0, 199}, 0, 1, {0, 199}}, // ArrowDown on the last row stays
        {{0, 0}, -1, -1, {0, 0}},
        {{5, 5}, INT32_MAX, INT32_MAX, {47, 199}},
        {{5, 5}, INT32_MIN, INT32_MIN, {0, 0}},
        {{47, 199}, INT32_MAX, 0, {47, 199}},
        {{2, 2}, 3, 12, {5, 14}},
    };
    // move_cursor_by clamps within the current extent instead of growing it, and the int32
    // extremes saturate at the extent's edges: from (5, 5), INT32_MAX reaches (47, 199).
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        g.anchor = g.cursor = c.from; // set_cursor would grow the extent
        g.move_cursor_by(c.dc, c.dr, false);
        EXPECT_EQ(g.cursor, c.to) << c.dc << "," << c.dr;
        EXPECT_EQ(g.anchor, c.to);
        EXPECT_EQ(g.extent_cols, 48u);
        EXPECT_EQ(g.extent_rows, 200u);
    }
    // At the grid's last cell huge deltas neither wrap nor pass the limits.
    GridState g = grid_with_viewport();
    g.set_cursor(MAX_COLS - 1, MAX_ROWS - 1);
    // With the last argument true only the cursor moves, so the anchor stays on the grid's last
    // cell.
    g.move_cursor_by(INT32_MAX, INT32_MAX, true);
    EXPECT_EQ(g.cursor, (CellCoord{MAX_COLS - 1, MAX_ROWS - 1}));
    g.move_cursor_by(INT32_MIN, 0, true);
    EXPECT_EQ(g.cursor, (CellCoord{0, MAX_ROWS - 1}));
    EXPECT_EQ(g.anchor, (CellCoord{MAX_COLS - 1, MAX_ROWS - 1}));
}

TEST(GridSelection, TwoOverlappingRanges) {
    GridState g = grid_with_viewport();
    install(g, inputs_of({{"A1", "1"}, {"A2", "2"}, {"B2", "3"}, {"C3", "4"}, {"B1", "5"}}));
    g.select_range(0, 0, 0, 1);        // A1:A2
    g.add_selection_range(0, 1, 1, 1); // A2:B2
    // A2 lies in both ranges, so 2 + 2 − 1 = 3 distinct cells.
    EXPECT_EQ(g.selected_cell_count(), 3u);
    // With several ranges the reference text is a cell count rather than an A1 range.
    EXPECT_EQ(g.selection_reference(), "3 cells");
    EXPECT_EQ(g.selected_inputs(), (std::vector<CellCoord>{at("A1"), at("A2"), at("B2")}));
    // The bounding box of both ranges: columns 0 to 1 and rows 0 to 1.
    EXPECT_EQ(g.selection_range(), (CellBox{0, 0, 1, 1}));
    ASSERT_EQ(g.all_ranges().size(), 2u);
    EXPECT_EQ(g.all_ranges()[1], (SelectionRange{{0, 1}, {1, 1}}));
}

TEST(GridSelection, DistinctCountOverRanges) {
    struct Case {
        std::vector<CellBox> ranges;
        std::uint64_t count;
    } cases[] = {
        {{{0, 0, 2, 2}}, 9},
        {{{0, 0, 2, 2}, {1, 1, 3, 3}}, 9 + 9 - 4},
        {{{0, 0, 9, 9}, {2, 2, 3, 3}}, 100},
        {{{2, 2, 3, 3}, {0, 0, 9, 9}}, 100},
        {{{0, 0, 0, 0}, {5, 5, 5, 5}, {0, 0, 0, 0}}, 2},
        {{{0, 0, 1, 0}, {0, 1, 1, 1}, {0, 0, 0, 1}}, 4},
        {{{0, 0, MAX_COLS - 1, MAX_ROWS - 1}, {0, 0, MAX_COLS - 1, MAX_ROWS - 1}},
         std::uint64_t{MAX_COLS} * MAX_ROWS},
    };
    // The first range replaces the selection and later ones are added. Overlapping, nested and
    // repeated cells count once, so two 3 × 3 ranges sharing a 2 × 2 block give 14. The whole grid
    // twice gives MAX_COLS × MAX_ROWS, which fits in 64 bits.
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        g.select_range(c.ranges[0].c0, c.ranges[0].r0, c.ranges[0].c1, c.ranges[0].r1);
        for (std::size_t i = 1; i < c.ranges.size(); ++i)
            g.add_selection_range(c.ranges[i].c0, c.ranges[i].r0, c.ranges[i].c1, c.ranges[i].r1);
        EXPECT_EQ(g.selected_cell_count(), c.count) << c.ranges.size();
    }
}

TEST(GridSelection, DistinctCountMatchesACellByCellCountOnSmallGrids) {
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so every run draws the same ranges.
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 20; ++round) {
        GridState g = grid_with_viewport();
        bool covered[30][30] = {};
        const int ranges = 1 + static_cast<int>(next(40));
        for (int i = 0; i < ranges; ++i) {
            // Corners are drawn independently, so ranges often run right to left or bottom to top;
            // the reference loop takes min and max to cover the same cells.
            const std::uint32_t ac = next(30), ar = next(30), cc = next(30), cr = next(30);
            if (i == 0)
                g.select_range(ac, ar, cc, cr);
            else
                g.add_selection_range(ac, ar, cc, cr);
            for (std::uint32_t c = std::min(ac, cc); c <= std::max(ac, cc); ++c)
                for (std::uint32_t r = std::min(ar, cr); r <= std::max(ar, cr); ++r)
                    covered[c][r] = true;
        }
        // The brute-force count of covered cells on the 30 by 30 board.
        std::uint64_t expected = 0;
        for (const auto &column : covered)
            for (bool cell : column)
                expected += cell;
        EXPECT_EQ(g.selected_cell_count(), expected) << round;
    }
}

TEST(GridSelection, ReferenceTexts) {
    GridState g = grid_with_viewport();
    g.set_cursor(1, 2);
    EXPECT_EQ(g.selection_reference(), "B3");
    // select_range takes the anchor first and the cursor second. The reference runs from top-left
    // to bottom-right whichever corner each end is.
    g.select_range(2, 3, 0, 0); // anchor below and right of the cursor
    EXPECT_EQ(g.selection_reference(), "A1:C4");
    EXPECT_EQ(g.cursor, (CellCoord{0, 0}));
    g.select_range(0, 0, MAX_COLS - 1, MAX_ROWS - 1);
    EXPECT_EQ(g.selection_reference(), "A1:XFD1048576");
}

TEST(GridSelection, SelectAllCoversTheUsedRange) {
    GridState g = grid_with_viewport();
    g.set_cursor(9, 9);
    // On a sheet with no data, select_all puts both cursor and anchor on A1.
    g.select_all();
    EXPECT_EQ(g.cursor, (CellCoord{0, 0}));
    EXPECT_EQ(g.anchor, (CellCoord{0, 0}));

    install(g, inputs_of({{"B2", "1"}, {"D7", "2"}}));
    g.begin_cell_edit(std::nullopt);
    g.select_all();
    // With data, select_all covers the used range B2:D7, places the cursor at its top-left and the
    // anchor at its bottom-right, and closes the open editor.
    EXPECT_EQ(g.selection_reference(), "B2:D7");
    EXPECT_EQ(g.cursor, at("B2"));
    EXPECT_EQ(g.anchor, at("D7"));
    EXPECT_FALSE(g.editor.has_value());
}

// 65,536 cells spread over the whole grid, with the last cell of the grid among them.
InputMap large_sheet() {
    // The rows i × 16 all differ, so none of the 65,535 entries collide, and the largest row,
    // 65534 × 16 = 1048544, stays inside the grid.
    InputMap m;
    for (std::uint32_t i = 0; i < 65535; ++i)
        m.emplace(CellCoord{(i * 7919u) % MAX_COLS, i * 16u}, "v");
    m.emplace(CellCoord{MAX_COLS - 1, MAX_ROWS - 1}, "last");
    return m;
}

TEST(GridSelection, WholeGridSelectionsVisitOnlyPopulatedCells) {
    GridState g = grid_with_viewport();
    install(g, large_sheet());
    EXPECT_EQ(g.extent_cols, MAX_COLS);
    EXPECT_EQ(g.extent_rows, MAX_ROWS);

    // Because the data reaches the grid's last cell, the used range is the whole grid.
    g.select_all();
    EXPECT_EQ(g.selection_reference(), "A1:XFD1048576");
    EXPECT_EQ(g.selected_cell_count(), std::uint64_t{MAX_COLS} * MAX_ROWS);

    // The whole grid three times over: every populated cell once, row by row.
    g.add_selection_range(0, 0, MAX_COLS - 1, MAX_ROWS - 1);
    g.add_selection_range(MAX_COLS - 1, MAX_ROWS - 1, 0, 0);
    // The walk visits populated cells only, so three whole-grid ranges yield each of the 65,536
    // entries once, in row-major order.
    const std::vector<CellCoord> cells = g.selected_inputs();
    ASSERT_EQ(cells.size(), 65536u);
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end(), [](const CellCoord &a, const CellCoord &b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    }));
    EXPECT_EQ(cells.back(), (CellCoord{MAX_COLS - 1, MAX_ROWS - 1}));
    EXPECT_EQ(g.selected_cell_count(), std::uint64_t{MAX_COLS} * MAX_ROWS);

    // A thin column through the sheet finds just its cells.
    g.select_range(7919 % MAX_COLS, 0, 7919 % MAX_COLS, MAX_ROWS - 1);
    // The expected count comes straight from the stored inputs.
    std::size_t expected = 0;
    for (const auto &[c, text] : g.inputs())
        expected += c.col == 7919 % MAX_COLS;
    EXPECT_EQ(g.selected_inputs().size(), expected);
}

TEST(GridSelection, PopulatedWalkOrderAcrossRanges) {
    GridState g = grid_with_viewport();
    install(g, inputs_of({{"A1", "1"}, {"C1", "2"}, {"B2", "3"}, {"A3", "4"}, {"D4", "5"}}));
    g.select_range(1, 0, 3, 3);        // B1:D4
    g.add_selection_range(0, 0, 1, 2); // A1:B3, then the current range
    // Ranges are walked in the order they were added, each row by row, and a cell already visited
    // is skipped. B1:D4 yields C1, B2 and D4; A1:B3 then adds A1 and A3 but not B2 again.
    EXPECT_EQ(g.selected_inputs(),
              (std::vector<CellCoord>{at("C1"), at("B2"), at("D4"), at("A1"), at("A3")}));
}

} // namespace
} // namespace plenko::grid
