#pragma once
// "Sum selection": a column total under every column of the selected rectangle.

#include <cstdint>
#include <vector>

#include "src/actions/action.hpp"

namespace plenko::actions {

// One write per column c0 ... c1, left to right, in the row below r1 (which stays at the last
// u32 row when r1 is already there): "=SUM(" A1 of (c, r0) ":" A1 of (c, r1) ")", with no format
// so the cell keeps its own. Nothing in the rectangle is read; a target outside the grid is left
// for validation to refuse. The corners must be normalised (c0 <= c1, r0 <= r1).
std::vector<TypedCellWrite> sum_selection_writes(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1,
                                                 std::uint32_t r1);

} // namespace plenko::actions
