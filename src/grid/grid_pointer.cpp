/*
 * Turns pointer presses, moves and releases over the grid into scrolling, column and row resizing,
 * fill drags, reference pointing and selection changes on GridState. Each press is tried against
 * one role at a time, in a fixed order: scrollbar, pointing at a cell, header-edge resize, fill
 * handle, header band, then cell. The first role that takes the press ends the search. That role
 * is kept in one of scroll_drag, fill_drag, point_dragging, resize_drag or selecting, and later
 * moves continue it. end_pointer_drag clears them all and turns a finished fill drag into
 * pending_fill.
 */
#include <algorithm>
#include <cmath>

#include "src/grid/grid_state.hpp"

namespace plenko::grid {

namespace {

// Multiplied by zoom in press_resize, so at zoom 2 a press within 8 px of an edge grabs it.
constexpr double kResizeReach = 4.0;     // × zoom: how near a header edge a press grabs it
constexpr double kFillHandleSlack = 3.0; // px around the fill handle that still grab it
// Floors for a dragged size, scaled by zoom before they are compared with the pixel size; the
// stored sizes themselves are unzoomed.
constexpr double kMinColumnWidth = 40.0; // × zoom
constexpr double kMinRowHeight = 18.0;   // × zoom

// The first index whose far edge (base + offsets[i + 1]) lies within `reach` of `pos`. Edges grow
// with the index, so the first one not left of pos - reach is the only candidate; its neighbours
// are checked too so that rounding in the search cannot hide an edge the exact test accepts.
std::optional<std::uint32_t> edge_near(const std::vector<double> &offsets, std::uint32_t extent, double base,
                                       double pos, double reach) {
    // With fewer than two offsets there is no far edge to test.
    if (offsets.size() < 2 || extent == 0) return std::nullopt;
    // Caps the search at the extent and at the last stored edge.
    const std::size_t n = std::min<std::size_t>(extent, offsets.size() - 1);
    const auto first = offsets.begin() + 1;
    // The search runs in grid coordinates, hence the subtracted base. Example: edges 100, 200,
    // 300, base 50, pos 148, reach 4: the key 94 gives k = 0, and |148 − 150| = 2 accepts index 0.
    const std::size_t k =
        static_cast<std::size_t>(std::lower_bound(first, first + n, pos - reach - base) - first);
    // Tries k − 1 through k + 1, kept below n.
    for (std::size_t i = k == 0 ? 0 : k - 1; i <= k + 1 && i < n; ++i)
        if (std::abs(pos - (base + offsets[i + 1])) <= reach) return static_cast<std::uint32_t>(i);
    return std::nullopt;
}

} // namespace

// Fills only down or right of the source's bottom-right corner. Ties go down. Example: source
// columns 1–2, rows 1–3 and target (3, 10) give dy = 7, dx = 1, so the target box is columns 1–2,
// rows 4–10.
std::optional<FillRequest> plan_fill(const CellBox &source, CellCoord target) {
    // Signed 64-bit, so a target above or left of the source gives a negative difference instead
    // of wrapping.
    const std::int64_t dy = std::int64_t{target.row} - source.r1;
    const std::int64_t dx = std::int64_t{target.col} - source.c1;
    if (dy <= 0 && dx <= 0) return std::nullopt;
    if (dy > 0 && dy >= dx)
        return FillRequest{source, CellBox{source.c0, source.r1 + 1, source.c1, target.row}};
    return FillRequest{source, CellBox{source.c1 + 1, source.r0, target.col, source.r1}};
}

// The horizontal track is tried first. A press anywhere in a track starts a drag; a press beside
// the thumb first jumps the scroll.
bool GridState::press_scrollbar(double x, double y) {
    for (const ScrollAxis axis : {ScrollAxis::Horizontal, ScrollAxis::Vertical}) {
        const bool vertical = axis == ScrollAxis::Vertical;
        const orvu_ui::Rect track = vertical ? vertical_scrollbar_track() : horizontal_scrollbar_track();
        if (!track.contains(x, y)) continue;
        const orvu_ui::Rect thumb = scrollbar_thumb(axis);
        const double pos = vertical ? y : x;
        const double thumb_start = vertical ? thumb.y0 : thumb.x0;
        const double thumb_end = vertical ? thumb.y1 : thumb.x1;
        const ScrollbarGeometry s = scrollbar_geometry(axis);
        double &scroll = vertical ? scroll_y : scroll_x;
        if (pos < thumb_start || pos > thumb_end) {
            // Centre the thumb on the pointer.
            const double jump = s.max * ((pos - s.track_start) - s.thumb_len / 2.0) /
                                std::max(s.track_len - s.thumb_len, 1.0);
            // Example: track starting at 0 and 400 long, thumb 100, max 900, press at 250: 900 ×
            // (250 − 50) / 300 = 600. The max with 1 keeps a thumb that fills its track from
            // dividing by zero.
            scroll = std::clamp(jump, 0.0, s.max);
        }
        // The drag starts from the scroll after any jump, so later moves shift it relative to this
        // point.
        scroll_drag = ScrollbarDrag{axis, pos, scroll};
        redraw = true;
        return true;
    }
    return false;
}

bool GridState::press_resize(double x, double y) {
    const double reach = kResizeReach * zoom;
    // Column edges are searched only in the column header band; base maps grid offsets to screen
    // positions under the current scroll.
    if (viewport.y0 <= y && y < column_header_bottom() && x >= row_header_right()) {
        if (const auto c = edge_near(col_offsets, extent_cols, row_header_right() - scroll_x, x, reach)) {
            // start_size is the zoomed pixel size, matching the pointer distances
            // grid_pointer_move adds to it.
            resize_drag = ResizeDrag{ResizeAxis::Column, *c, x, column_width(*c)};
            return true;
        }
    }
    if (viewport.x0 <= x && x < row_header_right() && y >= column_header_bottom()) {
        if (const auto r = edge_near(row_offsets, extent_rows, column_header_bottom() - scroll_y, y, reach)) {
            resize_drag = ResizeDrag{ResizeAxis::Row, *r, y, row_height(*r)};
            return true;
        }
    }
    return false;
}

bool GridState::grid_pointer_press(double x, double y, bool shift, bool command,
                                   std::vector<PendingWrite> &pending) {
    if (!viewport.contains(x, y)) return false;
    if (press_scrollbar(x, y)) return true;
    const std::optional<CellCoord> hit = hit_test_cell(x, y);
    // A press taken for pointing returns before the resize, fill and selection code below runs.
    if (point_press_applies(hit)) {
        point_at_cell(hit->col, hit->row);
        return true;
    }
    // Tried before the header bands, so a press on a header edge resizes instead of selecting.
    if (press_resize(x, y)) return true;

    // The fill handle is grabbable only without Shift or Command. The source is the current
    // selection box, and the target starts at its bottom-right cell.
    if (!shift && !command) {
        if (const auto handle = fill_handle_rect()) {
            if (handle->x0 - kFillHandleSlack <= x && x < handle->x1 + kFillHandleSlack &&
                handle->y0 - kFillHandleSlack <= y && y < handle->y1 + kFillHandleSlack) {
                take_cell_edit(pending);
                const CellBox source = SelectionRange{anchor, cursor}.box();
                fill_drag = FillDrag{source, CellCoord{source.c1, source.r1}};
                redraw = true;
                return true;
            }
        }
    }

    // A header press selects whole columns or rows: the range runs from the far end to the start.
    auto select_line = [&](CellCoord far_end, CellCoord start, bool keep_anchor_col) {
        take_cell_edit(pending);
        if (command) {
            extra_ranges.push_back(SelectionRange{anchor, cursor});
            anchor = far_end;
        } else if (shift) {
            if (keep_anchor_col)
                anchor.row = far_end.row;
            else
                anchor.col = far_end.col;
        } else {
            extra_ranges.clear();
            anchor = far_end;
        }
        cursor = start;
        selecting = true;
        redraw = true;
        return true;
    };
    if (viewport.y0 <= y && y < column_header_bottom() && x >= row_header_right()) {
        // Probes one pixel below the header band to find the column under x through the cell hit
        // test.
        if (const auto h = hit_test_cell(x, column_header_bottom() + 1)) {
            // An empty extent gives row 0 instead of wrapping.
            const std::uint32_t last = extent_rows == 0 ? 0 : extent_rows - 1;
            // Example: pressing column 3's header with 1000 rows gives anchor (3, 999) and cursor
            // (3, 0).
            return select_line(CellCoord{h->col, last}, CellCoord{h->col, 0}, true);
        }
    }
    if (viewport.x0 <= x && x < row_header_right() && y >= column_header_bottom()) {
        if (const auto h = hit_test_cell(row_header_right() + 1, y)) {
            const std::uint32_t last = extent_cols == 0 ? 0 : extent_cols - 1;
            return select_line(CellCoord{last, h->row}, CellCoord{0, h->row}, false);
        }
    }

    if (!hit) return false;
    take_cell_edit(pending);
    // A cell press uses the same three modes: Command adds a range, Shift moves only the cursor,
    // and a plain press starts afresh.
    if (command) {
        extra_ranges.push_back(SelectionRange{anchor, cursor});
        anchor = cursor = *hit;
    } else if (shift) {
        cursor = *hit;
    } else {
        extra_ranges.clear();
        anchor = cursor = *hit;
    }
    selecting = true;
    redraw = true;
    return true;
}

// Continues whichever drag is active, checked in this order; answers false only when none is.
bool GridState::grid_pointer_move(double x, double y) {
    if (scroll_drag) {
        const bool vertical = scroll_drag->axis == ScrollAxis::Vertical;
        const ScrollbarGeometry s = scrollbar_geometry(scroll_drag->axis);
        const double pos = vertical ? y : x;
        // Each pixel of pointer travel moves the scroll by max divided by the thumb's travel: with
        // 300 px of travel and max 900, a 10 px move scrolls 30.
        const double scroll = scroll_drag->start_scroll + s.max * (pos - scroll_drag->start_pos) /
                                                              std::max(s.track_len - s.thumb_len, 1.0);
        (vertical ? scroll_y : scroll_x) = scroll;
        clamp_scroll();
        redraw = true;
        return true;
    }
    if (fill_drag) {
        const std::optional<CellCoord> hit = hit_test_cell(x, y);
        // Moves outside any cell keep the last target but are still consumed.
        if (hit && *hit != fill_drag->target) {
            fill_drag->target = *hit;
            redraw = true;
        }
        return true;
    }
    if (point_dragging) {
        const std::optional<CellCoord> hit = hit_test_cell(x, y);
        if (hit) widen_pointed_reference(*hit);
        return true;
    }
    if (resize_drag) {
        const bool column = resize_drag->axis == ResizeAxis::Column;
        const double pos = column ? x : y;
        // Example: 108 px at zoom 1 dragged 80 px left gives 28, which is raised to 40.
        const double size = std::max(pos - resize_drag->start_pos + resize_drag->start_size,
                                     zoom * (column ? kMinColumnWidth : kMinRowHeight));
        if (column) {
            // Stored unzoomed, matching column_width's scaling. The offsets are rebuilt at once so
            // hit tests see the new edges.
            column_widths[resize_drag->index] = size / zoom;
            rebuild_col_offsets();
        } else {
            row_heights[resize_drag->index] = size / zoom;
            rebuild_row_offsets();
        }
        redraw = true;
        return true;
    }
    if (selecting) {
        const std::optional<CellCoord> hit = hit_test_cell(x, y);
        if (hit && *hit != cursor) {
            cursor = *hit;
            redraw = true;
        }
        return true;
    }
    return false;
}

// Clears every drag. A finished fill drag becomes pending_fill when plan_fill accepts it, and the
// selection then runs from the source's top-left to the target's bottom-right.
void GridState::end_pointer_drag() {
    resize_drag.reset();
    scroll_drag.reset();
    selecting = false;
    point_dragging = false;
    // exchange leaves fill_drag empty whether or not a fill results.
    const std::optional<FillDrag> drag = std::exchange(fill_drag, std::nullopt);
    if (!drag) return;
    if (const std::optional<FillRequest> request = plan_fill(drag->source, drag->target)) {
        pending_fill = request;
        anchor = CellCoord{request->source.c0, request->source.r0};
        cursor = CellCoord{request->target.c1, request->target.r1};
        redraw = true;
    }
}

// Runs the fill path without a pointer: the target is clamped to the sheet's last column and row,
// and the drag ends at once, which also clears any other drag state.
void GridState::drag_fill_to(std::uint32_t col, std::uint32_t row) {
    const CellBox source = SelectionRange{anchor, cursor}.box();
    fill_drag =
        FillDrag{source, CellCoord{std::min(col, model::MAX_COLS - 1), std::min(row, model::MAX_ROWS - 1)}};
    end_pointer_drag();
}

} // namespace plenko::grid
