/*
 * Indexes the populated cells of one pass as slots sorted row-major, with an open-addressing hash
 * table from coordinate to slot. find_slot looks up a single cell through the table, lower_bound
 * searches the sorted slots, and take_values moves the per-slot values into a map.
 */
#include "src/formula/eval_context.hpp"

#include <algorithm>
#include <bit>

namespace plenko::formula {

namespace {

std::uint64_t key_of(std::uint32_t col, std::uint32_t row) {
    // Column in the high 32 bits and row in the low ones, so each coordinate has its own key.
    return (static_cast<std::uint64_t>(col) << 32) | row;
}

std::uint64_t mix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return k;
}

} // namespace

EvalContext::EvalContext(const CellMap &cells, const TextCells &text_cells) : cells_(cells) {
    slots_.reserve(cells.size());
    for (const auto &[coord, raw] : cells)
        slots_.push_back({coord.row, coord.col, &raw, !text_cells.empty() && text_cells.contains(coord)});
    std::sort(slots_.begin(), slots_.end(),
              [](const Slot &a, const Slot &b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    // A power of two at least twice the slot count, so at most half the entries are used and every
    // probe loop meets a free one. For example, 10 slots give max(16, 20) = 20, which rounds up to
    // 32, with mask 31.
    std::size_t capacity = std::bit_ceil(std::max<std::size_t>(16, slots_.size() * 2));
    table_.assign(capacity, NO_SLOT);
    table_mask_ = capacity - 1;
    for (std::uint32_t s = 0; s < slots_.size(); ++s) {
        std::uint64_t i = mix(key_of(slots_[s].col, slots_[s].row)) & table_mask_;
        while (table_[i] != NO_SLOT)
            i = (i + 1) & table_mask_;
        table_[i] = s;
    }
    values_.resize(slots_.size());
    states_.assign(slots_.size(), State::Unvisited);
}

std::uint32_t EvalContext::find_slot(std::uint32_t col, std::uint32_t row) const {
    std::uint64_t i = mix(key_of(col, row)) & table_mask_;
    while (true) {
        std::uint32_t s = table_[i];
        if (s == NO_SLOT) return NO_SLOT;
        if (slots_[s].col == col && slots_[s].row == row) return s;
        i = (i + 1) & table_mask_;
    }
}

std::uint32_t EvalContext::lower_bound(std::uint32_t row, std::uint32_t col, std::uint32_t from) const {
    auto before = [&](const Slot &s) { return s.row != row ? s.row < row : s.col < col; };
    // Galloping from `from`: range walks jump to a nearby slot far more often than a distant one.
    std::size_t lo = from, hi = slots_.size(), step = 1;
    while (true) {
        // Assumes every slot before `from` precedes (row, col), so the first slot that does not
        // precede it is the answer.
        if (lo >= hi || !before(slots_[lo])) return static_cast<std::uint32_t>(lo);
        std::size_t probe = lo + step;
        if (probe >= hi || !before(slots_[probe])) {
            hi = std::min(probe, hi);
            // The answer lies after lo and at or before probe. With from = 3, slot 3 preceding and
            // slot 4 not, the window is the empty range [4, 4), and 4 is returned.
            ++lo;
            break;
        }
        lo = probe + 1;
        step *= 2;
    }
    auto it = std::partition_point(slots_.begin() + static_cast<std::ptrdiff_t>(lo),
                                   slots_.begin() + static_cast<std::ptrdiff_t>(hi), before);
    return static_cast<std::uint32_t>(it - slots_.begin());
}

ValueMap EvalContext::take_values() {
    ValueMap out;
    out.reserve(slots_.size());
    for (std::uint32_t s = 0; s < slots_.size(); ++s)
        out.emplace(model::CellCoord{slots_[s].col, slots_[s].row}, std::move(values_[s]));
    return out;
}

} // namespace plenko::formula
