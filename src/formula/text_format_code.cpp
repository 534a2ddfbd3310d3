#include "src/formula/text_format_code.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "src/formula/number_format_code.hpp"
#include "src/formula/time_of_day.hpp"
#include "src/formula/unicode_text.hpp"
#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"
#include "src/model/number_display.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

constexpr std::array<const char *, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};

constexpr std::array<const char *, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};

// At least `width` digits with leading zeros; a minus sign counts toward the width.
std::string padded(std::int64_t v, int width) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::size_t room = static_cast<std::size_t>(width - (v < 0 ? 1 : 0));
    std::string out;
    if (v < 0) out.push_back('-');
    if (digits.size() < room) out.append(room - digits.size(), '0');
    out += digits;
    return out;
}

bool continues_with(std::u32string_view s, std::size_t i, std::u32string_view token) {
    return s.substr(i, token.size()) == token;
}

// The code's sections, split at each ";" that is neither escaped nor quoted.
std::vector<std::string_view> sections_of(std::string_view code) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == '"') {
            quoted = !quoted;
        } else if (code[i] == '\\' && !quoted) {
            ++i;
        } else if (code[i] == ';' && !quoted) {
            sections.push_back(code.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(code.substr(start));
    return sections;
}

// The lower-cased section without its escaped characters and quoted text: what decides whether
// it is a date code ("0 \d\a\y\s" is a number code).
std::u32string code_letters(std::u32string_view lc) {
    std::u32string out;
    bool quoted = false;
    for (std::size_t i = 0; i < lc.size(); ++i) {
        if (lc[i] == U'"')
            quoted = !quoted;
        else if (lc[i] == U'\\' && !quoted)
            ++i;
        else if (!quoted)
            out.push_back(lc[i]);
    }
    return out;
}

// The width of an elapsed-time token at i ("[h]", "[hh]", "[mm]", "[ss]"...), 0 when there is none.
std::size_t elapsed_width(std::u32string_view lc, std::size_t i) {
    if (i + 2 >= lc.size() || lc[i] != U'[') return 0;
    const char32_t unit = lc[i + 1];
    if (unit != U'h' && unit != U'm' && unit != U's') return 0;
    std::size_t n = 1;
    while (i + 1 + n < lc.size() && lc[i + 1 + n] == unit)
        ++n;
    return i + 1 + n < lc.size() && lc[i + 1 + n] == U']' ? n : 0;
}

bool has_elapsed_token(std::u32string_view letters) {
    for (std::size_t i = letters.find(U'['); i != std::u32string_view::npos; i = letters.find(U'[', i + 1))
        if (elapsed_width(letters, i) > 0) return true;
    return false;
}

bool is_date_code(std::u32string_view lc) {
    std::u32string letters = code_letters(lc);
    return letters.find_first_of(U"ydh") != std::u32string::npos ||
           letters.find(U"mmm") != std::u32string::npos || has_elapsed_token(letters);
}

// Decimals of the seconds: the zeros after "ss." or "s]." (at most 3), 0 when there are none.
int second_decimals(std::u32string_view letters) {
    for (std::size_t i = 0; i + 2 < letters.size(); ++i) {
        const bool seconds =
            (letters[i] == U's' && letters[i + 1] == U's') || (letters[i] == U's' && letters[i + 1] == U']');
        if (!seconds || letters[i + 2] != U'.') continue;
        int n = 0;
        while (n < 3 && i + 3 + static_cast<std::size_t>(n) < letters.size() &&
               letters[i + 3 + static_cast<std::size_t>(n)] == U'0')
            ++n;
        if (n > 0) return n;
    }
    return 0;
}

// Decimal digits of a count, at least `width` of them with leading zeros.
std::string padded_count(unsigned __int128 v, int width) {
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    if (digits.size() < static_cast<std::size_t>(width))
        digits.append(static_cast<std::size_t>(width) - digits.size(), '0');
    return {digits.rbegin(), digits.rend()};
}

// A serial rounded, as a whole, to the smallest unit a code shows (a second, or the shown
// fraction of one), halves away from zero: 23:59:59.6 shown to the second is the next day's
// 00:00:00, never the day before's. A negative serial keeps the magnitude of its fraction as its
// time of day (-0.25 is 06:00 on 1899-12-29).
struct RoundedSerial {
    double day = 0;                        // the serial's day, floored, after rounding
    std::int64_t ticks_of_day = 0;         // units since midnight
    std::optional<unsigned __int128> span; // |serial| in units, whole days included; none when too large
};

RoundedSerial round_serial(double x, std::int64_t per_day) {
    RoundedSerial r;
    const double a = std::isnan(x) ? 0.0 : std::fabs(x);
    double whole = std::floor(a);
    const double frac = std::isfinite(a) ? a - whole : 0.0;
    r.ticks_of_day = static_cast<std::int64_t>(std::round(frac * static_cast<double>(per_day)));
    if (r.ticks_of_day >= per_day) {
        whole += 1;
        r.ticks_of_day -= per_day;
    }
    r.day = !(x < 0) ? whole : r.ticks_of_day == 0 ? -whole : -whole - 1;
    // 2^100 days in units of a thousandth of a second stay below 2^128.
    if (!std::isnan(x) && whole < std::ldexp(1.0, 100))
        r.span = static_cast<unsigned __int128>(whole) * static_cast<unsigned __int128>(per_day) +
                 static_cast<unsigned __int128>(r.ticks_of_day);
    return r;
}

// `lc` is the section lower-cased and `as_written` the same section as given (or `lc` again when
// lower-casing changed its length): escaped and quoted characters come out as written. None when
// an elapsed-time count is too large to be counted (beyond 2^100 days).
std::optional<std::string> date_time_code(double x, std::u32string_view lc, std::u32string_view as_written,
                                          bool signed_x) {
    const std::u32string letters = code_letters(lc);
    bool twelve_hour = letters.find(U"am/pm") != std::u32string::npos;
    const bool elapsed = has_elapsed_token(letters);
    // The serial in units of the shown second fraction; with an elapsed-time token the whole span
    // counts (TEXT(1.75, "[h]:mm") is "42:00").
    const int fraction_digits = second_decimals(letters);
    std::int64_t per_second = 1;
    for (int k = 0; k < fraction_digits; ++k)
        per_second *= 10;
    const RoundedSerial rounded = round_serial(x, 86400 * per_second);
    if (elapsed && !rounded.span) return std::nullopt;
    const unsigned __int128 units =
        elapsed ? *rounded.span : static_cast<unsigned __int128>(rounded.ticks_of_day);
    const unsigned __int128 seconds_total = units / static_cast<unsigned __int128>(per_second);
    const auto fraction = static_cast<std::int64_t>(units % static_cast<unsigned __int128>(per_second));
    const std::int64_t second_of_day = rounded.ticks_of_day / per_second;
    TimeOfDay tod{static_cast<int>(second_of_day / 3600), static_cast<int>((second_of_day % 3600) / 60),
                  static_cast<int>(second_of_day % 60)};
    model::CivilDate date = model::serial_to_civil(rounded.day);
    int hour = tod.hour;
    if (twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;
    const std::string_view day_name =
        kDayNames[static_cast<std::size_t>(model::weekday_of_serial(rounded.day) - 1)];

    std::string out;
    if (elapsed && x < 0 && signed_x && units != 0) out += '-';
    bool minutes_follow = false;
    std::size_t i = 0;
    auto take = [&](std::u32string_view token) {
        if (!continues_with(lc, i, token)) return false;
        i += token.size();
        return true;
    };
    // After the seconds: their fraction in place of a "." and its zeros.
    auto second_fraction = [&] {
        if (fraction_digits == 0 || i >= lc.size() || lc[i] != U'.') return;
        std::size_t zeros = 0;
        while (zeros < static_cast<std::size_t>(fraction_digits) && i + 1 + zeros < lc.size() &&
               lc[i + 1 + zeros] == U'0')
            ++zeros;
        if (zeros == 0) return;
        std::string digits = padded(fraction, fraction_digits);
        out += '.';
        out += digits.substr(0, zeros);
        i += 1 + zeros;
    };
    while (i < lc.size()) {
        if (std::size_t width = elapsed_width(lc, i); width > 0) {
            const char32_t unit = lc[i + 1];
            const unsigned __int128 count = unit == U'h'   ? seconds_total / 3600
                                            : unit == U'm' ? seconds_total / 60
                                                           : seconds_total;
            out += padded_count(count, static_cast<int>(width));
            i += width + 2;
            minutes_follow = unit == U'h';
            if (unit == U's') second_fraction();
        } else if (lc[i] == U'\\' && i + 1 < lc.size()) {
            model::append_utf8(out, as_written[i + 1]);
            i += 2;
        } else if (lc[i] == U'"') {
            for (++i; i < lc.size() && lc[i] != U'"'; ++i)
                model::append_utf8(out, as_written[i]);
            ++i;
        } else if (take(U"am/pm")) {
            out += tod.hour < 12 ? "AM" : "PM";
        } else if (take(U"yyyy")) {
            out += padded(date.year, 4), minutes_follow = false;
        } else if (take(U"yy")) {
            out += padded(((date.year % 100) + 100) % 100, 2), minutes_follow = false;
        } else if (take(U"mmmm")) {
            out += kMonthNames[static_cast<std::size_t>(date.month - 1)];
        } else if (take(U"mmm")) {
            out += std::string_view(kMonthNames[static_cast<std::size_t>(date.month - 1)]).substr(0, 3);
        } else if (take(U"hh")) {
            out += padded(hour, 2), minutes_follow = true;
        } else if (take(U"h")) {
            out += std::to_string(hour), minutes_follow = true;
        } else if (take(U"ss")) {
            out += padded(tod.second, 2);
            second_fraction();
        } else if (take(U"dddd")) {
            out += day_name, minutes_follow = false;
        } else if (take(U"ddd")) {
            out += day_name.substr(0, 3), minutes_follow = false;
        } else if (take(U"dd")) {
            out += padded(date.day, 2), minutes_follow = false;
        } else if (take(U"d")) {
            out += std::to_string(date.day), minutes_follow = false;
        } else if (take(U"mm")) {
            out += padded(minutes_follow ? tod.minute : date.month, 2), minutes_follow = false;
        } else if (take(U"m")) {
            out += std::to_string(minutes_follow ? tod.minute : date.month), minutes_follow = false;
        } else {
            char32_t c = lc[i++];
            model::append_utf8(out, c);
            if (c == ':') minutes_follow = true;
        }
    }
    return out;
}

// A one-section code without any digit placeholder: the number with the decimals, grouping,
// percent and leading "$" the code names, nothing else of it shown (TEXT(3, "mm") is "3").
std::string plain_number_code(double x, std::string_view code) {
    bool percent = code.find('%') != std::string_view::npos;
    if (percent) x *= 100.0;
    std::size_t decimals = 0;
    if (auto dot = code.find('.'); dot != std::string_view::npos) {
        std::string_view frac = code.substr(dot + 1);
        frac = frac.substr(0, frac.find('.'));
        for (char c : frac)
            if (c == '0' || c == '#') ++decimals;
    }
    decimals = std::min(decimals, kMaxDecimals);
    std::string_view lead = model::trim_start_white_space(code);
    std::string out;
    if (!lead.empty() && lead.front() == '$') out.push_back('$');
    out += code.find(',') != std::string_view::npos ? model::format_number(x, static_cast<int>(decimals))
                                                    : fixed_exact(x, decimals);
    if (percent) out.push_back('%');
    return out;
}

std::optional<std::string> section_text(double x, std::string_view section, bool signed_x,
                                        bool only_section) {
    std::u32string lc = to_chars(lower_full(section));
    if (is_date_code(lc)) {
        std::u32string as_written = to_chars(section);
        return date_time_code(x, lc, as_written.size() == lc.size() ? as_written : lc, signed_x);
    }
    if (auto shown = number_section(x, section, signed_x)) return *shown;
    return only_section ? plain_number_code(x, section) : section_literals(section);
}

} // namespace

std::optional<std::string> text_format_code(double x, std::string_view code) {
    std::vector<std::string_view> sections = sections_of(code);
    // Two sections: the first for zero and positive numbers, the second for negative ones; three:
    // positive, negative, zero. A section of its own for negative numbers shows no minus.
    if (sections.size() == 1) return section_text(x, code, true, true);
    if (x < 0) return section_text(-x, sections[1], false, false);
    if (x == 0 && sections.size() >= 3) return section_text(x, sections[2], false, false);
    return section_text(x, sections[0], false, false);
}

} // namespace plenko::formula
