/*
 * Builds the writes of the sum-selection action as formula texts with their target cells, one
 * total for each column of the rectangle.
 */
#include "src/actions/sum_selection.hpp"

#include <limits>

#include "src/model/cell_coord.hpp"

namespace plenko::actions {

std::vector<TypedCellWrite> sum_selection_writes(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1,
                                                 std::uint32_t r1) {
    // Adding one at the u32 maximum would wrap to row 0, so that row is kept as the target
    // instead.
    const std::uint32_t target = r1 == std::numeric_limits<std::uint32_t>::max() ? r1 : r1 + 1;
    std::vector<TypedCellWrite> writes;
    // Columns given in reverse order give an empty list.
    if (c1 < c0) return writes;
    writes.reserve(std::uint64_t{c1} - c0 + 1);
    // 64-bit counter so a rectangle ending at the last u32 column still terminates.
    for (std::uint64_t c = c0; c <= c1; ++c) {
        const auto col = static_cast<std::uint32_t>(c);
        writes.push_back(TypedCellWrite{
            "=SUM(" + model::format_a1(col, r0) + ":" + model::format_a1(col, r1) + ")",
            model::CellCoord{col, target},
            std::nullopt,
        });
    }
    return writes;
}

} // namespace plenko::actions
