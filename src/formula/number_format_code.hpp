#pragma once
// One section of a TEXT number code, rendered the way format codes are read everywhere: "0"
// shows a digit or a padding zero, "#" a digit only when there is one, "?" a digit or a space;
// the first "." is the decimal point; a "," between integer placeholders groups thousands and
// each "," after the last of them divides by 1000; "%" multiplies by 100 and shows where it
// stands; a character after "\" and text in double quotes are shown as written, as is every
// other character. Digits that do not fit the integer placeholders go to the leftmost one. A
// code with a "," rounds exact ties up (TEXT(2.5, "#,##0") is "3"), any other to the even
// neighbour (TEXT(2.5, "0") is "2").
// - "E+" or "E-" (or "e+", "e-") after digit placeholders: scientific notation; the mantissa's
//   exponent is a multiple of its count of integer placeholders ("##0.0E+0" shows 12345 as
//   "12.3E+3"), "E-" shows only a negative exponent's sign, and the exponent has at least as many
//   digits as "0" and "?" placeholders follow the "E".
// - A "/" between placeholders: a fraction, the closest one whose denominator has at most as many
//   digits as placeholders follow the "/" (or the denominator written there, "# ?/8"); with
//   placeholders apart before the numerator, a whole part ("# ?/?" shows 45351.75 as
//   "45351 3/4"), else an improper fraction ("?/?" shows 1.75 as "7/4").
// - "General" (any case) or "@": the general display of the number in its place.
#include <optional>
#include <string>
#include <string_view>

namespace plenko::formula {

// The section rendered for x; `signed_x` puts a "-" before a negative result that is not all
// zeros (a section of its own for negatives shows no minus). None when the section has no digit
// placeholder at all.
std::optional<std::string> number_section(double x, std::string_view section, bool signed_x);

// The section's literal text alone, for a section without placeholders ("zero" in "0;-0;zero").
std::string section_literals(std::string_view section);

// The fixed notation of x with exactly `decimals` digits, correctly rounded on the exact binary
// value (ties to even); digits past the exact expansion are zeros.
std::string fixed_exact(double x, std::size_t decimals);

// A computed code can ask for any number of decimals; beyond this the rendering stops growing.
inline constexpr std::size_t kMaxDecimals = 65535;

} // namespace plenko::formula
