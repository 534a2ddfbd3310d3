#pragma once
// Date serials and the civil (proleptic Gregorian) calendar. A serial counts days from
// 1899-12-30 (serial 0); 25569 is 1970-01-01 and the fractional part is the time of day. There is
// no 29 February 1900: serial 60 is 1900-02-28 and 61 is 1900-03-01.
//
// Every float-to-integer step treats NaN as 0 and saturates, so any double is accepted.

#include <cstdint>

namespace plenko::model {

inline constexpr std::int64_t SERIAL_OF_UNIX_EPOCH = 25569; // 1970-01-01
// Serials and day counts are clamped to this range before a calendar date is computed, so the
// years stay within about ±11,000.
inline constexpr std::int64_t CALENDAR_DAY_LIMIT = 4'000'000;

struct CivilDate {
    std::int32_t year = 1970;
    std::int32_t month = 1; // 1 to 12
    std::int32_t day = 1;   // 1 to 31
    friend constexpr bool operator==(const CivilDate &, const CivilDate &) = default;
};

// The serial of a civil date. The day may be any number and runs into the neighbouring months
// ((2024, 2, 31) is 2024-03-02, day 0 the last of the month before); a month outside 1 to 12
// runs into the neighbouring years the same way. The year is clamped to ±10,000,000 and the
// result saturates to the signed 32-bit range.
double days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The civil date of a count of days since 1970-01-01, clamped to ±CALENDAR_DAY_LIMIT.
CivilDate civil_from_days(std::int64_t days);

// The whole-day part of a serial: floored, NaN as 0, clamped to ±CALENDAR_DAY_LIMIT.
std::int64_t serial_day(double serial);

// The civil date of the day a serial falls on (the time of day is ignored).
CivilDate serial_to_civil(double serial);

// Day of the week of a serial: 1 Sunday ... 7 Saturday.
int weekday_of_serial(double serial);

} // namespace plenko::model
