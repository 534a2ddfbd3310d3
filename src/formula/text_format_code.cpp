#include "src/formula/text_format_code.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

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

std::string date_time_code(double x, std::u32string_view lc) {
    model::CivilDate date = model::serial_to_civil(x);
    TimeOfDay tod = time_of_day(x);
    bool twelve_hour = lc.find(U"am/pm") != std::u32string_view::npos;
    int hour = tod.hour;
    if (twelve_hour) hour = hour % 12 == 0 ? 12 : hour % 12;

    std::string out;
    bool minutes_follow = false;
    std::size_t i = 0;
    auto take = [&](std::u32string_view token) {
        if (!continues_with(lc, i, token)) return false;
        i += token.size();
        return true;
    };
    while (i < lc.size()) {
        if (take(U"am/pm")) {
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

// A computed code can ask for any number of decimals; beyond this the rendering stops growing.
constexpr std::size_t kMaxDecimals = 65535;
// Every finite double's exact decimal expansion ends within this many fraction digits.
constexpr int kExactDigits = 1100;

// Fixed notation with exactly `decimals` digits, correctly rounded (ties to even on the exact
// binary value); digits past the exact expansion are zeros.
std::string fixed_exact(double x, std::size_t decimals) {
    if (decimals <= 400) return model::fixed_decimals(x, static_cast<int>(decimals));
    if (!std::isfinite(x)) return model::fixed_decimals(x, 0);
    std::string buf(kExactDigits + 400, '\0');
    auto [ptr, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, kExactDigits);
    buf.resize(ec == std::errc() ? static_cast<std::size_t>(ptr - buf.data()) : 0);
    buf.append(decimals - kExactDigits, '0');
    return buf;
}

std::string number_code(double x, std::string_view code) {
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

} // namespace

std::string text_format_code(double x, std::string_view code) {
    std::u32string lc = to_chars(lower_full(code));
    bool date_code =
        lc.find_first_of(U"ydh") != std::u32string::npos || lc.find(U"mmm") != std::u32string::npos;
    return date_code ? date_time_code(x, lc) : number_code(x, code);
}

} // namespace plenko::formula
