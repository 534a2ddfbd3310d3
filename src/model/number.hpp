#pragma once
// Exact number reading and printing that never consults the C locale, and saturating
// float-to-integer casts.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace plenko::model {

// Reads the whole text as a decimal number: an optional "+" or "-", a mantissa of ASCII digits
// with at most one "." and at least one digit, and an optional exponent ("e"/"E", optional
// sign, digits). Correctly rounded; a value too large becomes an infinity, one too small zero.
// With `allow_words`, "inf", "infinity" and "nan" in any letter case (after the sign) are read
// too. No trimming, no hexadecimal, no "nan(...)".
std::optional<double> parse_decimal(std::string_view text, bool allow_words);

// The text as an unsigned 32-bit decimal number: ASCII digits only (leading zeros allowed),
// optionally after one "+" when `allow_plus`; none when empty or past u32.
std::optional<std::uint32_t> parse_u32(std::string_view text, bool allow_plus = false);
std::optional<std::uint64_t> parse_u64(std::string_view text, bool allow_plus = false);

// Shortest decimal text that reads back as the same double, in plain notation (no exponent):
// the fewest significant digits, padded with zeros: 1e21 prints all its digits, 1e23
// "100000000000000000000000", 1.5e-11 "0.000000000015". Negative zero prints "-0"; NaN prints
// "NaN" and the infinities "inf" and "-inf".
std::string shortest_plain(double value);

// Shortest round-trip text in the scientific form of to_chars ("1e+21", "1.5e-11").
std::string shortest_scientific(double value);

// Fixed notation with exactly `decimals` digits after the point (any count; fewer than 0 count
// as 0), correctly rounded from the binary value (ties follow the exact binary value); digits
// past the exact expansion of the double are zeros. Non-finite values as in shortest_plain.
std::string fixed_decimals(double value, int decimals);

// Float to integer: NaN gives 0, the value is truncated toward zero and saturates at the
// target type's limits. Never undefined behaviour.
template <typename Int>
constexpr Int saturating_cast(double value) {
    static_assert(std::is_integral_v<Int>);
    if (std::isnan(value)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // 2^bits as a double is exact; anything at or above it saturates.
    constexpr double hi_exclusive = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
    if (value <= lo) return std::numeric_limits<Int>::min();
    if (value >= hi_exclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace plenko::model
