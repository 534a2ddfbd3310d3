/*
 * Keeps PopulatedIndex's cells sorted by (row, col) and tracks the outermost columns they use. The
 * constructor sorts once. Insert and erase use seek to keep that order, and they refresh min_col_
 * and max_col_ on every change. Because of this, bounds takes its rows from the first and last
 * cells and its columns from the two stored edges, without scanning.
 */
#include "src/grid/populated_index.hpp"

namespace plenko::grid {

PopulatedIndex::PopulatedIndex(std::vector<CellCoord> cells) : cells_(std::move(cells)) {
    std::sort(cells_.begin(), cells_.end(), [](const CellCoord &a, const CellCoord &b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    // With no cells the column edges stay 0; bounds reports none in that case anyway.
    if (cells_.empty()) return;
    min_col_ = max_col_ = cells_.front().col;
    for (const CellCoord &c : cells_) {
        min_col_ = std::min(min_col_, c.col);
        max_col_ = std::max(max_col_, c.col);
    }
}

void PopulatedIndex::insert(CellCoord cell) {
    auto it = seek(cells_.begin(), cell.row, cell.col);
    // Inserting a cell already present changes nothing.
    if (it != cells_.end() && *it == cell) return;
    // The first cell sets both edges; otherwise a leftover 0 would remain as min_col_.
    if (cells_.empty()) min_col_ = max_col_ = cell.col;
    min_col_ = std::min(min_col_, cell.col);
    max_col_ = std::max(max_col_, cell.col);
    cells_.insert(cells_.begin() + (it - cells_.cbegin()), cell);
}

void PopulatedIndex::erase(CellCoord cell) {
    auto it = seek(cells_.begin(), cell.row, cell.col);
    if (it == cells_.end() || *it != cell) return;
    cells_.erase(cells_.begin() + (it - cells_.cbegin()));
    // Only removing an edge column can move an edge. Example: cells in columns 2, 5 and 9. Erasing
    // the 5 returns here; erasing the 9 rescans and finds max 5, or 9 again if another cell sits
    // in column 9.
    if (cell.col != min_col_ && cell.col != max_col_) return;
    // The removed cell may have held an edge column: find the edges again.
    if (cells_.empty()) {
        min_col_ = max_col_ = 0;
        return;
    }
    min_col_ = max_col_ = cells_.front().col;
    for (const CellCoord &c : cells_) {
        min_col_ = std::min(min_col_, c.col);
        max_col_ = std::max(max_col_, c.col);
    }
}

std::optional<CellBox> PopulatedIndex::bounds() const {
    if (cells_.empty()) return std::nullopt;
    return CellBox{min_col_, cells_.front().row, max_col_, cells_.back().row};
}

} // namespace plenko::grid
