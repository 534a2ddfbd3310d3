/*
 * Holds the selection: anchor and cursor make the current range, and extra_ranges holds the
 * earlier ranges, oldest first. The setters clamp to the grid's limits, grow the extent, close the
 * editor, scroll the cursor into view and ask for a redraw. The queries work out the box, bounding
 * box, cell count and reference text by arithmetic over the ranges, never cell by cell.
 */
#include <algorithm>

#include "src/grid/grid_state.hpp"

namespace plenko::grid {

namespace {

std::uint32_t clamp_col(std::uint32_t c) {
    return std::min(c, model::MAX_COLS - 1);
}
std::uint32_t clamp_row(std::uint32_t r) {
    return std::min(r, model::MAX_ROWS - 1);
}

// Cells covered by the union of the boxes: the column edges of the boxes cut the grid into
// vertical strips, each crossed by the same boxes throughout, whose row intervals are merged.
// Quadratic in the number of ranges, however many cells they span.
std::uint64_t union_area(const std::vector<CellBox> &boxes) {
    // Example: boxes at columns 0–1 rows 0–1 and columns 1–2 rows 1–2 give edges {0,1,2,3}. The
    // strips add 2, then 3 (rows 0–2 merged), then 2, for a total of 7, which is 4 + 4 minus the
    // shared cell.
    std::vector<std::uint64_t> xs; // half-open column edges
    for (const CellBox &b : boxes) {
        xs.push_back(b.c0);
        // Adding 1 in 64 bits keeps c1 = UINT32_MAX from wrapping.
        xs.push_back(std::uint64_t{b.c1} + 1);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::uint64_t total = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> rows; // half-open row intervals
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        rows.clear();
        for (const CellBox &b : boxes)
            if (b.c0 <= xs[i] && xs[i] <= b.c1) rows.emplace_back(b.r0, std::uint64_t{b.r1} + 1);
        std::sort(rows.begin(), rows.end());
        std::uint64_t covered = 0, reach = 0;
        for (const auto &[from, to] : rows) {
            // Only rows beyond what earlier intervals already reached are counted, so overlapping
            // rows count once.
            const std::uint64_t start = std::max(from, reach);
            if (to > start) covered += to - start;
            reach = std::max(reach, to);
        }
        total += covered * (xs[i + 1] - xs[i]);
    }
    return total;
}

} // namespace

CellBox SelectionRange::box() const {
    return {std::min(anchor.col, cursor.col), std::min(anchor.row, cursor.row),
            std::max(anchor.col, cursor.col), std::max(anchor.row, cursor.row)};
}

void GridState::grow_extent_for(std::uint32_t col, std::uint32_t row) {
    // Example: col 50 wants 54 columns, so an extent of 48 grows to 54. Taking the max means the
    // extent never shrinks.
    const std::uint64_t want_cols = std::min<std::uint64_t>(std::uint64_t{col} + 4, model::MAX_COLS);
    const std::uint64_t want_rows = std::min<std::uint64_t>(std::uint64_t{row} + 8, model::MAX_ROWS);
    if (extent_cols >= want_cols && extent_rows >= want_rows) return;
    extent_cols = static_cast<std::uint32_t>(std::max<std::uint64_t>(extent_cols, want_cols));
    extent_rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(extent_rows, want_rows));
    rebuild_offsets();
}

void GridState::set_cursor(std::uint32_t col, std::uint32_t row) {
    col = clamp_col(col);
    row = clamp_row(row);
    grow_extent_for(col, row);
    extra_ranges.clear();
    anchor = cursor = CellCoord{col, row};
    close_editor();
    scroll_cursor_into_view();
    redraw = true;
}

void GridState::move_cursor_by(std::int32_t dcols, std::int32_t drows, bool extend) {
    extra_ranges.clear();
    const std::int64_t col = std::clamp<std::int64_t>(
        std::int64_t{cursor.col} + dcols, 0, std::max<std::int64_t>(std::int64_t{extent_cols} - 1, 0));
    const std::int64_t row = std::clamp<std::int64_t>(
        std::int64_t{cursor.row} + drows, 0, std::max<std::int64_t>(std::int64_t{extent_rows} - 1, 0));
    cursor = CellCoord{static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row)};
    // With extend, the anchor stays put, so the range stretches from it to the new cursor.
    if (!extend) anchor = cursor;
    scroll_cursor_into_view();
    redraw = true;
}

void GridState::select_range(std::uint32_t anchor_col, std::uint32_t anchor_row, std::uint32_t cursor_col,
                             std::uint32_t cursor_row) {
    extra_ranges.clear();
    // Reuses the clamping, growth and side effects of add_selection_range, then drops the old
    // current range it pushed, so only the new range remains.
    add_selection_range(anchor_col, anchor_row, cursor_col, cursor_row);
    extra_ranges.clear();
}

void GridState::add_selection_range(std::uint32_t anchor_col, std::uint32_t anchor_row,
                                    std::uint32_t cursor_col, std::uint32_t cursor_row) {
    const CellCoord a{clamp_col(anchor_col), clamp_row(anchor_row)};
    const CellCoord c{clamp_col(cursor_col), clamp_row(cursor_row)};
    grow_extent_for(std::max(a.col, c.col), std::max(a.row, c.row));
    // The current range becomes the newest extra range before it is replaced.
    extra_ranges.push_back(SelectionRange{anchor, cursor});
    anchor = a;
    cursor = c;
    close_editor();
    scroll_cursor_into_view();
    redraw = true;
}

void GridState::select_all() {
    const std::optional<CellBox> used = populated_.bounds();
    if (!used) {
        set_cursor(0, 0);
        return;
    }
    // Selects only the used area, anchored bottom-right so the cursor lands top-left. An empty
    // sheet falls back to the first cell.
    anchor = CellCoord{used->c1, used->r1};
    cursor = CellCoord{used->c0, used->r0};
    extra_ranges.clear();
    close_editor();
    scroll_cursor_into_view();
    redraw = true;
}

std::vector<SelectionRange> GridState::all_ranges() const {
    std::vector<SelectionRange> out = extra_ranges;
    out.push_back(SelectionRange{anchor, cursor});
    return out;
}

CellBox GridState::selection_range() const {
    // The bounding box may include unselected cells lying between the ranges.
    CellBox out = SelectionRange{anchor, cursor}.box();
    for (const SelectionRange &r : extra_ranges) {
        const CellBox b = r.box();
        out = {std::min(out.c0, b.c0), std::min(out.r0, b.r0), std::max(out.c1, b.c1),
               std::max(out.r1, b.r1)};
    }
    return out;
}

std::uint64_t GridState::selected_cell_count() const {
    if (extra_ranges.empty()) return SelectionRange{anchor, cursor}.box().area();
    std::vector<CellBox> boxes;
    for (const SelectionRange &r : all_ranges())
        boxes.push_back(r.box());
    return union_area(boxes);
}

std::vector<CellCoord> GridState::selected_inputs() const {
    std::vector<CellCoord> out;
    for_each_selected_input([&](const CellCoord &c) { out.push_back(c); });
    return out;
}

std::string GridState::selection_reference() const {
    // Overlaps count once: the two ranges above report "7 cells".
    if (!extra_ranges.empty()) return std::to_string(selected_cell_count()) + " cells";
    if (anchor == cursor) return model::format_a1(cursor);
    const CellBox b = SelectionRange{anchor, cursor}.box();
    return model::format_a1(b.c0, b.r0) + ":" + model::format_a1(b.c1, b.r1);
}

} // namespace plenko::grid
