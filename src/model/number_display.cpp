#include "src/model/number_display.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "src/model/number.hpp"

namespace plenko::model {

namespace {

constexpr int GENERAL_DECIMALS = 10;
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
    std::string text = fixed_decimals(value, GENERAL_DECIMALS);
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
