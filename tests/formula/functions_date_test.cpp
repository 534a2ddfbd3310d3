/*
 * Evaluates date and time functions through eval_text and compares each result's rendered text.
 * Serials count days from DATE(1899, 12, 30) = 0, with the fraction as time of day, so 45658 is
 * 2025-01-01. The tables cover coercion, months and days rolling into their neighbours, saturation
 * and error handling. One test fixes the clock with ClockOverride for TODAY and NOW, and the last
 * checks 3000 random DATE calls and the part functions against std::chrono's calendar.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "src/formula/time_of_day.hpp"
#include "tests/formula/sheet_fixture.hpp"

namespace plenko::formula {
namespace {

using testing::eval_text;

struct Case {
    const char *formula;
    const char *want;
};

// Streams the formula after a failing expectation, so the output names the failing row.
void expect_all(std::initializer_list<Case> cases) {
    for (const auto &[formula, want] : cases)
        EXPECT_EQ(eval_text(formula), want) << formula;
}

// DATE(1900, 3, 1) is 61: two days reach 1900-01-01, then 31 for January and 28 for February, so
// no 29 February 1900 is counted. Fractional arguments are cut to whole numbers, and text and TRUE
// coerce to numbers (45292 is 2024-01-01). An error argument yields #VALUE! rather than itself.
TEST(DateFunctions, Date) {
    expect_all({
        {"=DATE(2024, 2, 29)", "45351"},
        {"=DATE(2024, 13, 1) = DATE(2025, 1, 1)", "TRUE"},
        {"=DATE(2024, 0, 1) = DATE(2023, 12, 1)", "TRUE"},
        {"=DATE(2024, -1, 1) = DATE(2023, 11, 1)", "TRUE"},
        {"=DATE(2024, 3, 0) = DATE(2024, 2, 29)", "TRUE"},
        {"=DATE(2024, 1, 32) = DATE(2024, 2, 1)", "TRUE"},
        {"=DATE(2024.9, 1.9, 1.9) = DATE(2024, 1, 1)", "TRUE"},
        {"=DATE(1899, 12, 30)", "0"},
        {"=DATE(1900, 3, 1)", "61"},
        {"=DATE(2024, 1)", "#ERROR!"},
        {"=DATE(\"x\", 1, 1)", "#VALUE!"},
        {"=DATE(1/0, 1, 1)", "#VALUE!"},
        {"=DATE(\"2024\", TRUE, 1)", "45292"},
        {"=DATE(1e300, 1e300, 1e300)", "4294967294"}, // both parts saturate, nothing overflows
        {"=DATE(-1e300, -1e300, -1e300)", "-4294967296"},
        {"=DATE(0/0, 1, 1)", "#VALUE!"}, // errors are not passed on
    });
}

// TIME wraps at a day: TIME(25, 0, 0) is one hour and TIME(-1, 0, 0) is 23 hours, while text and
// error arguments count as 0. Part functions go to the nearest second first. 0.5104166 days is
// about 44099.99 seconds, which rounds to 12:15:00, so MINUTE gives 15. 0.99999999 days rounds to
// 86400 seconds and wraps HOUR and SECOND to 0. 45658 is a Wednesday, so WEEKDAY types 1, 2 and 3
// give 4, 3 and 2, and unknown types fall back to type 1. WEEKDAY() gives 7, the value for serial
// 0, a Saturday.
TEST(DateFunctions, TimeAndParts) {
    expect_all({
        {"=TIME(12)", "0.5"},
        {"=TIME(6, 30)", "0.2708333333"},
        {"=TIME()", "#ERROR!"},
        {"=TIME(\"x\", 30) = 30/1440", "TRUE"},
        {"=TIME(1/0)", "0"},
        {"=ROUND(TIME(25, 0, 0) * 24, 12)", "1"},
        {"=HOUR(TIME(25, 0, 0))", "1"},
        {"=TIME(-1, 0, 0) = 23/24", "TRUE"},
        {"=TIME(24)", "0"},
        {"=YEAR(45658)", "2025"},
        {"=MONTH(45658)", "1"},
        {"=DAY(45658)", "1"},
        {"=YEAR(\"abc\")", "#VALUE!"},
        {"=YEAR(1/0)", "#DIV/0!"},
        {"=YEAR()", "#ERROR!"},
        {"=YEAR(-1)", "1899"},
        {"=DAY(60.75)", "28"},
        {"=YEAR(1e300)", "12851"},
        {"=HOUR(0.75)", "18"},
        {"=MINUTE(0.5104166)", "15"},
        {"=SECOND(0.99999999)", "0"},
        {"=HOUR(0.99999999)", "0"},
        {"=HOUR(-0.25)", "6"},
        {"=SECOND(TIME(1, 2, 3))", "3"},
        {"=MINUTE(\"x\")", "#VALUE!"},
        {"=HOUR()", "#ERROR!"},
        {"=WEEKDAY(45658)", "4"},
        {"=WEEKDAY(45658, 2)", "3"},
        {"=WEEKDAY(45658, 3)", "2"},
        {"=WEEKDAY(45658, 9)", "4"},
        {"=WEEKDAY(45658, \"x\")", "4"},
        {"=WEEKDAY()", "7"},
        {"=WEEKDAY(45662, 2)", "7"},
        {"=WEEKDAY(45662, 3)", "6"},
        {"=WEEKDAY(1/0)", "#DIV/0!"},
        {"=WEEKDAY(\"x\")", "#VALUE!"},
    });
}

// The pinned serial 45658.75 is 18:00 on 2025-01-01, so TODAY is its whole part.
TEST(DateFunctions, TodayAndNowReadTheInjectedClock) {
    ClockOverride clock(45658.75);
    expect_all({
        {"=NOW()", "45658.75"},
        {"=TODAY()", "45658"},
        {"=TODAY(1/0)", "45658"}, // arguments are ignored, not evaluated
        {"=TODAY() = INT(NOW())", "TRUE"},
        {"=TEXT(NOW(), \"yyyy-mm-dd hh:mm\")", "2025-01-01 18:00"},
    });
}

// DATE and the serial parts against the C++ calendar (proleptic Gregorian) over years 1 to 9999,
// with months and days outside their ranges running into the neighbouring months and years.
TEST(DateFunctions, AgreeWithTheChronoCalendar) {
    using namespace std::chrono;
    // Serial 0 in the chrono calendar; each reference serial is a day difference from this date.
    const sys_days epoch = sys_days{year{1899} / December / 30};
    // A fixed seed keeps the 3000 generated dates the same on every run.
    std::mt19937 rng(2025);
    CellMap cells;
    struct Expect {
        model::CellCoord at;
        std::string want;
    };
    std::vector<Expect> expects;
    std::uint32_t row = 0;
    for (int i = 0; i < 3000; ++i, ++row) {
        int y = 1 + static_cast<int>(rng() % 9999);
        int m = static_cast<int>(rng() % 41) - 14;  // -14 .. 26
        int d = static_cast<int>(rng() % 131) - 40; // -40 .. 90
        // Every third row uses an in-range month and day, so ordinary dates are covered alongside
        // rolled-over ones.
        if (i % 3 == 0) m = 1 + static_cast<int>(rng() % 12), d = 1 + static_cast<int>(rng() % 31);
        // The reference: the first of the normalised month, then the day offset.
        int months = y * 12 + (m - 1);
        // Floor division for negative month counts. For example, y = 1 and m = -14 give months =
        // -3, so ny = -(14 / 12) = -1 and nm = -3 + 12 + 1 = 10, which is October of year -1.
        int ny = months >= 0 ? months / 12 : -((-months + 11) / 12);
        unsigned nm = static_cast<unsigned>(months - ny * 12 + 1);
        sys_days first = sys_days{year{ny} / month{nm} / day{1}};
        // Day d counts from the first of the month, so d = 0 lands on the last day of the previous
        // month and d = -40 goes back further still.
        sys_days want = first + days{d - 1};
        long serial = (want - epoch).count();
        cells[{0, row}] =
            "=DATE(" + std::to_string(y) + "," + std::to_string(m) + "," + std::to_string(d) + ")";
        expects.push_back({{0, row}, std::to_string(serial)});
        year_month_day ymd{want};
        // Adding a quarter day means the part functions must drop the fraction by flooring. For a
        // serial before the epoch such as -5, the value -4.75 truncated toward zero would read as
        // day -4.
        std::string s = "(" + std::to_string(serial) + "+0.25)";
        cells[{1, row}] =
            "=YEAR(" + s + ")&\"-\"&MONTH(" + s + ")&\"-\"&DAY(" + s + ")&\" \"&WEEKDAY(" + s + ")";
        weekday wd{want};
        // c_encoding is 0 for Sunday, so adding 1 gives WEEKDAY's default numbering, with Sunday
        // as 1.
        expects.push_back({{1, row},
                           std::to_string(static_cast<int>(ymd.year())) + "-" +
                               std::to_string(static_cast<unsigned>(ymd.month())) + "-" +
                               std::to_string(static_cast<unsigned>(ymd.day())) + " " +
                               std::to_string(wd.c_encoding() + 1)});
    }
    // All 6000 formulas are evaluated in one sheet, then each cell's text is compared with its
    // reference.
    auto values = evaluate_sheet(cells);
    for (const auto &e : expects)
        EXPECT_EQ(value_to_text(values.at(e.at)), e.want) << cells.at(e.at);
}

} // namespace
} // namespace plenko::formula
