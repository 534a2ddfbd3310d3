/*
 * Drives GridState's pointer handling the way events would. grid_pointer_press decides from the
 * position what a press starts: a header or cell selection, a fill-handle drag, a column or row
 * resize, or a scrollbar jump or drag. grid_pointer_move updates that drag, and end_pointer_drag
 * finishes it, turning a fill drag into pending_fill. A press that commits an open editor reports
 * the write through the pending vector passed in. plan_fill is also tested on its own, as the rule
 * that turns a source box and a target cell into a fill request.
 */
#include <vector>

#include <gtest/gtest.h>

#include "src/grid/grid_state.hpp"
#include "tests/grid/grid_test_support.hpp"

namespace plenko::grid {
namespace {

using namespace plenko::grid::testing;
using model::MAX_COLS;
using model::MAX_ROWS;

// The source is A1:B2, and the fill runs along the axis where the target lies farther outside it.
// For D3, dx = 3 − 1 = 2 and dy = 2 − 1 = 1, so C:D fill right over rows 1 and 2. A tie goes down,
// a target inside the source gives no fill, and a target in the last column fills up to it.
TEST(GridPointer, PlanFill) {
    const CellBox a1b2{0, 0, 1, 1};
    struct Case {
        CellCoord target;
        std::optional<CellBox> fill;
    } cases[] = {
        {at("D3"), CellBox{2, 0, 3, 1}}, // dy 1, dx 2: right
        {at("C4"), CellBox{0, 2, 1, 3}}, // dy 2, dx 1: down
        {at("C3"), CellBox{0, 2, 1, 2}}, // a diagonal fills down
        {at("A1"), std::nullopt},
        {at("B2"), std::nullopt},
        {at("A9"), CellBox{0, 2, 1, 8}},
        {at("E1"), CellBox{2, 0, 4, 1}},
        {CellCoord{MAX_COLS - 1, 0}, CellBox{2, 0, MAX_COLS - 1, 1}},
    };
    for (const Case &c : cases) {
        const std::optional<FillRequest> r = plan_fill(a1b2, c.target);
        ASSERT_EQ(r.has_value(), c.fill.has_value()) << c.target.col << "," << c.target.row;
        if (r) {
            EXPECT_EQ(r->source, a1b2);
            EXPECT_EQ(r->target, *c.fill);
        }
    }
}

TEST(GridPointer, FillHandleDragLeavesARequest) {
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    g.select_range(0, 0, 1, 1);
    const orvu_ui::Rect handle = *g.fill_handle_rect();
    // A press just past the handle's bottom-right corner still catches it.
    ASSERT_TRUE(g.grid_pointer_press(handle.x1 + 2, handle.y1 + 2, false, false, pending));
    ASSERT_TRUE(g.fill_drag.has_value());
    const orvu_ui::Point c4 = g.cell_rect(2, 3).center();
    EXPECT_TRUE(g.grid_pointer_move(c4.x, c4.y));
    EXPECT_EQ(g.fill_drag->target, at("C4"));
    // Release turns the drag into a pending fill and widens the selection over the source and the
    // target, A1:B4.
    g.end_pointer_drag();
    EXPECT_FALSE(g.fill_drag.has_value());
    EXPECT_EQ(g.pending_fill, (FillRequest{{0, 0, 1, 1}, {0, 2, 1, 3}}));
    EXPECT_EQ(g.anchor, at("A1"));
    EXPECT_EQ(g.cursor, at("B4"));

    GridState h = grid_with_viewport();
    // The selection is given with its corners reversed, yet the source is still A1:B2 and the
    // cursor ends at the far corner, E2.
    h.select_range(1, 1, 0, 0);
    h.drag_fill_to(4, 0);
    EXPECT_EQ(h.pending_fill, (FillRequest{{0, 0, 1, 1}, {2, 0, 4, 1}}));
    EXPECT_EQ(h.cursor, at("E2"));
    h.pending_fill.reset();
    h.drag_fill_to(0, 0); // nothing to fill: the selection stays
    EXPECT_FALSE(h.pending_fill.has_value());
    EXPECT_EQ(h.cursor, at("E2"));
}

TEST(GridPointer, ResizeColumnsAndRows) {
    struct Case {
        double zoom;
        bool column;
        double drag_by;
        double stored, shown;
    } cases[] = {
        {1.0, true, -100.0, 40.0, 40.0},         {2.0, true, -1000.0, 40.0, 80.0},
        {2.0, true, 120.0 - 216.0, 60.0, 120.0}, {1.0, false, -20.0, 18.0, 18.0},
        {1.0, false, 14.0, 40.0, 40.0},          {2.0, false, -50.0, 18.0, 36.0},
    };
    // Each case drags an edge and checks two sizes: the stored one, kept at zoom 1, and the shown
    // one, which is the stored size times the zoom. Stored sizes stop at 40 for columns and 18 for
    // rows. For example, at zoom 2 column B shows 216, and dragging it by −96 gives 120 shown and
    // 60 stored.
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        g.set_zoom(c.zoom);
        std::vector<PendingWrite> pending;
        // The right edge of column B, or the bottom edge of row 2, within 4 × zoom.
        const double edge = c.column ? g.cell_rect(1, 0).x1 : g.cell_rect(0, 1).y1;
        // The press lands 3 px inside the column edge or 3 px below the row edge.
        const double x = c.column ? edge - 3.0 : 20.0, y = c.column ? 10.0 : edge + 3.0;
        ASSERT_TRUE(g.grid_pointer_press(x, y, false, false, pending));
        ASSERT_TRUE(g.resize_drag.has_value());
        EXPECT_EQ(g.resize_drag->index, 1u);
        EXPECT_TRUE(g.grid_pointer_move(c.column ? x + c.drag_by : x, c.column ? y : y + c.drag_by));
        g.end_pointer_drag();
        EXPECT_FALSE(g.resize_drag.has_value());
        if (c.column) {
            EXPECT_DOUBLE_EQ(g.column_widths.at(1), c.stored);
            EXPECT_DOUBLE_EQ(g.column_width(1), c.shown);
            // Offsets start at column A, so the left edge of C is A's width plus B's new width.
            EXPECT_DOUBLE_EQ(g.col_offsets[2], g.column_width(0) + c.shown);
        } else {
            EXPECT_DOUBLE_EQ(g.row_heights.at(1), c.stored);
            EXPECT_DOUBLE_EQ(g.row_height(1), c.shown);
        }
    }
}

TEST(GridPointer, HeaderAndCellPresses) {
    struct Case {
        double x, y;
        bool shift, command;
        bool handled;
        CellCoord anchor, cursor;
        // The number of further ranges kept besides the main selection.
        std::size_t extra;
    } cases[] = {
        {110, 10, false, false, true, {0, 199}, {0, 0}, 0}, // column A header
        {430, 10, true, false, true, {2, 199}, {3, 0}, 0},  // Shift: from column C to D
        {430, 10, false, true, true, {3, 199}, {3, 0}, 1},  // Command: a further range
        {20, 70, false, false, true, {47, 1}, {0, 1}, 0},   // row 2 header
        {20, 70, true, false, true, {47, 4}, {0, 1}, 0},    // Shift keeps the anchor's row
        {220, 120, false, false, true, {1, 3}, {1, 3}, 0},  // cell B4
        {220, 120, true, false, true, {2, 4}, {1, 3}, 0},   // Shift extends
        {220, 120, false, true, true, {1, 3}, {1, 3}, 1},
        {20, 10, false, false, false, {2, 4}, {2, 4}, 0},  // the corner
        {900, 10, false, false, false, {2, 4}, {2, 4}, 0}, // outside
    };
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        std::vector<PendingWrite> pending;
        // Every case starts from the cursor on C5 (column 2, row 4). A column header press anchors
        // on row 199 and puts the cursor on row 0. A row header press anchors on column 47 and
        // puts the cursor on column 0. Shift keeps the old anchor's column or row, and Command
        // keeps the old selection as an extra range.
        g.set_cursor(2, 4);
        EXPECT_EQ(g.grid_pointer_press(c.x, c.y, c.shift, c.command, pending), c.handled)
            << c.x << "," << c.y;
        EXPECT_EQ(g.anchor, c.anchor) << c.x << "," << c.y;
        EXPECT_EQ(g.cursor, c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(g.extra_ranges.size(), c.extra);
        // selecting follows whether the press was handled; the corner and outside presses change
        // nothing.
        EXPECT_EQ(g.selecting, c.handled);
    }
}

TEST(GridPointer, SelectionDragAndEditCommit) {
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    g.begin_cell_edit("12");
    const orvu_ui::Point b2 = g.cell_rect(1, 1).center(), d5 = g.cell_rect(3, 4).center();
    ASSERT_TRUE(g.grid_pointer_press(b2.x, b2.y, false, false, pending));
    // Pressing another cell commits the open edit: "12" goes to A1 (column 0, row 0) as a pending
    // write.
    EXPECT_EQ(pending, (std::vector<PendingWrite>{{"12", 0, 0}}));
    EXPECT_TRUE(g.grid_pointer_move(d5.x, d5.y));
    EXPECT_EQ(g.selection_reference(), "B2:D5");
    g.end_pointer_drag();
    EXPECT_FALSE(g.selecting);
    // After release, moves are no longer handled and the cursor stays on D5.
    EXPECT_FALSE(g.grid_pointer_move(b2.x, b2.y));
    EXPECT_EQ(g.cursor, at("D5"));
}

TEST(GridPointer, ScrollbarJumpAndDrag) {
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    g.begin_cell_edit("keep"); // a scrollbar press leaves the editor open
    // Vertical track (784, 28, 800, 584); the thumb starts at the top.
    const orvu_ui::Rect thumb = g.scrollbar_thumb(ScrollAxis::Vertical);
    // A track of 556 px and content 5200 tall give a maximum offset of 4644.
    const double t = thumb.height(), l = 556.0, max = 5200.0 - 556.0;
    ASSERT_TRUE(g.grid_pointer_press(790, 500, false, false, pending));
    // A press off the thumb centres the thumb on the pointer: (500 − 28 − t/2) of the free track
    // length l − t, scaled to the maximum.
    EXPECT_DOUBLE_EQ(g.scroll_y, max * ((500.0 - 28.0) - t / 2.0) / (l - t));
    ASSERT_TRUE(g.scroll_drag.has_value());
    EXPECT_TRUE(g.editor.has_value());
    EXPECT_TRUE(pending.empty());
    const double before = g.scroll_y;
    EXPECT_TRUE(g.grid_pointer_move(0, 510));
    // Each pixel of drag moves the content by max / (l − t).
    EXPECT_DOUBLE_EQ(g.scroll_y, before + max * 10.0 / (l - t));
    EXPECT_TRUE(g.grid_pointer_move(0, 5000));
    // A drag past the track's end stops at the maximum.
    EXPECT_DOUBLE_EQ(g.scroll_y, max);
    g.end_pointer_drag();
    EXPECT_FALSE(g.scroll_drag.has_value());

    // A press on the thumb itself does not jump.
    GridState h = grid_with_viewport();
    const orvu_ui::Rect hthumb = h.scrollbar_thumb(ScrollAxis::Horizontal);
    // A press at the thumb's right edge starts a horizontal drag without moving the content.
    ASSERT_TRUE(h.grid_pointer_press(hthumb.x1, 590, false, false, pending));
    EXPECT_EQ(h.scroll_x, 0.0);
    EXPECT_EQ(h.scroll_drag->axis, ScrollAxis::Horizontal);
}

} // namespace
} // namespace plenko::grid
