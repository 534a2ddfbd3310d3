#pragma once
// The populated cells of the active sheet in row-major order, so that the cells inside a rectangle
// are found without touching the coordinates that hold nothing. A selection may span the whole
// grid (17 billion coordinates) while the sheet holds a few thousand cells: every walk here costs
// the populated cells it meets plus a binary search per populated row it crosses.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/grid/grid_records.hpp"

namespace plenko::grid {

class PopulatedIndex {
  public:
    PopulatedIndex() = default;
    // Takes the coordinates in any order, without duplicates.
    explicit PopulatedIndex(std::vector<CellCoord> cells);

    std::size_t size() const { return cells_.size(); }
    // Adds or removes one cell; each costs a binary search and a move of the cells after it.
    void insert(CellCoord cell);
    void erase(CellCoord cell);
    bool empty() const { return cells_.empty(); }
    // Smallest box holding every cell; none when there are none.
    std::optional<CellBox> bounds() const;

    // Calls f(CellCoord) for every populated cell inside `box`, rows ascending and columns
    // ascending within a row.
    template <typename F> void walk(const CellBox &box, F &&f) const {
        auto it = seek(cells_.begin(), box.r0, box.c0);
        while (it != cells_.end() && it->row <= box.r1) {
            if (it->col < box.c0) {
                it = seek(it, it->row, box.c0);
            } else if (it->col > box.c1) {
                if (it->row == UINT32_MAX) break;
                it = seek(it, it->row + 1, box.c0);
            } else {
                f(*it);
                ++it;
            }
        }
    }

  private:
    using Iter = std::vector<CellCoord>::const_iterator;
    // First cell at or after (row, col) in row-major order, searching from `from`.
    Iter seek(Iter from, std::uint32_t row, std::uint32_t col) const {
        return std::lower_bound(from, cells_.end(), CellCoord{col, row},
                                [](const CellCoord &a, const CellCoord &b) {
                                    return a.row != b.row ? a.row < b.row : a.col < b.col;
                                });
    }

    std::vector<CellCoord> cells_; // sorted by (row, col)
    std::uint32_t min_col_ = 0;
    std::uint32_t max_col_ = 0;
};

} // namespace plenko::grid
