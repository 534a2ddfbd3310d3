/*
 * Keeps a sparse sheet's cells in a vector sorted row-major with one cell per position, so find
 * can binary-search and populated_rows can split the vector into per-row runs. The constructor
 * sorts and deduplicates once, while put keeps the order on each insert. rows_ and cols_ only
 * grow, either from placed positions or from extend_to.
 */
#include "src/interchange/sheet_grid.hpp"

#include <algorithm>

namespace plenko::interchange {

namespace {

std::uint32_t grow(std::uint32_t current, std::uint32_t index) {
    // A position at the u32 edge cannot be counted as index + 1; saturate.
    std::uint32_t needed = index == UINT32_MAX ? UINT32_MAX : index + 1;
    return std::max(current, needed);
}

} // namespace

SheetGrid::SheetGrid(std::string name, std::vector<PlacedCell> cells)
    : name_(std::move(name)), cells_(std::move(cells)) {
    // A stable sort keeps equal positions in input order, so the pass below keeps the one that
    // came last.
    std::stable_sort(cells_.begin(), cells_.end(),
                     [](const PlacedCell &a, const PlacedCell &b) { return a.pos < b.pos; });
    // Keep the last of each run of equal positions.
    std::vector<PlacedCell> unique;
    unique.reserve(cells_.size());
    for (auto &c : cells_) {
        if (!unique.empty() && unique.back().pos == c.pos)
            unique.back() = std::move(c);
        else
            unique.push_back(std::move(c));
    }
    cells_ = std::move(unique);
    for (const auto &c : cells_) {
        rows_ = grow(rows_, c.pos.row);
        cols_ = grow(cols_, c.pos.col);
    }
}

void SheetGrid::put(GridPos pos, GridCell cell) {
    rows_ = grow(rows_, pos.row);
    cols_ = grow(cols_, pos.col);
    // Appending in row-major order skips the search; anything earlier is replaced in place or
    // inserted at its sorted spot.
    if (cells_.empty() || cells_.back().pos < pos) {
        cells_.push_back({pos, std::move(cell)});
        return;
    }
    auto it = std::lower_bound(cells_.begin(), cells_.end(), pos,
                               [](const PlacedCell &c, GridPos p) { return c.pos < p; });
    if (it != cells_.end() && it->pos == pos)
        it->cell = std::move(cell);
    else
        cells_.insert(it, {pos, std::move(cell)});
}

void SheetGrid::extend_to(std::uint32_t rows, std::uint32_t cols) {
    rows_ = std::max(rows_, rows);
    cols_ = std::max(cols_, cols);
}

const GridCell *SheetGrid::find(GridPos pos) const {
    auto it = std::lower_bound(cells_.begin(), cells_.end(), pos,
                               [](const PlacedCell &c, GridPos p) { return c.pos < p; });
    if (it == cells_.end() || it->pos != pos) return nullptr;
    return &it->cell;
}

// Relies on the row-major order. The spans point into the grid's vector, so a later put can
// invalidate them.
std::vector<GridRow> populated_rows(const SheetGrid &grid) {
    std::vector<GridRow> rows;
    auto cells = grid.cells();
    std::size_t i = 0;
    while (i < cells.size()) {
        std::size_t j = i;
        while (j < cells.size() && cells[j].pos.row == cells[i].pos.row)
            ++j;
        rows.push_back({cells[i].pos.row, cells.subspan(i, j - i)});
        i = j;
    }
    return rows;
}

} // namespace plenko::interchange
