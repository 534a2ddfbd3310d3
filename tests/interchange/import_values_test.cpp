/*
 * Checks the import helpers that turn ISO 8601 date-times and durations into day-count numbers,
 * and that map spreadsheet number-format codes and built-in format ids to the model's
 * NumberFormat. Each case pairs an input with the value expected back. An empty optional stands
 * for a refused input, or for a format code that stays a plain number.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "src/interchange/iso_dates.hpp"
#include "src/interchange/xlsx_formats.hpp"
#include "src/model/civil_calendar.hpp"

namespace plenko::interchange {
namespace {

using model::NumberFormat;

TEST(ImportValues, IsoDatesAndDurations) {
    // Dates count days from 1899-12-30, which gives 0. 1900-03-01 gives 61: 2 days reach
    // 1900-01-01, January adds 31 and February adds 28, since 1900 has no leap day.
    EXPECT_EQ(parse_iso_date_time("2024-01-15"), 45306.0);
    EXPECT_EQ(parse_iso_date_time("1899-12-30"), 0.0);
    EXPECT_EQ(parse_iso_date_time("1900-03-01"), 61.0);
    // The time of day is the fraction of 24 hours, and any offset is dropped. 06:00Z gives .25,
    // and 18:00 at +02:00 gives 18/24 = .75, the clock time as written.
    EXPECT_EQ(parse_iso_date_time("2024-01-15T12:00:00"), 45306.5);
    EXPECT_EQ(parse_iso_date_time("2024-01-15T06:00:00Z"), 45306.25);
    EXPECT_EQ(parse_iso_date_time("2024-01-15T18:00:00.000+02:00"), 45306.75);
    // Refused inputs: an empty string, impossible days (February 30, February 29 outside a leap
    // year), month 13, a two-digit year, single-digit fields, and a dangling or unknown character
    // after the date.
    for (auto bad :
         {"", "2024-02-30", "2023-02-29", "2024-13-01", "24-01-15", "2024-01-15T", "2024-01-15X", "2024-1-5"})
        EXPECT_FALSE(parse_iso_date_time(bad)) << bad;
    // A real leap day must agree with the model's own civil-calendar count.
    EXPECT_EQ(parse_iso_date_time("2024-02-29"), model::days_from_civil(2024, 2, 29));

    // Durations are also fractions of a day. 9 h 30 min is 570/1440. 43.2 s is 43.2/86400 =
    // 0.0005, which is not exact in binary, so it is compared with a tolerance.
    EXPECT_EQ(parse_iso_duration("PT12H"), 0.5);
    EXPECT_EQ(parse_iso_duration("PT09H30M00S"), (9 * 60 + 30) / 1440.0);
    EXPECT_EQ(parse_iso_duration("P1DT12H"), 1.5);
    EXPECT_EQ(parse_iso_duration("-PT6H"), -0.25);
    EXPECT_DOUBLE_EQ(*parse_iso_duration("PT0H0M43.2S"), 0.0005);
    // Refused durations: years and months, a day count after T, a T without the P, a number
    // without a unit, and designators with nothing after them.
    for (auto bad : {"", "P", "PT", "P1Y", "PT1D", "T1H", "PT1H2", "P1M"})
        EXPECT_FALSE(parse_iso_duration(bad)) << bad;
}

TEST(ImportValues, ExcelFormatCodes) {
    struct Case {
        std::string_view code;
        std::optional<NumberFormat> want;
    };
    using model::Currency;
    // Plain, scientific and colour-only codes give no format, and thousands separators make a
    // number format. A locale prefix leaves the result alone, so a spelled-out date still gives
    // the ISO style. An AM/PM marker chooses the 12-hour clock. The two cases that share the same
    // leading bytes are told apart only by their decimals: no decimals gives one currency, two
    // decimals gives the other.
    const Case cases[] = {
        {"General", std::nullopt},
        {"0.00", std::nullopt},
        {"0.00E+00", std::nullopt},
        {"@", NumberFormat::text()},
        {"yyyy-mm-dd", NumberFormat::date(model::DateStyle::Iso)},
        {"yyyy\\-mm\\-dd", NumberFormat::date(model::DateStyle::Iso)},
        {"[$-409]mmmm d, yyyy;@", NumberFormat::date(model::DateStyle::Iso)},
        {"hh:mm", NumberFormat::time(model::TimeClock::H24)},
        {"h:mm AM/PM", NumberFormat::time(model::TimeClock::H12)},
        {"[h]:mm:ss", NumberFormat::time(model::TimeClock::H24)},
        {"mm:ss", NumberFormat::time(model::TimeClock::H24)},
        {"0.00%", NumberFormat::percent()},
        {"#,##0.00", NumberFormat::number()},
        {"#,##0.00;[Red]-#,##0.00", NumberFormat::number()},
        {"\"Day\" 0", std::nullopt}, // quoted letters are not date parts
        {"$#,##0.00", NumberFormat::of_currency(Currency::USD)},
        {"#,##0.00 \xE2\x82\xAC", NumberFormat::of_currency(Currency::EUR)},
        {"[$\xE2\x82\xAC-407] #,##0.00", NumberFormat::of_currency(Currency::EUR)},
        {"\xC2\xA3#,##0.00", NumberFormat::of_currency(Currency::GBP)},
        {"\xC2\xA5#,##0", NumberFormat::of_currency(Currency::JPY)},
        {"\xC2\xA5#,##0.00", NumberFormat::of_currency(Currency::CNY)},
        {"\xE2\x82\xB9#,##0.00", NumberFormat::of_currency(Currency::INR)},
        {"#,##0.00 \"CHF\"", NumberFormat::of_currency(Currency::CHF)},
        {"[$USD] #,##0.00", NumberFormat::of_currency(Currency::USD)},
        {"[Red]0.00", std::nullopt},
    };
    // On a failure the code is streamed into the message, so the failing case can be seen.
    for (const auto &c : cases)
        EXPECT_EQ(classify_excel_format_code(c.code), c.want) << c.code;
    // Built-in ids go through their own lookup. Id 0 gives no format, like "General" above.
    EXPECT_EQ(builtin_excel_format(14), NumberFormat::date(model::DateStyle::Iso));
    EXPECT_EQ(builtin_excel_format(20), NumberFormat::time(model::TimeClock::H24));
    EXPECT_EQ(builtin_excel_format(10), NumberFormat::percent());
    EXPECT_EQ(builtin_excel_format(0), std::nullopt);
    EXPECT_EQ(builtin_excel_format(49), NumberFormat::text());
}

} // namespace
} // namespace plenko::interchange
