/*
 * Formats date serials as text. format_date goes through serial_to_civil and arranges zero-padded
 * year, month and day fields for each DateStyle. format_time takes only the serial's fraction,
 * converts it to whole seconds of the day and shows hours and minutes on a 24- or 12-hour clock.
 */
#include "src/model/date_time_display.hpp"

#include <array>
#include <cmath>
#include <cstdint>

#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"

namespace plenko::model {

namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Zero-padded to `width` characters; a minus sign takes one of them.
std::string padded(std::int64_t value, std::size_t width) {
    // padded(-17, 4) has digits "17" and sign "-", so 3 characters are used, one '0' is added, and
    // the result is "-017".
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    std::size_t used = out.size() + digits.size();
    if (used < width) out.append(width - used, '0');
    return out + digits;
}

} // namespace

std::string_view month_abbreviation(int month) {
    // A month outside 1 to 12 gives an empty view instead of reading past the table.
    if (month < 1 || month > 12) return "";
    return MONTHS[static_cast<std::size_t>(month - 1)];
}

std::string format_date(double serial, DateStyle style) {
    CivilDate d = serial_to_civil(serial);
    switch (style) {
    case DateStyle::Iso:
        return padded(d.year, 4) + "-" + padded(d.month, 2) + "-" + padded(d.day, 2);
    case DateStyle::Us:
        return padded(d.month, 2) + "/" + padded(d.day, 2) + "/" + padded(d.year, 4);
    case DateStyle::Eu:
        return padded(d.day, 2) + "/" + padded(d.month, 2) + "/" + padded(d.year, 4);
    case DateStyle::Long:
        return padded(d.day, 2) + " " + std::string(month_abbreviation(d.month)) + " " + padded(d.year, 4);
    }
    // Reached only for a style outside the listed enumerators.
    return {};
}

std::string format_time(double serial, TimeClock clock) {
    // The absolute value makes -0.25 show the same time as 0.25, 06:00.
    double fraction = std::fabs(serial - std::trunc(serial));
    // std::round rounds halves away from zero; NaN (also from an infinity) becomes 0.
    std::int64_t seconds = saturating_cast<std::int64_t>(std::round(fraction * 86400));
    // A fraction that rounds to 86400 seconds gives hour 24 % 24 = 0. Leftover seconds are
    // dropped, not carried into the minutes.
    std::int64_t hour = (seconds / 3600) % 24;
    std::int64_t minute = (seconds % 3600) / 60;
    if (clock == TimeClock::H24) return padded(hour, 2) + ":" + padded(minute, 2);
    // Hour 0 shows as 12 AM, hour 12 as 12 PM and hour 13 as 1 PM.
    std::int64_t h12 = hour % 12 == 0 ? 12 : hour % 12;
    return std::to_string(h12) + ":" + padded(minute, 2) + (hour < 12 ? " AM" : " PM");
}

} // namespace plenko::model
