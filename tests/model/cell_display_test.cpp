/*
 * Tests the text a cell shows. format_date and format_time render a day serial whose whole part
 * counts days from 1899-12-30 and whose fraction is the time of day. format_cell_display chooses
 * by the value's kind first and then by the NumberFormat. Text, error and empty values come out
 * unchanged, booleans print TRUE or FALSE, and numbers go to the renderer of their format.
 */
#include "src/model/cell_display.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "src/model/date_time_display.hpp"

using namespace plenko::model;

namespace {
constexpr double INF_V = std::numeric_limits<double>::infinity();
constexpr double NAN_V = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Dates use only the floored day: -0.5 falls on 1899-12-29, and 45356.99 is still 5 March. Serial
// 60 is 28 February 1900 and 61 is 1 March. Large serials such as 1e300 saturate to 12851-08-16
// like 4,000,000, and NaN reads as zero. Years before 1 print with a minus sign and three digits,
// as in -017.
TEST(FormatDate, EveryStyle) {
    struct Case {
        double serial;
        DateStyle style;
        const char *want;
    } cases[] = {
        {45356, DateStyle::Iso, "2024-03-05"},    {45356.99, DateStyle::Us, "03/05/2024"},
        {45356, DateStyle::Eu, "05/03/2024"},     {45356, DateStyle::Long, "05 Mar 2024"},
        {0, DateStyle::Iso, "1899-12-30"},        {60.75, DateStyle::Iso, "1900-02-28"},
        {61, DateStyle::Long, "01 Mar 1900"},     {4'000'000, DateStyle::Iso, "12851-08-16"},
        {1e300, DateStyle::Iso, "12851-08-16"},   {-1, DateStyle::Iso, "1899-12-29"},
        {-0.5, DateStyle::Iso, "1899-12-29"},     {-700'000, DateStyle::Iso, "-017-06-18"},
        {-700'000, DateStyle::Us, "06/18/-017"},  {-700'000, DateStyle::Long, "18 Jun -017"},
        {-693'593, DateStyle::Iso, "0001-01-01"}, {-693'594, DateStyle::Iso, "0000-12-31"},
        {-694'000, DateStyle::Eu, "21/11/-001"},  {NAN_V, DateStyle::Iso, "1899-12-30"},
        {-INF_V, DateStyle::Iso, "-8982-05-17"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_date(c.serial, c.style), c.want) << c.serial;
}

// Times are rounded to the nearest minute, so 0.999999 becomes a whole day and shows midnight.
// -0.25 shows 06:00, not 18:00. NaN, infinity and 1e300 all show midnight. The 12-hour clock drops
// the leading zero and calls hour zero 12 AM.
TEST(FormatTime, BothClocks) {
    struct Case {
        double serial;
        const char *h24;
        const char *h12;
    } cases[] = {
        {0.5, "12:00", "12:00 PM"},
        {0, "00:00", "12:00 AM"},
        {0.999999, "00:00", "12:00 AM"}, // rounds to a whole day
        {-0.25, "06:00", "6:00 AM"},
        {45356.75, "18:00", "6:00 PM"},
        {9.5 / 24, "09:30", "9:30 AM"},
        {(5.0 / 60) / 24, "00:05", "12:05 AM"},
        {(23 + 59.0 / 60) / 24, "23:59", "11:59 PM"},
        {59.6 / 86400, "00:01", "12:01 AM"}, // seconds round up to a whole minute
        {NAN_V, "00:00", "12:00 AM"},
        {INF_V, "00:00", "12:00 AM"},
        {1e300, "00:00", "12:00 AM"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(format_time(c.serial, TimeClock::H24), c.h24) << c.serial;
        EXPECT_EQ(format_time(c.serial, TimeClock::H12), c.h12) << c.serial;
    }
}

// The value's kind wins over the format, so a boolean stays TRUE or FALSE even under percent or
// general.
TEST(FormatCellDisplay, ByValueAndKind) {
    const NumberFormat usd = NumberFormat::of_currency(Currency::USD);
    EXPECT_EQ(format_cell_display(DisplayEmpty{}, usd), "");
    EXPECT_EQ(format_cell_display(DisplayText{"abc"}, usd), "abc");
    EXPECT_EQ(format_cell_display(DisplayError{"#DIV/0!"}, NumberFormat::number()), "#DIV/0!");
    EXPECT_EQ(format_cell_display(true, NumberFormat::percent()), "TRUE");
    EXPECT_EQ(format_cell_display(false, NumberFormat::general()), "FALSE");
    EXPECT_EQ(format_cell_display(DisplayValue{1234.5}, usd), "$1,234.50");

    // General and text formats both show a double with up to ten decimals.
    EXPECT_EQ(format_cell_display(1.0 / 3, NumberFormat::general()), "0.3333333333");
    EXPECT_EQ(format_cell_display(1.0 / 3, NumberFormat::text()), "0.3333333333");
    EXPECT_EQ(format_cell_display(1234.567, NumberFormat::number()), "1,234.57");
    EXPECT_EQ(format_cell_display(NAN_V, NumberFormat::number()), "NaN");
    EXPECT_EQ(format_cell_display(INF_V, NumberFormat::number()), "inf");
    EXPECT_EQ(format_cell_display(0.12345, NumberFormat::percent()), "12.35%");
    // Date and time formats read the same serial: 45356.5 is 5 March 2024 at noon.
    EXPECT_EQ(format_cell_display(45356.5, NumberFormat::date(DateStyle::Long)), "05 Mar 2024");
    EXPECT_EQ(format_cell_display(45356.5, NumberFormat::time(TimeClock::H12)), "12:00 PM");
    // The boolean format tests for nonzero: both zeros give FALSE, while -3 and NaN give TRUE.
    EXPECT_EQ(format_cell_display(0.0, NumberFormat::boolean()), "FALSE");
    EXPECT_EQ(format_cell_display(-0.0, NumberFormat::boolean()), "FALSE");
    EXPECT_EQ(format_cell_display(-3.0, NumberFormat::boolean()), "TRUE");
    EXPECT_EQ(format_cell_display(NAN_V, NumberFormat::boolean()), "TRUE");
}
