/*
 * Converts between date serials, day counts since 1970-01-01 and civil dates with integer
 * arithmetic over 400-year eras of 146097 days, counting each year from 1 March so a leap day
 * falls at its end. days_from_civil yields a serial directly. The other conversions floor and
 * clamp a serial through serial_day and subtract SERIAL_OF_UNIX_EPOCH before civil_from_days or
 * the weekday step.
 */
#include "src/model/civil_calendar.hpp"

#include <algorithm>
#include <cmath>

#include "src/model/number.hpp"

namespace plenko::model {

namespace {

// Floor division for a positive divisor.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so one is subtracted for a negative remainder:
    // floor_div(-1, 12) is 0 - 1 = -1, which turns month 0 (m0 = -1) into December of the year
    // before.
    return a / b - ((a % b != 0) && (a < 0) ? 1 : 0);
}

} // namespace

double days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Day and month counts this far out saturate the result whatever the year, so clamping them
    // changes nothing but keeps the arithmetic inside 64 bits.
    constexpr std::int64_t count_limit = std::int64_t{1} << 40;
    std::int64_t d = std::clamp(day, -count_limit, count_limit);
    std::int64_t m0 = std::clamp(month, -count_limit, count_limit) - 1;
    std::int64_t y = std::clamp(std::clamp(year, -count_limit, count_limit) + floor_div(m0, 12),
                                std::int64_t{-10'000'000}, std::int64_t{10'000'000});
    // Month 14 gives m0 = 13, the year gains floor_div(13, 12) = 1, and m = 13 - 12 + 1 = 2.
    std::int64_t m = m0 - 12 * floor_div(m0, 12) + 1;
    // The year runs from 1 March, so January and February belong to the year before.
    if (m <= 2) y -= 1;
    std::int64_t era = floor_div(y, 400);
    std::int64_t yoe = y - 400 * era;
    std::int64_t mp = m >= 3 ? m - 3 : m + 9;
    std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    std::int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
    // 693899 is 719468 less 25569. Tracing 1970-01-01 gives era 4 and doe 135080, and 584388 +
    // 135080 - 693899 = 25569.
    std::int64_t serial = 146097 * era + doe - 693899;
    serial = std::clamp<std::int64_t>(serial, INT32_MIN, INT32_MAX);
    return static_cast<double>(serial);
}

CivilDate civil_from_days(std::int64_t days) {
    // Adding 719468 moves the origin from 1970-01-01 to 0000-03-01, the first day of an era.
    std::int64_t z = std::clamp(days, -CALENDAR_DAY_LIMIT, CALENDAR_DAY_LIMIT) + 719468;
    std::int64_t era = floor_div(z, 146097);
    std::int64_t doe = z - era * 146097;                                      // 0 to 146096
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365; // 0 to 399
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // 0 to 365, from 1 March
    std::int64_t mp = (5 * doy + 2) / 153;                                    // 0 to 11, March first
    std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February fall in the March-first year that began the calendar year before, hence
    // the +1.
    std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<std::int32_t>(year), static_cast<std::int32_t>(month),
            static_cast<std::int32_t>(day)};
}

std::int64_t serial_day(double serial) {
    double floored = std::floor(serial);
    // Flooring first puts a negative fraction on the day before: -0.5 is day -1, not 0.
    return std::clamp(saturating_cast<std::int64_t>(floored), -CALENDAR_DAY_LIMIT, CALENDAR_DAY_LIMIT);
}

CivilDate serial_to_civil(double serial) {
    return civil_from_days(serial_day(serial) - SERIAL_OF_UNIX_EPOCH);
}

int weekday_of_serial(double serial) {
    std::int64_t days = serial_day(serial) - SERIAL_OF_UNIX_EPOCH;
    // Day 0, 1970-01-01, was a Thursday, number 5 in 1 Sunday ... 7 Saturday, so it maps to 4 + 1.
    std::int64_t w = (days + 4) % 7;
    // % keeps the sign of a negative count. Days -5 gives -1, which becomes 6 and returns 7,
    // Saturday 1969-12-27.
    if (w < 0) w += 7;
    return static_cast<int>(w) + 1;
}

} // namespace plenko::model
