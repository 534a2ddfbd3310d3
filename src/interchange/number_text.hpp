#pragma once
// How interchange files spell a cell's number so that reading it back gives the same 64-bit
// value.

#include <optional>
#include <string>

#include "src/interchange/sheet_grid.hpp"

namespace plenko::interchange {

// Shortest text that reads back as the same double: plain for ordinary magnitudes, exponent
// notation for very large or very small ones ("1e+300", "1.5e-11"). Finite values only.
std::string round_trip_text(double value);

// The number a writer should store for a cell: its carried value, else none. Non-finite values
// are none (they are written as text).
std::optional<double> finite_number(const GridCell &cell);

// The text a text-only format (CSV) writes for a cell: a finite number's round-trip text, else
// the cell's text.
std::string cell_value_text(const GridCell &cell);

} // namespace plenko::interchange
