#include "src/model/number.hpp"

#include <charconv>
#include <cstdlib>
#include <locale.h>

#include "src/model/text.hpp"

namespace plenko::model {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exact fallback for results out of double range: strtod under a private "C" locale object,
// so the process locale never matters.
double strtod_c(const std::string& text) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return strtod_l(text.c_str(), nullptr, c_locale);
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text, bool allow_words) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string_view body = text.substr(i);
    if (allow_words) {
        if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity"))
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        if (ascii_iequals(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
    }
    // Validate the grammar ourselves; from_chars is more permissive.
    std::size_t j = 0, digits = 0, points = 0;
    while (j < body.size() && (is_digit(body[j]) || body[j] == '.')) {
        if (body[j] == '.') ++points;
        else ++digits;
        ++j;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    if (j < body.size()) {
        if (body[j] != 'e' && body[j] != 'E') return std::nullopt;
        ++j;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        std::size_t exp_start = j;
        while (j < body.size() && is_digit(body[j])) ++j;
        if (j == exp_start || j != body.size()) return std::nullopt;
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        value = strtod_c(std::string(body));
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<std::uint64_t> parse_u64(std::string_view text, bool allow_plus) {
    if (allow_plus && !text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (!is_digit(c)) return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::uint32_t> parse_u32(std::string_view text, bool allow_plus) {
    auto v = parse_u64(text, allow_plus);
    if (!v || *v > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

namespace {

std::optional<std::string> non_finite_text(double value) {
    if (std::isnan(value)) return std::string("NaN");
    if (std::isinf(value)) return std::string(value < 0 ? "-inf" : "inf");
    return std::nullopt;
}

}  // namespace

std::string shortest_plain(double value) {
    if (auto t = non_finite_text(value)) return *t;
    // The shortest round-trip digits come from the scientific form; fixed-form to_chars would
    // print a large number's exact binary digits instead (1e23 as 99999999999999991611392).
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc()) return {};
    std::string_view sci(buf, static_cast<std::size_t>(ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    // The decimal point stands after `point` digits (negative: zeros in front).
    int point = exponent + 1;
    int count = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string shortest_scientific(double value) {
    if (auto t = non_finite_text(value)) return *t;
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

std::string fixed_decimals(double value, int decimals) {
    if (auto t = non_finite_text(value)) return *t;
    if (decimals < 0) decimals = 0;
    // Every finite double's exact decimal expansion ends within 1074 fraction digits, so the
    // digits past EXACT_DECIMALS are zeros and are appended rather than computed.
    constexpr int EXACT_DECIMALS = 1100;
    const int computed = decimals < EXACT_DECIMALS ? decimals : EXACT_DECIMALS;
    // Written on the stack and copied at its length: a string sized for the longest number keeps
    // that capacity, and every displayed number of a sheet held hundreds of unused bytes. The
    // integer part of a double has at most 309 digits.
    char buf[EXACT_DECIMALS + 360];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, computed);
    if (ec != std::errc()) return std::string();
    std::string out(buf, ptr);
    out.append(static_cast<std::size_t>(decimals - computed), '0');
    return out;
}

}  // namespace plenko::model
