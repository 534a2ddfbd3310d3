#include "src/model/number_display.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "src/model/number.hpp"

namespace plenko::model {

namespace {

constexpr int GENERAL_DECIMALS = 10;
constexpr int GENERAL_SIGNIFICANT = 15;
// From this decimal exponent on, 10 decimals would show more than 15 significant digits.
constexpr int GENERAL_FIXED_BELOW_EXPONENT = GENERAL_SIGNIFICANT - GENERAL_DECIMALS;
constexpr int MAX_GROUPED_DECIMALS = 17;

// Exact powers of ten as doubles (every one up to 1e22 is representable).
constexpr std::array<double, MAX_GROUPED_DECIMALS + 1> POW10 = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// Removes trailing zeros after a decimal point, then the point itself when nothing follows.
void strip_fraction_zeros(std::string &text) {
    if (text.find('.') == std::string::npos) return;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
}

std::string group_digits(std::string_view digits, std::string_view separator) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 * separator.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace

std::string format_general(double value) {
    if (value == 0) return "0";
    if (std::isnan(value)) return "#NUM!";
    if (std::isinf(value)) return value > 0 ? "∞" : "-∞";
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) return fixed_decimals(value, 0);
    // At most 15 significant digits: a double holds no more, and the 10 decimals of its exact
    // binary value show noise from about 1e5 on (1234567.891 would be "1234567.8910000001").
    // Below 1e5 the 10 decimals never exceed 15 digits, so those are rounded once, directly.
    if (std::fabs(value) < 99999.0) {
        std::string text = fixed_decimals(value, GENERAL_DECIMALS);
        strip_fraction_zeros(text);
        return text;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific,
                                   GENERAL_SIGNIFICANT - 1);
    std::string_view sci(buf, ec == std::errc() ? static_cast<std::size_t>(end - buf) : 0);
    std::size_t e = sci.find('e');
    int exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view exp_text = sci.substr(e + 1);
        if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
        std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    }
    std::string text;
    if (e == std::string_view::npos || exponent < GENERAL_FIXED_BELOW_EXPONENT) {
        text = fixed_decimals(value, GENERAL_DECIMALS);
    } else {
        // The rounded digits placed at their exponent: 15 of them, then zeros for larger numbers.
        if (sci.front() == '-') text += '-';
        std::string digits;
        for (char c : sci.substr(0, e))
            if (c >= '0' && c <= '9') digits += c;
        const auto point = static_cast<std::size_t>(exponent) + 1;
        if (point >= digits.size()) {
            text += digits;
            text.append(point - digits.size(), '0');
        } else {
            text += digits.substr(0, point);
            text += '.';
            text += digits.substr(point);
        }
    }
    strip_fraction_zeros(text);
    return text;
}

GroupedParts grouped_fixed_parts(double magnitude, int decimals, std::string_view separator) {
    if (!std::isfinite(magnitude)) return {fixed_decimals(magnitude, 0), std::nullopt};
    int d = std::clamp(decimals, 0, MAX_GROUPED_DECIMALS);
    double scale = POW10[static_cast<std::size_t>(d)];
    double scaled = magnitude * scale;
    // Half-up rounding. From 2^52 on every double is already a whole number, and adding 0.5
    // there would itself round (to even) and move odd values up by one, so those are kept.
    double rounded = magnitude;
    if (std::fabs(scaled) < 4503599627370496.0) rounded = std::floor(scaled + 0.5) / scale;
    std::string text = fixed_decimals(rounded, d);
    GroupedParts parts;
    std::size_t point = text.find('.');
    std::string_view digits = std::string_view(text).substr(0, point);
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1); // a magnitude has no sign
    parts.integer = group_digits(digits, separator);
    if (d > 0 && point != std::string::npos) parts.fraction = text.substr(point + 1);
    return parts;
}

std::string format_number(double value, int decimals) {
    GroupedParts parts = grouped_fixed_parts(std::fabs(value), decimals, ",");
    std::string out = value < 0 ? "-" : "";
    out += parts.integer;
    if (parts.fraction) {
        out += '.';
        out += *parts.fraction;
    }
    return out;
}

std::string format_currency(double value, Currency currency) {
    const bool euro = currency == Currency::EUR;
    GroupedParts parts =
        grouped_fixed_parts(std::fabs(value), currency == Currency::JPY ? 0 : 2, euro ? "." : ",");
    std::string amount = parts.integer;
    if (parts.fraction) {
        amount += euro ? ',' : '.';
        amount += *parts.fraction;
    }
    std::string out = value < 0 ? "-" : "";
    if (euro || currency == Currency::CHF) {
        out += amount;
        out += ' ';
        out += currency_symbol(currency);
    } else {
        out += currency_symbol(currency);
        out += amount;
    }
    return out;
}

std::string format_percent(double value) {
    // Negative zero shows as zero, as in the other fixed-point displays.
    if (value == 0) return "0.00%";
    return fixed_decimals(value * 100, 2) + "%";
}

} // namespace plenko::model
