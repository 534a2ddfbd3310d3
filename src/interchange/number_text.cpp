/*
 * Spells cell numbers as text that reads back as the same double. Zero gives "0", magnitudes from
 * 1e-7 up to but not including 1e21 are written plainly, and all other finite numbers use exponent
 * form. Cells without a finite number fall back to their own text.
 */
#include "src/interchange/number_text.hpp"

#include <cmath>

#include "src/model/number.hpp"

namespace plenko::interchange {

std::string round_trip_text(double value) {
    double magnitude = std::fabs(value);
    if (value == 0) return "0";
    if (magnitude >= 1e-7 && magnitude < 1e21) return model::shortest_plain(value);
    return model::shortest_scientific(value);
}

std::optional<double> finite_number(const GridCell &cell) {
    if (cell.number && std::isfinite(*cell.number)) return cell.number;
    return std::nullopt;
}

std::string cell_value_text(const GridCell &cell) {
    if (auto n = finite_number(cell)) return round_trip_text(*n);
    return cell.text;
}

} // namespace plenko::interchange
