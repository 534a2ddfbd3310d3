/*
 * Holds the grid's copy of the sheet's cells: raw inputs, formats, computed values and an index of
 * populated cells. It also holds the geometry derived from them: extent, per-column and per-row
 * sizes, and their running offsets. The offset vectors are prefix sums with extent + 1 entries,
 * rebuilt whenever extent, sizes, zoom or metrics change. Hit testing, visible ranges, scrollbars
 * and scroll clamping all read these offsets, and screen positions are offsets shifted by the
 * header bands and the scroll. The extent only grows: each input widens it to four columns and
 * eight rows past its cell, up to the sheet limits.
 */
#include "src/grid/grid_state.hpp"

#include <algorithm>
#include <cmath>

namespace plenko::grid {

namespace {

// Unzoomed; it is multiplied by zoom wherever used, including positions past the extent.
constexpr double kDefaultColumnWidth = 108.0;
constexpr double kGutter = 16.0; // room for the scrollbars right of and below the cell area
// Smallest thumb length before zoom, so a long sheet still has a thumb of some size.
constexpr double kMinThumb = 28.0;
// set_zoom treats zoom changes within this as no change.
constexpr double kZoomEpsilon = 2.220446049250313e-16;

// A lasting object, so cell_value can return a reference for absent cells.
const formula::CellValue kEmptyValue{formula::Empty{}};

// The index range of the offsets that a window [pos, pos + len) shows, capped at the extent.
IndexRange visible_span(const std::vector<double> &offsets, double pos, double len, std::uint32_t extent) {
    // first is the index whose span holds pos; end is the first index whose left edge reaches pos
    // + len. Example: offsets 0, 100, 200, 300, pos 150, len 100 give first 1 and end 3, covering
    // the partly shown indices 1 and 2.
    const auto upto = std::upper_bound(offsets.begin(), offsets.end(), pos);
    std::int64_t first = static_cast<std::int64_t>(upto - offsets.begin()) - 1;
    first = std::clamp<std::int64_t>(first, 0, extent);
    const auto past = std::lower_bound(offsets.begin(), offsets.end(), pos + len);
    std::int64_t end = std::min<std::int64_t>(past - offsets.begin(), extent);
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end)};
}

// The index whose [offsets[i], offsets[i + 1]) holds g, below `extent`.
std::optional<std::uint32_t> index_at(const std::vector<double> &offsets, double g, std::uint32_t extent) {
    // The negated test also rejects NaN. Example: with offsets 0, 100, 200, g = 150 gives 1, and g
    // = 250 gives none because no far edge lies past it.
    if (!(g >= 0.0) || offsets.empty()) return std::nullopt;
    const auto upto = std::upper_bound(offsets.begin(), offsets.end(), g);
    const std::size_t i = static_cast<std::size_t>(upto - offsets.begin()) - 1;
    if (i >= extent || i + 1 >= offsets.size() || !(g < offsets[i + 1])) return std::nullopt;
    return static_cast<std::uint32_t>(i);
}

double last_or_zero(const std::vector<double> &v) {
    return v.empty() ? 0.0 : v.back();
}

double clamp_scroll_value(double s, double max) {
    // Negative and NaN scrolls become 0.
    if (!(s > 0.0)) return 0.0;
    return std::min(s, max);
}

} // namespace

GridState::GridState() {
    // Builds offsets for the initial extent so geometry queries work before any data arrives.
    rebuild_offsets();
}

// --- Sheet data ---------------------------------------------------------------------------------

void GridState::resize_grid(InputMap inputs, FormatMap formats, ValueMap values) {
    // Replaces all cell data. Starting from the current extent means a reload never shrinks it,
    // and coordinates past the sheet limits are dropped from every map.
    std::uint64_t cols = extent_cols;
    std::uint64_t rows = extent_rows;
    std::vector<CellCoord> keys;
    keys.reserve(inputs.size());
    for (auto it = inputs.begin(); it != inputs.end();) {
        const CellCoord c = it->first;
        if (c.col >= model::MAX_COLS || c.row >= model::MAX_ROWS) {
            it = inputs.erase(it);
            continue;
        }
        // 64-bit so col + 4 cannot wrap. Example: an input at (10, 100) raises the extent to at
        // least 14 columns and 108 rows.
        cols = std::max<std::uint64_t>(cols, std::min<std::uint64_t>(c.col + 4ull, model::MAX_COLS));
        rows = std::max<std::uint64_t>(rows, std::min<std::uint64_t>(c.row + 8ull, model::MAX_ROWS));
        // Only inputs enter the populated index; a cell with a format or value but no input stays
        // out of it.
        keys.push_back(c);
        ++it;
    }
    std::erase_if(formats, [](const auto &kv) {
        return kv.first.col >= model::MAX_COLS || kv.first.row >= model::MAX_ROWS;
    });
    std::erase_if(values, [](const auto &kv) {
        return kv.first.col >= model::MAX_COLS || kv.first.row >= model::MAX_ROWS;
    });
    inputs_ = std::move(inputs);
    formats_ = std::move(formats);
    values_ = std::move(values);
    populated_ = PopulatedIndex(std::move(keys));
    // Offsets are rebuilt only when the extent changed, while geometry_dirty is raised regardless.
    if (cols != extent_cols || rows != extent_rows) {
        extent_cols = static_cast<std::uint32_t>(cols);
        extent_rows = static_cast<std::uint32_t>(rows);
        rebuild_offsets();
    }
    geometry_dirty = true;
    redraw = true;
}

// A patch that lacks an input, format or value removes that part of the cell.
void GridState::patch_cells(std::span<const CellPatch> patches) {
    std::uint64_t cols = extent_cols;
    std::uint64_t rows = extent_rows;
    bool widths_changed = false;
    // Cells that appear or disappear; a few move into place in the row-major index, many are
    // cheaper sorted in again.
    std::vector<std::pair<CellCoord, bool>> presence;
    for (const CellPatch &p : patches) {
        const CellCoord c = p.coord;
        if (c.col >= model::MAX_COLS || c.row >= model::MAX_ROWS) continue;
        if (p.input) {
            // added is true only for a cell that had no input, so overwriting an input leaves the
            // index alone.
            auto [it, added] = inputs_.insert_or_assign(c, *p.input);
            if (added) presence.emplace_back(c, true);
            cols = std::max<std::uint64_t>(cols, std::min<std::uint64_t>(c.col + 4ull, model::MAX_COLS));
            rows = std::max<std::uint64_t>(rows, std::min<std::uint64_t>(c.row + 8ull, model::MAX_ROWS));
        } else if (inputs_.erase(c) != 0) {
            presence.emplace_back(c, false);
        }
        if (p.format)
            formats_[c] = *p.format;
        else
            formats_.erase(c);
        if (p.value)
            values_[c] = *p.value;
        else
            values_.erase(c);
        // Only the columns of changed cells need their automatic width again.
        measured_columns.erase(c.col);
        // Dropping a fitted width sends the column back to the default width until it is fitted
        // again, so the offsets must be rebuilt.
        if (fitted_widths.erase(c.col) != 0) widths_changed = true;
    }
    // The threshold counts appearances and removals together.
    if (presence.size() > 256) {
        std::vector<CellCoord> keys;
        keys.reserve(inputs_.size());
        for (const auto &[c, raw] : inputs_) keys.push_back(c);
        populated_ = PopulatedIndex(std::move(keys));
    } else {
        for (const auto &[c, added] : presence) {
            if (added) populated_.insert(c);
            else populated_.erase(c);
        }
    }
    if (cols != extent_cols || rows != extent_rows) {
        extent_cols = static_cast<std::uint32_t>(cols);
        extent_rows = static_cast<std::uint32_t>(rows);
        rebuild_offsets();
    } else if (widths_changed) {
        rebuild_offsets();
    }
    redraw = true;
}

// The view points into the stored input and lasts only until the inputs change; an absent cell
// gives an empty view.
std::string_view GridState::cell_input(std::uint32_t col, std::uint32_t row) const {
    const auto it = inputs_.find(CellCoord{col, row});
    return it == inputs_.end() ? std::string_view{} : std::string_view{it->second};
}

const formula::CellValue &GridState::cell_value(std::uint32_t col, std::uint32_t row) const {
    const auto it = values_.find(CellCoord{col, row});
    return it == values_.end() ? kEmptyValue : it->second;
}

model::NumberFormat GridState::cell_format(std::uint32_t col, std::uint32_t row) const {
    const auto it = formats_.find(CellCoord{col, row});
    return it == formats_.end() ? model::NumberFormat::general() : it->second;
}

// --- Geometry -----------------------------------------------------------------------------------

double GridState::default_row_height() const {
    // With the default metrics this is max(17.5 + 8, 26) = 26.
    return std::max(metrics.cell_text_height + metrics.padding, 26.0 * metrics.text_scale);
}

double GridState::column_width(std::uint32_t col) const {
    // Manual widths are stored unzoomed and scaled here. Fitted widths are already in pixels, and
    // otherwise the default width is scaled.
    if (const auto it = column_widths.find(col); it != column_widths.end()) return it->second * zoom;
    if (const auto it = fitted_widths.find(col); it != fitted_widths.end()) return it->second;
    return kDefaultColumnWidth * zoom;
}

double GridState::row_height(std::uint32_t row) const {
    if (const auto it = row_heights.find(row); it != row_heights.end()) return it->second * zoom;
    return default_row_height();
}

double GridState::column_left(std::uint32_t col) const {
    // Indexes up to extent_cols are in the offsets; beyond that, positions extend at the default
    // width. Example: extent 10 ending at 1080 px, zoom 1: column 12 starts at 1080 + 2 × 108 =
    // 1296.
    if (col < col_offsets.size()) return col_offsets[col];
    const double beyond = static_cast<double>(std::max<std::int64_t>(std::int64_t{col} - extent_cols, 0));
    return last_or_zero(col_offsets) + beyond * kDefaultColumnWidth * zoom;
}

double GridState::row_top(std::uint32_t row) const {
    if (row < row_offsets.size()) return row_offsets[row];
    const double beyond = static_cast<double>(std::max<std::int64_t>(std::int64_t{row} - extent_rows, 0));
    return last_or_zero(row_offsets) + beyond * default_row_height();
}

double GridState::row_header_right() const {
    // Room for the label plus padding on both sides, and at least 56 scaled; the defaults give
    // max(44, 56) = 56.
    return viewport.x0 + std::max(2.0 * metrics.padding + metrics.row_label_width, 56.0 * metrics.text_scale);
}

double GridState::column_header_bottom() const {
    // The defaults give max(27, 28) = 28.
    return viewport.y0 +
           std::max(metrics.header_text_height + metrics.header_padding, 28.0 * metrics.text_scale);
}

orvu_ui::Rect GridState::grid_viewport() const {
    // The cell area lies right of the row headers and below the column headers, leaving the gutter
    // on the right and bottom.
    return {row_header_right(), column_header_bottom(), viewport.x1 - kGutter, viewport.y1 - kGutter};
}

bool GridState::grid_has_room() const {
    // Checks only that the header bands fit, using the same sizes as row_header_right and
    // column_header_bottom.
    return viewport.width() >
               std::max(2.0 * metrics.padding + metrics.row_label_width, 56.0 * metrics.text_scale) &&
           viewport.height() >
               std::max(metrics.header_text_height + metrics.header_padding, 28.0 * metrics.text_scale);
}

orvu_ui::Rect GridState::cell_rect(std::uint32_t col, std::uint32_t row) const {
    // Works past the extent through column_left and row_top.
    const double x0 = row_header_right() + column_left(col) - scroll_x;
    const double y0 = column_header_bottom() + row_top(row) - scroll_y;
    return {x0, y0, x0 + column_width(col), y0 + row_height(row)};
}

IndexRange GridState::visible_columns() const {
    return visible_span(col_offsets, scroll_x, grid_viewport().width(), extent_cols);
}

IndexRange GridState::visible_rows() const {
    return visible_span(row_offsets, scroll_y, grid_viewport().height(), extent_rows);
}

std::optional<CellCoord> GridState::hit_test_cell(double x, double y) const {
    if (!grid_viewport().contains(x, y)) return std::nullopt;
    // Screen to grid position: subtract the header edge and add the scroll.
    const auto col = index_at(col_offsets, x - row_header_right() + scroll_x, extent_cols);
    const auto row = index_at(row_offsets, y - column_header_bottom() + scroll_y, extent_rows);
    if (!col || !row) return std::nullopt;
    return CellCoord{*col, *row};
}

orvu_ui::Rect GridState::vertical_scrollbar_track() const {
    const orvu_ui::Rect area = grid_viewport();
    // Each track fills the gutter beside or below the cell area and is as long as that area's
    // side.
    return {area.x1, area.y0, viewport.x1, area.y1};
}

orvu_ui::Rect GridState::horizontal_scrollbar_track() const {
    const orvu_ui::Rect area = grid_viewport();
    return {area.x0, area.y1, area.x1, viewport.y1};
}

GridState::ScrollbarGeometry GridState::scrollbar_geometry(ScrollAxis axis) const {
    const bool vertical = axis == ScrollAxis::Vertical;
    const orvu_ui::Rect area = grid_viewport();
    const orvu_ui::Rect track = vertical ? vertical_scrollbar_track() : horizontal_scrollbar_track();
    const double content = last_or_zero(vertical ? row_offsets : col_offsets);
    const double visible = vertical ? area.height() : area.width();
    const double len = vertical ? track.height() : track.width();
    // The thumb shows the visible share of the content, no smaller than kMinThumb × zoom and no
    // longer than the track. When everything fits it fills the track, which also avoids dividing
    // by zero content. Example: 500 visible of 2000 on a 500 px track gives 125.
    const double thumb =
        visible >= content ? len : std::min(std::max(visible * len / content, kMinThumb * zoom), len);
    return {vertical ? track.y0 : track.x0, len, thumb, std::max(content - visible, 0.0),
            vertical ? max_scroll_y() : max_scroll_x()};
}

orvu_ui::Rect GridState::scrollbar_thumb(ScrollAxis axis) const {
    const bool vertical = axis == ScrollAxis::Vertical;
    const orvu_ui::Rect track = vertical ? vertical_scrollbar_track() : horizontal_scrollbar_track();
    const ScrollbarGeometry s = scrollbar_geometry(axis);
    const double scroll = vertical ? scroll_y : scroll_x;
    // Example: scroll 750 of room 1500, track 500, thumb 125: travel 187.5. The thumb is inset 2
    // px across the track.
    const double travel = s.room > 0.0 ? scroll * (s.track_len - s.thumb_len) / s.room : 0.0;
    if (vertical) return {track.x0 + 2.0, track.y0 + travel, track.x1 - 2.0, track.y0 + travel + s.thumb_len};
    return {track.x0 + travel, track.y0 + 2.0, track.x0 + travel + s.thumb_len, track.y1 - 2.0};
}

double GridState::max_scroll_x() const {
    return std::max(last_or_zero(col_offsets) - grid_viewport().width(), 0.0);
}

double GridState::max_scroll_y() const {
    return std::max(last_or_zero(row_offsets) - grid_viewport().height(), 0.0);
}

std::optional<orvu_ui::Rect> GridState::fill_handle_rect() const {
    // There is no handle while editing or while several ranges are selected.
    if (editor || !extra_ranges.empty()) return std::nullopt;
    const orvu_ui::Rect corner =
        cell_rect(std::max(anchor.col, cursor.col), std::max(anchor.row, cursor.row));
    const orvu_ui::Rect area = grid_viewport();
    const double s = 8.0 * zoom;
    const double x = corner.x1, y = corner.y1;
    // Shown while the corner lies within one handle size of the cell area, so a handle straddling
    // the edge still appears.
    if (!(area.x0 - s <= x && x <= area.x1 + s && area.y0 - s <= y && y <= area.y1 + s)) return std::nullopt;
    return orvu_ui::Rect{x - s / 2.0, y - s / 2.0, x + s / 2.0, y + s / 2.0};
}

// Answers up to window consecutive indices below total, centred on position where the ends allow.
// Example: position 9, total 10, window 4: start 9 − 2 = 7 is capped at 6, giving 6 to 9.
std::vector<std::uint32_t> visible_window(std::uint32_t position, std::uint32_t total, std::uint32_t window) {
    if (total == 0) return {};
    const std::uint32_t k = std::min(window, total);
    std::int64_t start = std::int64_t{std::min(position, total - 1)} - k / 2;
    start = std::min<std::int64_t>(std::max<std::int64_t>(start, 0), total - k);
    std::vector<std::uint32_t> out(k);
    for (std::uint32_t i = 0; i < k; ++i)
        out[i] = static_cast<std::uint32_t>(start + i);
    return out;
}

// --- Scrolling, zoom, metrics -------------------------------------------------------------------

void GridState::rebuild_offsets() {
    rebuild_col_offsets();
    rebuild_row_offsets();
}

void GridState::rebuild_col_offsets() {
    col_offsets.clear();
    col_offsets.reserve(std::size_t{extent_cols} + 1);
    // offsets[0] is 0 and offsets[c + 1] is column c's right edge.
    col_offsets.push_back(0.0);
    double sum = 0.0;
    for (std::uint32_t c = 0; c < extent_cols; ++c)
        col_offsets.push_back(sum += column_width(c));
}

void GridState::rebuild_row_offsets() {
    // Up to a million rows and few heights of their own: walk the set heights in order beside
    // the rows instead of looking every row up.
    std::vector<std::pair<std::uint32_t, double>> set(row_heights.begin(), row_heights.end());
    // Sorted so the walk meets the set heights in row order; entries at or past the extent are
    // never reached.
    std::sort(set.begin(), set.end());
    auto next = set.begin();
    const double fallback = default_row_height();
    row_offsets.clear();
    row_offsets.reserve(std::size_t{extent_rows} + 1);
    row_offsets.push_back(0.0);
    double sum = 0.0;
    for (std::uint32_t r = 0; r < extent_rows; ++r) {
        double h = fallback;
        // Set heights are stored unzoomed.
        if (next != set.end() && next->first == r) h = (next++)->second * zoom;
        row_offsets.push_back(sum += h);
    }
}

void GridState::clamp_scroll() {
    // Scroll stays as it is while the headers don't fit.
    if (!grid_has_room()) return;
    scroll_x = clamp_scroll_value(scroll_x, max_scroll_x());
    scroll_y = clamp_scroll_value(scroll_y, max_scroll_y());
}

void GridState::scroll_by(double dx, double dy) {
    // Non-finite deltas are ignored, so NaN or infinity never reaches the scroll.
    if (std::isfinite(dx)) scroll_x += dx;
    if (std::isfinite(dy)) scroll_y += dy;
    clamp_scroll();
    redraw = true;
}

void GridState::scroll_cursor_into_view() {
    if (!grid_has_room()) return;
    const orvu_ui::Rect area = grid_viewport();
    const double left = column_left(cursor.col), w = column_width(cursor.col);
    // Scrolls as little as needed: a cell left of the view aligns its left edge, and one past the
    // right aligns its right edge. Example: width 500, scroll 0, cell from 900 to 1008 gives
    // scroll 508.
    if (scroll_x > left)
        scroll_x = left;
    else if (left + w - scroll_x > area.width())
        scroll_x = left + w - area.width();
    const double top = row_top(cursor.row), h = row_height(cursor.row);
    if (scroll_y > top)
        scroll_y = top;
    else if (top + h - scroll_y > area.height())
        scroll_y = top + h - area.height();
    clamp_scroll();
}

void GridState::set_zoom(double z) {
    // A non-finite zoom falls back to 1; any other is kept within 0.5 to 4.
    z = std::isfinite(z) ? std::clamp(z, 0.5, 4.0) : 1.0;
    if (std::abs(zoom - z) <= kZoomEpsilon) return;
    zoom = z;
    geometry_dirty = true;
    rebuild_offsets();
    // The rebuilt offsets can shrink the content, so the scrolls are lowered to the new maximum.
    scroll_x = std::min(scroll_x, max_scroll_x());
    scroll_y = std::min(scroll_y, max_scroll_y());
}

void GridState::set_metrics(const GridMetrics &m) {
    if (m == metrics) return;
    metrics = m;
    // The offsets are rebuilt before clamping, since the clamp reads them.
    rebuild_offsets();
    clamp_scroll();
    geometry_dirty = true;
    redraw = true;
}

} // namespace plenko::grid
