#pragma once
// How numbers are shown: the general display, grouped fixed-point, currency amounts and
// percentages. Nothing here consults the C locale or the document settings.

#include <optional>
#include <string>

#include "src/model/number_format.hpp"

namespace plenko::model {

// The general display of a number: "0" for either zero, "#NUM!" for NaN, "∞" and "-∞" for the
// infinities, whole numbers below 1e15 in magnitude as plain integers, and everything else
// rounded to 15 significant digits and then to 10 decimals (correctly rounded from the binary
// value), its trailing zeros removed: 1/3 shows "0.3333333333", 1234567.891 "1234567.891",
// 2.5e15 "2500000000000000", 1e20 + 12345 "100000000000000000000", -1e-11 "-0". This is also
// the text of a number converted to text by formulas, in exported cells and on the clipboard.
std::string format_general(double value);

struct GroupedParts {
    std::string integer;                 // with group separators
    std::optional<std::string> fraction; // present when decimals > 0 and the value is finite
};

// The digits of a magnitude (not negative) rounded half up at `decimals` (at most 17; fewer
// than 0 count as 0), its integer digits grouped in threes with `separator`:
// (1234567.891, 2, ",") gives "1,234,567" and "89". Non-finite magnitudes give "NaN" or "inf"
// and no fraction.
GroupedParts grouped_fixed_parts(double magnitude, int decimals, std::string_view separator);

// Grouped fixed-point with "," between groups and "." before the decimals, "-" before any
// negative value (so -0.001 at 2 decimals is "-0.00", -0.0 is "0.00"): "1,234.57".
std::string format_number(double value, int decimals);

// A currency amount with its symbol: "$1,234.50", "-$1,234.50", "¥1,235", "1.234,50 €",
// "1,234.50 CHF". JPY has no decimals; EUR groups with "." and uses "," as decimal mark.
std::string format_currency(double value, Currency currency);

// The value times 100 with 2 decimals (correctly rounded, ties to even) and "%": 0.5 shows
// "50.00%", -0.00001 "-0.00%".
std::string format_percent(double value);

} // namespace plenko::model
