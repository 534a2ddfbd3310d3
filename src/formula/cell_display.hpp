#pragma once
// The display text of an evaluated cell value under a number format (see model/cell_display.hpp).

#include <string>

#include "src/formula/cell_value.hpp"
#include "src/model/number_format.hpp"

namespace plenko::formula {

std::string cell_display_text(const CellValue &value, const model::NumberFormat &format);

} // namespace plenko::formula
