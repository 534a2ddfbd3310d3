/*
 * Reads what a user types into a cell as a value text plus the format it implies.
 * parse_typed_input tries readings in a fixed order (formula or empty, quoted text, booleans,
 * percent, currency codes, then symbols, ISO dates, slashed dates, times, grouped and plain
 * numbers), and the first that succeeds wins; anything left is text. Numbers are stored through
 * number_input_text, dates as the days_from_civil serial and times as a fraction of a day.
 * typed_cell_input layers the cell's current format on top.
 */
#include "src/model/typed_input.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::model {

namespace {

// Codes are matched case-sensitively as a prefix or suffix in this order, and the first code found
// decides.
constexpr std::array<std::pair<std::string_view, Currency>, 9> TYPED_CODES = {{
    {"CHF", Currency::CHF},
    {"EUR", Currency::EUR},
    {"USD", Currency::USD},
    {"GBP", Currency::GBP},
    {"JPY", Currency::JPY},
    {"CAD", Currency::CAD},
    {"AUD", Currency::AUD},
    {"CNY", Currency::CNY},
    {"INR", Currency::INR},
}};
constexpr std::array<std::string_view, 5> TYPED_SYMBOLS = {"$", "€", "£", "¥", "₹"};

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// A signed 64-bit decimal integer: optional "+" or "-", then ASCII digits only.
std::optional<std::int64_t> parse_i64(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto magnitude = parse_u64(text);
    if (!magnitude) return std::nullopt;
    constexpr std::uint64_t max = static_cast<std::uint64_t>(INT64_MAX);
    // The magnitude may reach INT64_MAX + 1 only when negative; 0 - magnitude wraps in unsigned
    // arithmetic and the cast gives INT64_MIN for "-9223372036854775808". A second sign or an
    // empty magnitude makes parse_u64 fail.
    if (*magnitude > max + (negative ? 1 : 0)) return std::nullopt;
    if (negative) return static_cast<std::int64_t>(0 - *magnitude);
    return static_cast<std::int64_t>(*magnitude);
}

std::optional<std::int64_t> parse_i64_trimmed(std::string_view text) {
    return parse_i64(trim_white_space(text));
}

// Empty fields are kept and there is always one more part than separators: "1//2" gives three
// parts, the middle one empty.
std::vector<std::string_view> split_all(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

TypedInput number_result(double x, NumberFormat format) {
    return {number_input_text(x), format};
}

// A currency marker (code or symbol) as a prefix or suffix of t; the rest is what stands beside
// it. A "-" may stand before a leading marker ("-$1,234.50", as amounts are displayed).
struct MarkerMatch {
    std::string_view rest;
    bool negate = false;
};

// A leading marker is tried before "-" plus marker, and both before a trailing one; the rest is
// trimmed only on the side that touched the marker: "-$1,234.50" gives "1,234.50" with negate set,
// "5 €" gives "5".
std::optional<MarkerMatch> match_marker(std::string_view t, std::string_view marker, bool allow_minus) {
    if (t.starts_with(marker)) return MarkerMatch{trim_start_white_space(t.substr(marker.size())), false};
    if (allow_minus && t.size() > marker.size() && t.front() == '-' && t.substr(1).starts_with(marker))
        return MarkerMatch{trim_start_white_space(t.substr(1 + marker.size())), true};
    if (t.ends_with(marker))
        return MarkerMatch{trim_end_white_space(t.substr(0, t.size() - marker.size())), false};
    return std::nullopt;
}

std::optional<double> read_amount(const MarkerMatch &m) {
    // One sign is enough: "-$-5" is not an amount.
    if (m.negate && !m.rest.empty() &&
        (m.rest.front() == '-' || m.rest.front() == '+' || m.rest.front() == '('))
        return std::nullopt;
    auto x = parse_number_text(m.rest);
    if (x && m.negate) *x = -*x;
    return x;
}

// The year of a typed date. Two digits name a year of 1930 to 2029 (00-29 the 2000s, 30-99 the
// 1900s), as people write them: 1/2/05 is 2005, 12/31/99 is 1999.
std::optional<std::int64_t> typed_year(std::string_view text) {
    // Only exactly two ASCII digits after trimming get a century: "29" is 2029 and "30" is 1930,
    // while "5", "+5" and "0005" stay year 5.
    text = trim_white_space(text);
    auto y = parse_i64(text);
    if (!y || text.size() != 2 || !is_ascii_digit(text[0]) || !is_ascii_digit(text[1])) return y;
    return *y < 30 ? 2000 + *y : 1900 + *y;
}

std::optional<TypedInput> iso_date(std::string_view t) {
    // Splits at the first two "-" only, so a third "-" leaves the day unreadable and a leading "-"
    // leaves the year empty; the year goes through typed_year, so "24-1-5" is 2024-01-05.
    std::size_t first = t.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view rest = t.substr(first + 1);
    std::size_t second = rest.find('-');
    if (second == std::string_view::npos) return std::nullopt;
    auto y = typed_year(t.substr(0, first));
    auto m = parse_i64_trimmed(rest.substr(0, second));
    auto d = parse_i64_trimmed(rest.substr(second + 1));
    if (!y || !m || !d || !valid_ymd(*y, *m, *d)) return std::nullopt;
    return number_result(days_from_civil(*y, *m, *d), NumberFormat::date(DateStyle::Iso));
}

std::optional<TypedInput> slashed_date(std::string_view t) {
    auto parts = split_all(t, '/');
    if (parts.size() != 3) return std::nullopt;
    auto a = parse_i64_trimmed(parts[0]);
    auto b = parse_i64_trimmed(parts[1]);
    auto c = typed_year(parts[2]);
    if (!a || !b || !c) return std::nullopt;
    double serial;
    // Month first is tried before day first, so "1/2/05" is January 2, 2005, and "13/2/05" reads
    // as February 13 only because there is no month 13.
    if (valid_ymd(*c, *a, *b))
        serial = days_from_civil(*c, *a, *b); // month first
    else if (valid_ymd(*c, *b, *a))
        serial = days_from_civil(*c, *b, *a); // day first
    else
        return std::nullopt;
    return number_result(serial, NumberFormat::date(DateStyle::Iso));
}

std::optional<TypedInput> time_of_day(std::string_view t) {
    enum class Marker { None, Am, Pm } marker = Marker::None;
    // Only "AM", "am", "PM" and "pm" are markers; with "Pm" the last field keeps the letters and
    // fails to read.
    if (t.ends_with("PM") || t.ends_with("pm"))
        marker = Marker::Pm;
    else if (t.ends_with("AM") || t.ends_with("am"))
        marker = Marker::Am;
    if (marker != Marker::None) t = trim_white_space(t.substr(0, t.size() - 2));
    auto parts = split_all(t, ':');
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    auto h = parse_i64_trimmed(parts[0]);
    auto m = parse_i64_trimmed(parts[1]);
    auto s = parts.size() == 3 ? parse_i64_trimmed(parts[2]) : std::optional<std::int64_t>(0);
    if (!h || !m || !s || *m < 0 || *m > 59 || *s < 0 || *s > 59) return std::nullopt;
    std::int64_t hour = *h;
    if (marker == Marker::None) {
        if (hour < 0 || hour > 23) return std::nullopt;
    } else {
        // With a marker, 12 AM becomes 0 and 12 PM stays 12, so "3:05 pm" is hour 15 and 54300 /
        // 86400 of a day.
        if (hour < 1 || hour > 12) return std::nullopt;
        if (marker == Marker::Pm && hour != 12) hour += 12;
        if (marker == Marker::Am && hour == 12) hour = 0;
    }
    double seconds = static_cast<double>(hour * 3600 + *m * 60 + *s);
    return number_result(seconds / 86400, NumberFormat::time(TimeClock::H24));
}

// Only a comma with a digit on each side counts: "1,234" yes, "1, 2" no.
bool has_digit_comma_digit(std::string_view t) {
    for (std::size_t i = 1; i + 1 < t.size(); ++i)
        if (t[i] == ',' && is_ascii_digit(t[i - 1]) && is_ascii_digit(t[i + 1])) return true;
    return false;
}

} // namespace

std::optional<double> parse_number_text(std::string_view text) {
    std::string_view t = trim_white_space(text);
    if (t.empty()) return std::nullopt;
    bool negate = false;
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
        t = t.substr(1, t.size() - 2);
        negate = true;
    }
    std::string cleaned;
    cleaned.reserve(t.size());
    std::size_t last_point = t.rfind('.');
    std::size_t last_comma = t.rfind(',');
    // When the last comma follows the last point, the text is read European style. Otherwise every
    // comma is dropped as a group separator, so "1,5" reads 15 and "1,234.5" reads 1234.5.
    if (last_point != std::string_view::npos && last_comma != std::string_view::npos &&
        last_comma > last_point) {
        // "1.234,50": "." groups and the one "," is the decimal mark.
        for (char c : t) {
            if (c == '.') continue;
            if (c == ',') {
                if (cleaned.find('.') != std::string::npos) return std::nullopt;
                cleaned += '.';
            } else {
                cleaned += c;
            }
        }
    } else {
        for (char c : t)
            if (c != ',') cleaned += c;
    }
    // Trimmed again because spaces inside parentheses survive the first trim; words such as "inf"
    // are refused, and a value that overflows to infinity reads as nothing.
    auto x = parse_decimal(trim_white_space(cleaned), false);
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return negate ? -*x : *x;
}

std::string number_input_text(double value) {
    // Both zeros give "0", so negative zero is never stored as "-0".
    if (value == 0) return "0";
    return shortest_plain(value);
}

bool valid_ymd(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    constexpr std::array<std::int64_t, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap years: 2000 is one, 1900 is not; the month is range-checked before it indexes
    // lengths.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= (month == 2 && leap ? 29 : lengths[static_cast<std::size_t>(month - 1)]);
}

Currency currency_for_symbol(std::string_view symbol, Currency document_currency) {
    // The document currency wins when its symbol matches, so "$" in a CAD document is CAD;
    // otherwise the symbol's own reading applies, "¥" being JPY.
    if (currency_symbol(document_currency) == symbol) return document_currency;
    return parse_currency_symbol(symbol).value_or(document_currency);
}

TypedInput parse_typed_input(std::string_view text, Currency document_currency) {
    const std::string_view t = trim_white_space(text);
    // Empty and formula entries keep the untrimmed input; a lone quote is not forced text and
    // falls through to end as the text "'".
    if (t.empty() || t.front() == '=') return {std::string(text), NumberFormat::general()};
    if (t.front() == '\'' && t.size() > 1) return {std::string(t.substr(1)), NumberFormat::text()};

    const std::string upper = ascii_upper(t);
    if (upper == "TRUE" || upper == "FALSE") return {upper, NumberFormat::boolean()};

    if (t.ends_with('%')) {
        // "50%" becomes 0.5; a bare "%" reads nothing and the other readings are tried.
        if (auto x = parse_number_text(t.substr(0, t.size() - 1)))
            return number_result(*x / 100, NumberFormat::percent());
    }

    bool currency_done = false;
    for (const auto &[code, currency] : TYPED_CODES) {
        if (auto m = match_marker(t, code, false)) {
            if (auto x = read_amount(*m)) return number_result(*x, NumberFormat::of_currency(currency));
            currency_done = true; // a code that does not read rules out the symbols too
            break;
        }
    }
    if (!currency_done) {
        for (std::string_view symbol : TYPED_SYMBOLS) {
            if (auto m = match_marker(t, symbol, true)) {
                if (auto x = read_amount(*m))
                    return number_result(
                        *x, NumberFormat::of_currency(currency_for_symbol(symbol, document_currency)));
                // A symbol that matches but does not read ends the symbol search, but dates, times
                // and numbers are still tried.
                break;
            }
        }
    }

    if (auto date = iso_date(t)) return *date;
    if (auto date = slashed_date(t)) return *date;
    if (auto time = time_of_day(t)) return *time;

    // A comma between digits marks a grouped entry, which gets the Number format instead of
    // general.
    if (has_digit_comma_digit(t)) {
        if (auto x = parse_number_text(t)) return number_result(*x, NumberFormat::number());
    }
    if (auto x = parse_number_text(t)) return number_result(*x, NumberFormat::general());
    return {std::string(text), NumberFormat::text()};
}

TypedInput typed_cell_input(std::string_view text, Currency document_currency, const NumberFormat &current) {
    const std::string_view t = trim_white_space(text);
    const bool formula_or_forced = t.empty() || t.front() == '=' || (t.front() == '\'' && t.size() > 1);
    // A cell already formatted as text keeps any input as text, except empty, formula and
    // quote-forced entries, which are parsed as usual.
    if (current.kind == FormatKind::Text && !formula_or_forced)
        return {std::string(text), NumberFormat::text()};
    TypedInput typed = parse_typed_input(text, document_currency);
    // Fallback text identical to the input becomes general, so only a quote-forced entry ("'abc"
    // giving "abc") leaves with the Text format.
    if (typed.format.kind == FormatKind::Text && typed.value_text == text)
        typed.format = NumberFormat::general();
    return typed;
}

} // namespace plenko::model
