/*
 * Tests the proleptic Gregorian conversions between day numbers and CivilDate, using std::chrono's
 * calendar as the independent reference. civil_from_days counts days from 1970-01-01.
 * days_from_civil, serial_to_civil and weekday_of_serial use serials, where 0 is 1899-12-30 and
 * 1970-01-01 is SERIAL_OF_UNIX_EPOCH, or 25569. The tests pin clamping at CALENDAR_DAY_LIMIT,
 * flooring of fractional serials, day and month fields overflowing into neighbouring months and
 * years, and saturation of extreme 64-bit inputs.
 */
#include "src/model/civil_calendar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

using namespace plenko::model;
namespace chr = std::chrono;

namespace {

// Converts chrono's unsigned month and day to the signed ints CivilDate holds, so results compare
// with ==.
CivilDate from_chrono(chr::year_month_day ymd) {
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

} // namespace

// std::chrono's proleptic Gregorian calendar is the independent reference: every day in the
// whole clamped range, both directions.
TEST(CivilCalendar, AgreesWithChronoOverTheWholeRange) {
    // Every day from -CALENDAR_DAY_LIMIT to CALENDAR_DAY_LIMIT is checked in both directions. FAIL
    // returns at the first mismatch, so one fault does not flood the log with millions of lines.
    for (std::int64_t days = -CALENDAR_DAY_LIMIT; days <= CALENDAR_DAY_LIMIT; ++days) {
        chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
        CivilDate want = from_chrono(ymd);
        CivilDate got = civil_from_days(days);
        if (got != want) {
            FAIL() << "civil_from_days(" << days << ") = " << got.year << '-' << got.month << '-' << got.day
                   << ", chrono " << want.year << '-' << want.month << '-' << want.day;
        }
        double serial = days_from_civil(want.year, want.month, want.day);
        // Whole days are exact in a double, so an exact comparison is right here.
        if (serial != static_cast<double>(days + SERIAL_OF_UNIX_EPOCH)) {
            FAIL() << "days_from_civil(" << want.year << ',' << want.month << ',' << want.day
                   << ") = " << serial;
        }
    }
}

TEST(CivilCalendar, WeekdayAgreesWithChrono) {
    // Every 997th serial is sampled. The added fractions 0.75 and 0.999 show that the weekday and
    // the date come from the floored day, not a rounded one. Weekdays run from 1 for Sunday to 7
    // for Saturday, because c_encoding gives 0 for Sunday.
    for (std::int64_t serial = -CALENDAR_DAY_LIMIT; serial <= CALENDAR_DAY_LIMIT; serial += 997) {
        chr::weekday wd{chr::sys_days{chr::days{serial - SERIAL_OF_UNIX_EPOCH}}};
        ASSERT_EQ(weekday_of_serial(static_cast<double>(serial) + 0.75),
                  static_cast<int>(wd.c_encoding()) + 1)
            << serial;
        // The day count is clamped once more after the epoch shift.
        auto days = std::clamp(serial - SERIAL_OF_UNIX_EPOCH, -CALENDAR_DAY_LIMIT, CALENDAR_DAY_LIMIT);
        ASSERT_EQ(serial_to_civil(static_cast<double>(serial) + 0.999),
                  from_chrono(chr::year_month_day{chr::sys_days{chr::days{days}}}));
    }
}

// Out-of-range day numbers run into the neighbouring months, as chrono's sys_days arithmetic
// does, for years beyond the display range too.
TEST(CivilCalendar, DayAndMonthOverflowMatchChrono) {
    // Each day offset is added to the first of the month through sys_days. So day 0 is the last
    // day of the previous month, and day 61 lands about two months on, for years well beyond the
    // display range.
    for (int year : {-32000, -9999, -400, -1, 0, 1, 1900, 2000, 2024, 9999, 32000}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {-400, -31, 0, 1, 28, 29, 30, 31, 32, 61, 1000}) {
                chr::sys_days base{chr::year{year} / chr::month{static_cast<unsigned>(month)} / chr::day{1}};
                auto want = (base + chr::days{day - 1}).time_since_epoch().count() + SERIAL_OF_UNIX_EPOCH;
                ASSERT_EQ(days_from_civil(year, month, day), static_cast<double>(want))
                    << year << '-' << month << '-' << day;
            }
        }
    }
    // A month outside 1 to 12 runs into the neighbouring years.
    EXPECT_EQ(days_from_civil(2024, 13, 1), days_from_civil(2025, 1, 1));
    EXPECT_EQ(days_from_civil(2024, 0, 1), days_from_civil(2023, 12, 1));
    // Month -23 is 24 months before month 1, so January 2024 becomes January 2022.
    EXPECT_EQ(days_from_civil(2024, -23, 5), days_from_civil(2022, 1, 5));
}

TEST(CivilCalendar, KnownSerials) {
    // Day zero is 1899-12-30, so 1970-01-01 is 25569 and 2024-03-05 is 45356.
    EXPECT_EQ(days_from_civil(1899, 12, 30), 0);
    EXPECT_EQ(days_from_civil(1970, 1, 1), 25569);
    EXPECT_EQ(days_from_civil(1900, 2, 28), 60);
    EXPECT_EQ(days_from_civil(1900, 3, 1), 61); // no 29 February 1900
    EXPECT_EQ(days_from_civil(2024, 3, 5), 45356);
    EXPECT_EQ(days_from_civil(2024, 2, 31), days_from_civil(2024, 3, 2));
    EXPECT_EQ(serial_to_civil(60.75), (CivilDate{1900, 2, 28}));
    EXPECT_EQ(serial_to_civil(-1), (CivilDate{1899, 12, 29}));
    EXPECT_EQ(serial_to_civil(-0.25), (CivilDate{1899, 12, 29})); // floored, not truncated
    EXPECT_EQ(serial_to_civil(4'000'000), (CivilDate{12851, 8, 16}));
    EXPECT_EQ(serial_to_civil(-700'000), (CivilDate{-17, 6, 18}));
    EXPECT_EQ(weekday_of_serial(45356), 3); // Tuesday
    EXPECT_EQ(weekday_of_serial(25569), 5); // Thursday
}

// NaN reads as serial 0, and infinity or 1e300 saturate to ±4,000,000. days_from_civil clamps its
// 64-bit fields, and the extreme fields tested give exactly the int32 bounds 2147483647 or
// -2147483648. Years of ten and twenty million clamp to the same day.
TEST(CivilCalendar, SaturatesAndTreatsNanAsZero) {
    constexpr double INF_V = std::numeric_limits<double>::infinity();
    constexpr double NAN_V = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(serial_to_civil(NAN_V), serial_to_civil(0));
    EXPECT_EQ(weekday_of_serial(NAN_V), weekday_of_serial(0));
    EXPECT_EQ(serial_to_civil(INF_V), serial_to_civil(4'000'000));
    EXPECT_EQ(serial_to_civil(1e300), serial_to_civil(4'000'000));
    EXPECT_EQ(serial_to_civil(-INF_V), serial_to_civil(-4'000'000));
    EXPECT_EQ(weekday_of_serial(-INF_V), weekday_of_serial(-4'000'000));
    EXPECT_EQ(civil_from_days(std::numeric_limits<std::int64_t>::min()),
              civil_from_days(-CALENDAR_DAY_LIMIT));
    constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
    constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(days_from_civil(i64max, 1, 1), 2147483647.0);
    EXPECT_EQ(days_from_civil(i64min, 1, 1), -2147483648.0);
    EXPECT_EQ(days_from_civil(2024, 1, i64max), 2147483647.0);
    EXPECT_EQ(days_from_civil(2024, i64min, 1), -2147483648.0);
    EXPECT_EQ(days_from_civil(10'000'000, 1, 1), days_from_civil(20'000'000, 1, 1)); // year clamped
    // Ten million years of 365.2425 days still fit in 32 bits.
    EXPECT_EQ(days_from_civil(5'000'000, 3, 1) - days_from_civil(4'999'600, 3, 1), 146097.0);
    EXPECT_EQ(days_from_civil(-5'000'000, 3, 1) - days_from_civil(-5'000'400, 3, 1), 146097.0);
}
