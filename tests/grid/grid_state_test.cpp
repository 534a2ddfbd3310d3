/*
 * Checks GridState geometry, zoom, scrolling, metrics, data installation and the fill handle
 * against hand-worked pixel numbers. Each test starts from grid_with_viewport, an 800 by 600
 * window. Its 56 px row header, 28 px column header and 16 px scrollbars leave a cell area of 728
 * by 556 px at (56, 28). At zoom 1 a column is 108 px and a row 26 px. A fresh grid spans 48
 * columns by 200 rows, so col_offsets and row_offsets each hold one more entry than the extent and
 * end at 5184 and 5200.
 */
#include "src/grid/grid_state.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "tests/grid/grid_test_support.hpp"

namespace plenko::grid {
namespace {

using namespace plenko::grid::testing;
using model::MAX_COLS;
using model::MAX_ROWS;
using orvu_ui::Rect;

TEST(GridGeometry, NewGridSizesAndHeaders) {
    GridState g = grid_with_viewport();
    EXPECT_EQ(g.extent_cols, 48u);
    EXPECT_EQ(g.extent_rows, 200u);
    ASSERT_EQ(g.col_offsets.size(), 49u);
    ASSERT_EQ(g.row_offsets.size(), 201u);
    EXPECT_DOUBLE_EQ(g.col_offsets.back(), 5184.0);
    EXPECT_DOUBLE_EQ(g.row_offsets.back(), 5200.0);
    EXPECT_DOUBLE_EQ(g.row_header_right(), 56.0);
    EXPECT_DOUBLE_EQ(g.column_header_bottom(), 28.0);
    // The cell area stops 16 px short of the right and bottom edges, where the scrollbar tracks
    // sit.
    EXPECT_EQ(g.grid_viewport(), (Rect{56, 28, 784, 584}));
    EXPECT_EQ(g.cell_rect(0, 0), (Rect{56, 28, 164, 54}));
    // Column 2 starts at 56 + 2 × 108 = 272 and row 3 at 28 + 3 × 26 = 106; the rect adds one
    // width and one height.
    EXPECT_EQ(g.cell_rect(2, 3), (Rect{272, 106, 380, 132}));
    // Beyond the extent the default sizes continue the offsets.
    EXPECT_DOUBLE_EQ(g.column_left(50), 5184.0 + 2 * 108.0);
    EXPECT_DOUBLE_EQ(g.row_top(201), 5200.0 + 26.0);
}

TEST(GridGeometry, UserAndFittedSizes) {
    GridState g = grid_with_viewport();
    g.column_widths[1] = 60.0;
    g.fitted_widths[1] = 999.0; // a user width wins over a fitted one
    g.fitted_widths[2] = 70.0;
    g.row_heights[0] = 40.0;
    g.row_heights[5] = 30.0;
    g.row_heights[100000] = 30.0; // beyond the extent: ignored until the grid reaches it
    // Zoom scales user sizes and the default column width, but not fitted widths or the default
    // row height. Column 0 is 108 × 2, column 1 is 60 × 2 and row 0 is 40 × 2.
    g.set_zoom(2.0);
    EXPECT_DOUBLE_EQ(g.column_width(0), 216.0);
    EXPECT_DOUBLE_EQ(g.column_width(1), 120.0);
    EXPECT_DOUBLE_EQ(g.column_width(2), 70.0); // fitted widths are pixels, not scaled
    EXPECT_DOUBLE_EQ(g.row_height(0), 80.0);
    EXPECT_DOUBLE_EQ(g.row_height(1), 26.0); // the default row follows the text, not the zoom
    EXPECT_DOUBLE_EQ(g.col_offsets[3], 216.0 + 120.0 + 70.0);
    EXPECT_DOUBLE_EQ(g.row_offsets[2], 80.0 + 26.0);
    EXPECT_DOUBLE_EQ(g.row_offsets[6] - g.row_offsets[5], 60.0);
    // Rows 0 and 5 take 80 and 60, and the other 198 rows keep 26 each. Row 100000 adds nothing
    // while it lies beyond the 200-row extent.
    EXPECT_DOUBLE_EQ(g.row_offsets.back(), 80.0 + 60.0 + 198 * 26.0);
}

TEST(GridGeometry, HitTestAndVisibleRanges) {
    GridState g = grid_with_viewport();
    // The cell area is half-open: x in [56, 784) and y in [28, 584) hit. The last point inside,
    // (783.9, 583.9), lands in column 727.9 / 108 → 6 and row 555.9 / 26 → 21.
    struct Case {
        double x, y;
        std::optional<CellCoord> cell;
    } cases[] = {
        {56, 28, CellCoord{0, 0}}, {163.9, 53.9, CellCoord{0, 0}},   {164, 54, CellCoord{1, 1}},
        {55.9, 100, std::nullopt}, {100, 27.9, std::nullopt},        {784, 100, std::nullopt},
        {100, 584, std::nullopt},  {783.9, 583.9, CellCoord{6, 21}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(g.hit_test_cell(c.x, c.y), c.cell) << c.x << "," << c.y;
    // The ranges are half-open and include partly shown cells: 728 / 108 ≈ 6.7 gives columns 0 to
    // 6, and 556 / 26 ≈ 21.4 gives rows 0 to 21.
    EXPECT_EQ(g.visible_columns(), (IndexRange{0, 7}));
    EXPECT_EQ(g.visible_rows(), (IndexRange{0, 22}));

    // After scrolling by (200, 1000) the top-left pixel is content (200, 1000), which lies in
    // column 1 (108 to 216) and row 38 (988 to 1014). The view then reaches x 928 and y 1556,
    // inside column 8 and row 59.
    g.scroll_by(200, 1000);
    EXPECT_EQ(g.hit_test_cell(56, 28), (CellCoord{1, 38}));
    EXPECT_EQ(g.visible_columns(), (IndexRange{1, 9}));
    EXPECT_EQ(g.visible_rows(), (IndexRange{38, 60}));

    // Past the last column of the extent nothing is hit.
    GridState narrow = grid_with_viewport();
    // An 8000 px wide viewport is wider than the 5184 px of columns, so visible_columns stops at
    // the extent.
    narrow.viewport = Rect{0, 0, 8000, 600};
    EXPECT_EQ(narrow.hit_test_cell(56 + 5184 + 1, 100), std::nullopt);
    EXPECT_EQ(narrow.visible_columns(), (IndexRange{0, 48}));
}

TEST(GridGeometry, VisibleWindow) {
    struct Case {
        std::uint32_t p, total, n, first, count;
    } cases[] = {
        {0, 48, 8, 0, 8}, {47, 48, 8, 40, 8}, {10, 48, 8, 6, 8},
        {3, 5, 8, 0, 5},  {99, 5, 2, 3, 2},   {UINT32_MAX, UINT32_MAX, 4, UINT32_MAX - 4, 4},
    };
    // The cases show visible_window returning n consecutive indices around p, clamped into [0,
    // total). For p 10 of 48 that is 6 to 13, and p 47 gives the last 8. A total below n gives
    // every index, a p past the end gives the last n, and at UINT32_MAX the window ends at
    // UINT32_MAX − 1 without wrapping.
    for (const Case &c : cases) {
        const std::vector<std::uint32_t> w = visible_window(c.p, c.total, c.n);
        ASSERT_EQ(w.size(), c.count) << c.p;
        for (std::uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(w[i], c.first + i);
    }
    EXPECT_TRUE(visible_window(0, 0, 8).empty());
}

TEST(GridZoom, ClampsAndIgnoresRepeats) {
    struct Case {
        double in, out;
    } cases[] = {{std::nan(""), 1.0},
                 {std::numeric_limits<double>::infinity(), 1.0},
                 {10.0, 4.0},
                 {0.1, 0.5},
                 {1.5, 1.5}};
    // Each case starts from zoom 2, so the NaN and infinity rows show a bad value resetting zoom
    // to 1 rather than keeping the old one. Finite values clamp to [0.5, 4].
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        g.set_zoom(2.0);
        g.set_zoom(c.in);
        EXPECT_DOUBLE_EQ(g.zoom, c.out) << c.in;
        EXPECT_DOUBLE_EQ(g.col_offsets.back(), 48 * 108.0 * c.out);
    }
    GridState g = grid_with_viewport();
    g.geometry_dirty = false;
    // A sentinel that any rebuild would overwrite, showing that setting the zoom already in force
    // does nothing.
    g.col_offsets[1] = -1.0; // would be overwritten by a rebuild
    g.set_zoom(1.0);
    EXPECT_FALSE(g.geometry_dirty);
    EXPECT_EQ(g.col_offsets[1], -1.0);
}

TEST(GridZoom, ZoomingOutPullsScrollBack) {
    GridState g = grid_with_viewport();
    g.set_zoom(4.0);
    g.scroll_by(1e9, 1e9);
    EXPECT_DOUBLE_EQ(g.scroll_x, g.max_scroll_x());
    // At zoom 0.5 the content is 48 × 54 = 2592 px wide, so a scroll left at the zoom-4 maximum is
    // clamped back to 2592 − 728.
    g.set_zoom(0.5);
    EXPECT_DOUBLE_EQ(g.scroll_x, 48 * 54.0 - 728.0);
}

TEST(GridScroll, ClampsAndThumbs) {
    // Content smaller than the cell area: no scrolling, thumbs fill their tracks.
    GridState small = grid_with_viewport();
    // A 6000 px square leaves a cell area of 5928 by 5956 px, larger than the 5184 by 5200
    // content, so neither axis can scroll.
    small.viewport = Rect{0, 0, 6000, 6000};
    small.scroll_by(500, 500);
    EXPECT_EQ(small.scroll_x, 0.0);
    EXPECT_EQ(small.scroll_y, 0.0);
    // Each thumb is its track inset by 2 px across its thickness; the vertical track runs from x
    // 5984 to 6000 and y 28 to 5984.
    EXPECT_EQ(small.scrollbar_thumb(ScrollAxis::Vertical), (Rect{5986, 28, 5998, 5984}));
    EXPECT_EQ(small.scrollbar_thumb(ScrollAxis::Horizontal), (Rect{56, 5986, 5984, 5998}));

    GridState g = grid_with_viewport();
    EXPECT_EQ(g.vertical_scrollbar_track(), (Rect{784, 28, 800, 584}));
    EXPECT_EQ(g.horizontal_scrollbar_track(), (Rect{56, 584, 784, 600}));
    g.scroll_by(-10, -10);
    EXPECT_EQ(g.scroll_y, 0.0);
    g.scroll_by(0, 1e12);
    // The largest vertical scroll is content height minus cell area height, 5200 − 556 = 4644.
    EXPECT_DOUBLE_EQ(g.scroll_y, 5200.0 - 556.0);
    const Rect thumb = g.scrollbar_thumb(ScrollAxis::Vertical);
    EXPECT_DOUBLE_EQ(thumb.y1, 584.0); // scrolled to the end: the thumb ends with the track
    // The thumb's share of the track equals the visible share of the content: 556 × 556 / 5200 ≈
    // 59.5 px.
    EXPECT_DOUBLE_EQ(thumb.height(), 556.0 * 556.0 / 5200.0);
    g.scroll_by(std::nan(""), std::nan(""));
    EXPECT_DOUBLE_EQ(g.scroll_y, 5200.0 - 556.0);

    // A million rows: the thumb stops at 28 × zoom.
    g.set_cursor(0, MAX_ROWS - 1);
    // Moving the cursor to the last row grows the extent to MAX_ROWS. There a proportional thumb
    // would be under a pixel, so the 28 px minimum applies.
    EXPECT_DOUBLE_EQ(g.scrollbar_thumb(ScrollAxis::Vertical).height(), 28.0);
    g.set_zoom(2.0);
    EXPECT_DOUBLE_EQ(g.scrollbar_thumb(ScrollAxis::Vertical).height(), 56.0);
    // Unless the track itself is shorter.
    g.viewport = Rect{0, 0, 800, 28 + 16 + 20};
    // The viewport is 64 px tall, so the track between the 28 px header and the 16 px bar is 20
    // px, below the 56 px minimum at zoom 2.
    EXPECT_DOUBLE_EQ(g.scrollbar_thumb(ScrollAxis::Vertical).height(), 20.0);
}

TEST(GridScroll, CursorIntoViewAndNoRoom) {
    GridState g = grid_with_viewport();
    g.set_cursor(10, 40);
    // Column 10 ends at 11 × 108 = 1188 px, so the view scrolls just far enough to put that edge
    // at the area's right: 1188 − 728 = 460. Vertically it is 41 × 26 − 556 = 510.
    EXPECT_DOUBLE_EQ(g.scroll_x, 11 * 108.0 - 728.0);
    EXPECT_DOUBLE_EQ(g.scroll_y, 41 * 26.0 - 556.0);
    g.set_cursor(2, 3);
    // Moving back to (2, 3) scrolls left and up until the cell's left and top edges, 216 and 78,
    // meet the area's edges.
    EXPECT_DOUBLE_EQ(g.scroll_x, 216.0);
    EXPECT_DOUBLE_EQ(g.scroll_y, 78.0);

    GridState none; // a viewport of nothing: scrolling is left alone
    none.scroll_x = 123.0;
    none.set_cursor(30, 0);
    none.clamp_scroll();
    EXPECT_EQ(none.scroll_x, 123.0);
    EXPECT_FALSE(none.grid_has_room());
}

TEST(GridMetricsTest, ChangedMetricsRebuild) {
    GridState g = grid_with_viewport();
    g.redraw = false;
    g.geometry_dirty = false;
    // Metrics equal to the current ones request no redraw.
    g.set_metrics(GridMetrics{});
    EXPECT_FALSE(g.redraw);
    GridMetrics m;
    m.text_scale = 2.0;
    g.set_metrics(m);
    EXPECT_TRUE(g.redraw);
    EXPECT_TRUE(g.geometry_dirty);
    // text_scale 2 doubles the default row height to 52 and the header sizes to 112 and 56.
    EXPECT_DOUBLE_EQ(g.row_offsets.back(), 200 * 52.0);
    EXPECT_DOUBLE_EQ(g.row_header_right(), 112.0);
    EXPECT_DOUBLE_EQ(g.column_header_bottom(), 56.0);
}

TEST(GridData, ResizeGridGrowsExtentAndDropsCellsBeyondTheGrid) {
    GridState g = grid_with_viewport();
    // BA is column 52 (A to Z are 0 to 25, AA is 26) and row 300 is index 299.
    InputMap inputs = inputs_of({{"BA300", "1"}, {"A1", "x"}});
    inputs.emplace(CellCoord{MAX_COLS, 0}, "beyond");
    inputs.emplace(CellCoord{0, UINT32_MAX}, "beyond");
    FormatMap formats{{CellCoord{0, 0}, model::NumberFormat::percent()}};
    ValueMap values{{CellCoord{0, 0}, formula::CellValue{std::string("x")}}};
    g.resize_grid(std::move(inputs), std::move(formats), std::move(values));
    // The extent grows to 4 columns and 8 rows past the last stored cell: 52 + 4 and 299 + 8.
    EXPECT_EQ(g.extent_cols, 52u + 4u);
    EXPECT_EQ(g.extent_rows, 299u + 8u);
    EXPECT_EQ(g.col_offsets.size(), 57u);
    // The two entries outside the grid, at column MAX_COLS and at row UINT32_MAX, are dropped.
    EXPECT_EQ(g.inputs().size(), 2u);
    EXPECT_EQ(g.cell_input(0, 0), "x");
    EXPECT_EQ(g.cell_input(5, 5), "");
    EXPECT_EQ(g.cell_format(0, 0), model::NumberFormat::percent());
    EXPECT_EQ(g.cell_format(1, 0), model::NumberFormat::general());
    EXPECT_EQ(g.cell_value(0, 0), formula::CellValue{std::string("x")});
    EXPECT_TRUE(formula::is_empty(g.cell_value(1, 0)));

    // Data at the grid's last cell: the extent reaches the limits and no further.
    InputMap edge;
    edge.emplace(CellCoord{MAX_COLS - 1, MAX_ROWS - 1}, "z");
    g.resize_grid(std::move(edge), {}, {});
    EXPECT_EQ(g.extent_cols, MAX_COLS);
    EXPECT_EQ(g.extent_rows, MAX_ROWS);
    EXPECT_EQ(g.row_offsets.size(), std::size_t{MAX_ROWS} + 1);

    g.resize_grid({}, {}, {}); // the extent never shrinks
    EXPECT_EQ(g.extent_cols, MAX_COLS);
}

TEST(GridFillHandle, SitsOnTheSelectionCorner) {
    GridState g = grid_with_viewport();
    g.select_range(0, 0, 1, 1);
    // Selecting A1:B2 puts its bottom-right corner at x 56 + 2 × 108 = 272 and y 28 + 2 × 26 = 80.
    // The handle is an 8 px square centred there.
    EXPECT_EQ(g.fill_handle_rect(), (Rect{272 - 4, 80 - 4, 272 + 4, 80 + 4}));
    g.add_selection_range(3, 3, 3, 3);
    // With more than one range, or while a cell is being edited, there is no handle.
    EXPECT_EQ(g.fill_handle_rect(), std::nullopt);
    g.set_cursor(0, 0);
    g.begin_cell_edit(std::nullopt);
    EXPECT_EQ(g.fill_handle_rect(), std::nullopt);
    g.discard_cell_edit();
    g.scroll_by(0, 200); // the corner scrolled out of sight
    EXPECT_EQ(g.fill_handle_rect(), std::nullopt);
}

} // namespace
} // namespace plenko::grid
