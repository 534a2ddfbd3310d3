#pragma once
// One evaluation pass over one sheet: the raw texts it reads, the values computed so far, and
// the walk over the populated cells of a range that every range-taking function uses.
//
// Ranges are never expanded cell by cell: a walk visits only the cells present in the sheet's
// map (rows outer, columns inner), and a function that must count or pair the empty cells a
// range spans does so arithmetically from `RangeBounds::area`. So =SUM(A1:XFD1048576) on a
// sparse sheet costs as much as the cells it holds.
//
// Each pass builds its own context; nothing is shared between threads or kept between passes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/formula/cell_value.hpp"
#include "src/formula/expr.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::formula {

struct CellCoordHash {
    std::size_t operator()(const model::CellCoord &c) const noexcept {
        std::uint64_t k = (static_cast<std::uint64_t>(c.col) << 32) | c.row;
        return static_cast<std::size_t>(k * 0x9E3779B97F4A7C15ull ^ (k >> 29));
    }
};

// A sheet's raw texts by (column, row), as stored in the document.
using CellMap = std::unordered_map<model::CellCoord, std::string, CellCoordHash>;
// The value of every cell of a CellMap.
using ValueMap = std::unordered_map<model::CellCoord, CellValue, CellCoordHash>;
// The cells whose format is Text: what the user wrote there is text ("007" is no number), so a
// formula reads it as the text it is.
using TextCells = std::unordered_set<model::CellCoord, CellCoordHash>;

// A rectangle of cells, corners normalised (c1 <= c2, r1 <= r2), inclusive.
struct RangeBounds {
    std::uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;

    // Number of cells covered; exact, up to 2^64.
    unsigned __int128 area() const {
        return static_cast<unsigned __int128>(static_cast<std::uint64_t>(c2) - c1 + 1) *
               (static_cast<std::uint64_t>(r2) - r1 + 1);
    }
    bool contains(std::uint32_t col, std::uint32_t row) const {
        return col >= c1 && col <= c2 && row >= r1 && row <= r2;
    }
};

class EvalContext {
  public:
    // Borrows `cells` for the context's lifetime; `text_cells` is read only here.
    explicit EvalContext(const CellMap &cells, const TextCells &text_cells = {});
    EvalContext(const EvalContext &) = delete;
    EvalContext &operator=(const EvalContext &) = delete;
    EvalContext(EvalContext &&) = default;

    // --- The populated cells, indexed in row-major order ("slots"). ---
    static constexpr std::uint32_t NO_SLOT = UINT32_MAX;
    std::uint32_t slot_count() const { return static_cast<std::uint32_t>(slots_.size()); }
    std::uint32_t find_slot(std::uint32_t col, std::uint32_t row) const;
    // The first slot at or after (row, col) in row-major order, starting the search at `from`.
    std::uint32_t lower_bound(std::uint32_t row, std::uint32_t col, std::uint32_t from = 0) const;
    std::uint32_t slot_col(std::uint32_t s) const { return slots_[s].col; }
    std::uint32_t slot_row(std::uint32_t s) const { return slots_[s].row; }
    const std::string &slot_raw(std::uint32_t s) const { return *slots_[s].raw; }
    bool slot_is_text(std::uint32_t s) const { return slots_[s].text; }

    // The value of a slot, evaluating it if needed (see eval_cell). The reference stays valid
    // for the context's lifetime.
    const CellValue &slot_value(std::uint32_t s);

    // True while a formula's evaluation is waiting for a cell that is not computed yet: every
    // value read then is a placeholder and the result is thrown away and computed again later.
    // Functions need not look at this except to stop long loops early.
    bool suspended() const { return suspended_; }

    // Hands over every computed value (the context is spent afterwards).
    ValueMap take_values();

  private:
    friend class Evaluator;

    enum class State : std::uint8_t { Unvisited, Visiting, Deferred, InProgress, Done };

    struct Slot {
        std::uint32_t row, col;
        const std::string *raw;
        bool text; // formatted as Text
    };

    const CellMap &cells_;
    std::vector<Slot> slots_;          // row-major
    std::vector<std::uint32_t> table_; // open-addressing index: coordinate -> slot
    std::uint64_t table_mask_ = 0;
    std::vector<CellValue> values_; // by slot
    std::vector<State> states_;     // by slot

    int depth_ = 0; // > 0 while a formula's tree is being evaluated
    bool suspended_ = false;
    std::uint32_t wanted_ = NO_SLOT; // the cell a suspended evaluation waits for
};

// A fresh context over the map (nothing computed yet).
inline EvalContext new_eval_context(const CellMap &cells, const TextCells &text_cells = {}) {
    return EvalContext(cells, text_cells);
}

// Visits the populated cells inside `b`, rows outer and columns inner, calling
// f(col, row, const CellValue&) for each; f returns false to stop. Returns the number of cells
// visited. Cells outside the sheet's map are not visited: they are Empty.
template <typename F> std::uint64_t walk_range(EvalContext &ctx, const RangeBounds &b, F &&f) {
    std::uint64_t visited = 0;
    std::uint32_t n = ctx.slot_count();
    std::uint32_t s = ctx.lower_bound(b.r1, b.c1);
    while (s < n && ctx.slot_row(s) <= b.r2) {
        std::uint32_t row = ctx.slot_row(s), col = ctx.slot_col(s);
        if (col < b.c1) {
            s = ctx.lower_bound(row, b.c1, s);
            continue;
        }
        if (col > b.c2) {
            if (row == UINT32_MAX) break;
            s = ctx.lower_bound(row + 1, b.c1, s);
            continue;
        }
        ++visited;
        if (!f(col, row, ctx.slot_value(s)) || ctx.suspended()) break;
        ++s;
    }
    return visited;
}

} // namespace plenko::formula
