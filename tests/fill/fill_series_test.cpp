/*
 * Checks that fill_series extends a run of source cells into a count of outputs in a fill
 * direction, comparing each output's text and format. The builders make SourceCell values as (raw
 * text, value, format), and date sources carry serials counted from 1899-12-30. A table test
 * covers, in turn, numbers, dates, weekday and month names, texts ending in digits, copies, and
 * empty requests. Further tests check that formulas shift along the direction, that formats follow
 * the source being repeated, that output stops one past FILL_BATCH_LIMIT, that date steps agree
 * with std::chrono, and that an overlong fill fails action validation as a single batch.
 */
#include "src/fill/fill_series.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "src/actions/constructors.hpp"
#include "src/actions/validation.hpp"
#include "src/doc/sheet_ops.hpp"
#include "src/model/number.hpp"
#include "src/model/number_format.hpp"

namespace {

using plenko::fill::FILL_BATCH_LIMIT;
using plenko::fill::FILL_DOWN;
using plenko::fill::FILL_RIGHT;
using plenko::fill::fill_series;
using plenko::fill::FillOutput;
using plenko::fill::SourceCell;
using plenko::model::DateStyle;
using plenko::model::NumberFormat;
using plenko::model::TimeClock;

// Attaching DATE_ISO to a number makes it a date source. Every other number source uses GENERAL.
const NumberFormat GENERAL = NumberFormat::general();
const NumberFormat DATE_ISO = NumberFormat::date(DateStyle::Iso);

// Gives the raw text a number source would have, so that its raw and its value agree.
// Numbered-text rules read that raw, as the time-format case shows.
std::string number_raw(double x) {
    return plenko::model::shortest_plain(x);
}

SourceCell num(double x, NumberFormat f = GENERAL) {
    return {number_raw(x), x, f};
}
SourceCell text(std::string s, NumberFormat f = GENERAL) {
    return {s, s, f};
}
// The value is 0.0, but the formula outputs follow the raw text, shifted, so the value plays no
// part.
SourceCell formula(std::string raw) {
    return {std::move(raw), 0.0, GENERAL};
}
SourceCell empty() {
    return {"", plenko::formula::Empty{}, GENERAL};
}

// The serial of a civil date by std::chrono: days since 1899-12-30.
double serial_of(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    const sys_days day = year_month_day{year{y}, month{m}, std::chrono::day{d}};
    // Adding 25569 moves the count from the 1970-01-01 epoch of sys_days to the 1899-12-30 origin.
    // For example, 1970-01-01 has count 0 and serial 25569.
    return static_cast<double>(day.time_since_epoch().count() + 25569);
}

SourceCell date(int y, unsigned m, unsigned d, DateStyle s = DateStyle::Iso) {
    return num(serial_of(y, m, d), NumberFormat::date(s));
}

std::vector<std::string> texts(const std::vector<FillOutput> &out) {
    std::vector<std::string> t;
    for (const auto &o : out)
        t.push_back(o.text);
    return t;
}

// Date outputs are written as whole serials with no fraction, so the expected text is the serial
// as an integer.
std::string serial_text(int y, unsigned m, unsigned d) {
    return std::to_string(static_cast<long long>(serial_of(y, m, d)));
}

// One table row. Count is the number of outputs requested, and expected holds their texts in
// order.
struct Case {
    const char *name;
    std::vector<SourceCell> sources;
    std::uint64_t count;
    std::vector<std::string> expected;
};

TEST(FillSeries, EveryRuleInOrder) {
    const NumberFormat time = NumberFormat::time(TimeClock::H24);
    // Least squares on {1,2,4}: the mean index is 1, the mean value is 7/3 and the slope is 1.5.
    // Index 3 gives 7/3+3 = 5.3333333333. For 30.1 the slope becomes 10.05, so index 3 gives
    // 20.0333+20.1 = 40.1333333333. Date months clamp without carrying: from 2023-12-30 the next
    // steps are 2024-02-29 and then 2024-03-30. Fractions of dates are dropped, so 5000000 and
    // 5000007.5 step by 7. A time-formatted 0.25, or a date mixed with General, falls to the
    // numbered-text rule on its raw ("0.25" becomes "0.26"). A run holding an empty cell, or with
    // unmatched prefixes, is copied cyclically.
    const std::vector<Case> cases = {
        // Numbers.
        {"arithmetic", {num(1), num(2)}, 3, {"3", "4", "5"}},
        {"arithmetic down", {num(10), num(7)}, 3, {"4", "1", "-2"}},
        {"decimal steps", {num(0.1), num(0.2)}, 2, {"0.3", "0.4"}},
        {"least squares", {num(1), num(2), num(4)}, 2, {"5.3333333333", "6.8333333333"}},
        {"single number repeats", {num(7)}, 3, {"7", "7", "7"}},
        {"within tolerance", {num(10), num(20), num(30.000000001)}, 1, {"40"}},
        {"outside tolerance", {num(10), num(20), num(30.1)}, 1, {"40.1333333333"}},
        // Dates.
        {"single date advances a day",
         {date(2024, 2, 28)},
         3,
         {serial_text(2024, 2, 29), serial_text(2024, 3, 1), serial_text(2024, 3, 2)}},
        {"different days of month step by days",
         {date(2024, 1, 31), date(2024, 2, 29)},
         2,
         {serial_text(2024, 3, 29), serial_text(2024, 4, 27)}},
        {"two months",
         {date(2024, 1, 31), date(2024, 3, 31)},
         2,
         {serial_text(2024, 5, 31), serial_text(2024, 7, 31)}},
        {"month clamped in a leap year",
         {date(2023, 11, 30), date(2023, 12, 30)},
         3,
         {serial_text(2024, 1, 30), serial_text(2024, 2, 29), serial_text(2024, 3, 30)}},
        {"month steps back", {date(2024, 3, 31), date(2024, 2, 29)}, 1, {serial_text(2024, 1, 29)}},
        {"equal dates repeat",
         {date(2024, 5, 1), date(2024, 5, 1)},
         2,
         {serial_text(2024, 5, 1), serial_text(2024, 5, 1)}},
        {"time of day dropped", {num(45000.75, DATE_ISO)}, 2, {"45001", "45002"}},
        {"date past the calendar", {num(5e6, DATE_ISO), num(5e6 + 7.5, DATE_ISO)}, 2, {"5000014", "5000021"}},
        {"single date past the calendar", {num(-5e6, DATE_ISO)}, 1, {"-4999999"}},
        {"time format counts as text", {num(0.25, time)}, 2, {"0.26", "0.27"}},
        {"date mixed with general is text", {num(45000, DATE_ISO), num(45001)}, 1, {"45002"}},
        // Names.
        {"weekday lower case", {text("mon")}, 2, {"Tue", "Wed"}},
        {"weekday step two", {text("Mon"), text("Wed")}, 2, {"Fri", "Sun"}},
        {"weekday wraps", {text("Sat")}, 1, {"Sun"}},
        {"equal names step one", {text("Mon"), text("Mon")}, 1, {"Tue"}},
        {"short month first", {text("May")}, 1, {"Jun"}},
        {"long month", {text("April"), text("May")}, 1, {"June"}},
        {"long weekday trimmed", {text(" friday ")}, 2, {"Saturday", "Sunday"}},
        {"month backwards", {text("Mar"), text("Feb")}, 2, {"Jan", "Dec"}},
        {"uneven steps step one", {text("Jan"), text("Feb"), text("Apr")}, 1, {"May"}},
        // Numbered texts.
        {"single numbered", {text("Item7")}, 2, {"Item8", "Item9"}},
        {"padded width two", {text("Item09"), text("Item10")}, 2, {"Item11", "Item12"}},
        {"padded leading zeros", {text("A001")}, 1, {"A002"}},
        {"negative not padded", {text("x1"), text("x0")}, 2, {"x-1", "x-2"}},
        {"shortest width", {text("v001"), text("v02")}, 2, {"v03", "v04"}},
        {"width grows", {text("n98"), text("n99")}, 2, {"n100", "n101"}},
        {"fifteen digits count", {text("N999999999999998")}, 1, {"N999999999999999"}},
        {"sixteen digits copied",
         {text("ORD1234567890123456")},
         2,
         {"ORD1234567890123456", "ORD1234567890123456"}},
        {"long order numbers copied",
         {text("ORD12345678901234567"), text("ORD12345678901234568")},
         2,
         {"ORD12345678901234567", "ORD12345678901234568"}},
        {"different prefixes copied", {text("Q1"), text("R2")}, 3, {"Q1", "R2", "Q1"}},
        {"no digits copied", {text("abc")}, 2, {"abc", "abc"}},
        {"prefix case sensitive", {text("a1"), text("A2")}, 1, {"a1"}},
        {"boolean copied as typed", {{"true", true, GENERAL}}, 1, {"true"}},
        // Copies.
        {"empty in run", {num(1), empty(), num(3)}, 4, {"1", "", "3", "1"}},
        {"raw copied untrimmed", {{" x ", std::string(" x "), GENERAL}, text("y")}, 2, {" x ", "y"}},
        {"formula shifted", {formula("=B1"), num(5)}, 2, {"=B3", "5"}},
        {"formula repeats shift further", {formula("=A1+$A$1")}, 3, {"=A2+$A$1", "=A3+$A$1", "=A4+$A$1"}},
        {"formula with space not shifted", {formula(" =B1"), num(5)}, 2, {" =B1", "5"}},
        // Nothing to do.
        {"no sources", {}, 3, {}},
        {"count zero", {num(1)}, 0, {}},
    };
    // The case name is streamed so that a failing row can be identified.
    for (const Case &c : cases) {
        auto out = fill_series(c.sources, c.count, FILL_DOWN);
        EXPECT_EQ(texts(out), c.expected) << c.name;
    }
}

// Output k repeats source k%2 and is shifted by k+2 cells. Right, "=A1*2" becomes "=C1*2" and then
// "=E1*2". Down, the row-absolute "=B$1" stays unchanged.
TEST(FillSeries, FormulasShiftAlongTheDirection) {
    std::vector<SourceCell> run = {formula("=A1*2"), formula("=B$1")};
    EXPECT_EQ(texts(fill_series(run, 3, FILL_RIGHT)), (std::vector<std::string>{"=C1*2", "=D$1", "=E1*2"}));
    EXPECT_EQ(texts(fill_series(run, 3, FILL_DOWN)), (std::vector<std::string>{"=A3*2", "=B$1", "=A5*2"}));
}

// Number and name series take their format from the source at k%n. For pct, money the outputs
// cycle pct, money, pct.
TEST(FillSeries, FormatsFollowTheRepeatedSource) {
    const NumberFormat pct = NumberFormat::percent();
    const NumberFormat money = NumberFormat::of_currency(plenko::model::Currency::EUR);
    auto out = fill_series(std::vector<SourceCell>{num(1, pct), num(2, money)}, 3, FILL_DOWN);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].format, pct);
    EXPECT_EQ(out[1].format, money);
    EXPECT_EQ(out[2].format, pct);

    auto names =
        fill_series(std::vector<SourceCell>{text("Jan", NumberFormat::text()), text("Feb")}, 2, FILL_DOWN);
    EXPECT_EQ(names[0].format, NumberFormat::text());
    EXPECT_EQ(names[1].format, GENERAL);

    // Dates take the last source's style, whatever the first has.
    auto dates = fill_series(
        std::vector<SourceCell>{date(2024, 1, 1, DateStyle::Us), date(2024, 1, 2, DateStyle::Long)}, 2,
        FILL_DOWN);
    // A date series gives every output the last source's format, here Long even though the first
    // source is Us.
    EXPECT_EQ(dates[0].format, NumberFormat::date(DateStyle::Long));
    EXPECT_EQ(dates[1].format, NumberFormat::date(DateStyle::Long));

    // An empty source copies to empty text with the General format.
    auto copies = fill_series(std::vector<SourceCell>{empty()}, 1, FILL_DOWN);
    EXPECT_EQ(copies[0], (FillOutput{"", GENERAL}));
}

// Counts up to the uint64 maximum are capped at FILL_BATCH_LIMIT+1 outputs, so the output size
// stays bounded. The run 1,2 continues 3,4,…, which makes the last text 2+size. For example, a
// count of 1 gives "3".
TEST(FillSeries, StopsOnePastTheBatchLimit) {
    for (std::uint64_t count : {FILL_BATCH_LIMIT, FILL_BATCH_LIMIT + 1, FILL_BATCH_LIMIT + 2,
                                std::uint64_t{10'000'000'000}, ~std::uint64_t{0}}) {
        auto out = fill_series(std::vector<SourceCell>{num(1), num(2)}, count, FILL_DOWN);
        EXPECT_EQ(out.size(), std::min(count, FILL_BATCH_LIMIT + 1)) << count;
        EXPECT_EQ(out.back().text, std::to_string(2 + out.size()));
    }
}

// Month stepping against std::chrono: the same day in the month Δ*(k+1) months on, or the
// month's last day when it is shorter.
TEST(FillSeries, MonthSteppingAgreesWithChrono) {
    using namespace std::chrono;
    // A fixed seed keeps the 2000 trials reproducible.
    std::mt19937 rng(20240229);
    std::uniform_int_distribution<int> year_d(1700, 2400), month_d(1, 12), day_d(1, 31), delta_d(-30, 30);
    for (int trial = 0; trial < 2000; ++trial) {
        const int y = year_d(rng);
        const unsigned mo = static_cast<unsigned>(month_d(rng));
        int delta = delta_d(rng);
        // A zero delta would make equal dates, which repeat rather than step by months.
        if (delta == 0) delta = 1;
        unsigned d = static_cast<unsigned>(day_d(rng));
        const year_month start_month{year{y}, month{mo}};
        const unsigned last_day = unsigned{year_month_day_last{start_month / last}.day()};
        const year_month second_month = start_month + months{delta};
        const unsigned second_last = unsigned{year_month_day_last{second_month / last}.day()};
        // Both sources need the same day of the month.
        d = std::min({d, last_day, second_last});
        const year_month_day a{start_month / day{d}};
        const year_month_day b{second_month / day{d}};
        std::vector<SourceCell> run = {
            num(static_cast<double>(sys_days{a}.time_since_epoch().count() + 25569), DATE_ISO),
            num(static_cast<double>(sys_days{b}.time_since_epoch().count() + 25569), DATE_ISO)};
        auto out = fill_series(run, 5, FILL_DOWN);
        ASSERT_EQ(out.size(), 5u);
        for (int k = 0; k < 5; ++k) {
            // Target k lies delta*(k+1) months past the second source. The unclamped d is used for
            // every k, so a short month never lowers later days.
            const year_month target = second_month + months{delta * (k + 1)};
            const unsigned target_last = unsigned{year_month_day_last{target / last}.day()};
            const year_month_day expect{target / day{std::min(d, target_last)}};
            EXPECT_EQ(out[k].text, std::to_string(sys_days{expect}.time_since_epoch().count() + 25569))
                << int(a.year()) << "-" << unsigned(a.month()) << "-" << d << " delta " << delta << " k "
                << k;
        }
    }
}

// The first source carries a half day, which the fill drops. Outputs must then step by the
// whole-day difference b−a, and equal dates give zero steps.
TEST(FillSeries, DaySteppingAgreesWithChrono) {
    using namespace std::chrono;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> day_d(-100000, 2900000), step_d(-400, 400);
    for (int trial = 0; trial < 2000; ++trial) {
        const sys_days a{days{day_d(rng)}};
        const sys_days b = a + days{step_d(rng)};
        const year_month_day ya{a}, yb{b};
        // Distinct dates with the same day of the month form a month series, so they are excluded
        // here.
        if (ya.day() == yb.day() && a != b) continue; // that is a month series
        std::vector<SourceCell> run = {
            num(static_cast<double>(a.time_since_epoch().count() + 25569) + 0.5, DATE_ISO),
            num(static_cast<double>(b.time_since_epoch().count() + 25569), DATE_ISO)};
        auto out = fill_series(run, 4, FILL_DOWN);
        for (int k = 0; k < 4; ++k) {
            const sys_days expect = b + (b - a) * (k + 1);
            EXPECT_EQ(out[k].text, std::to_string(expect.time_since_epoch().count() + 25569));
        }
    }
}

} // namespace

namespace {

// A fill longer than one action may carry is built only up to one write past the limit, and that
// batch is refused as a whole.
TEST(FillSeries, AnOverlongFillIsRefusedAsOneBatch) {
    crdt::Document doc;
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    plenko::doc::append_sheet(doc, "Sheet1", id);
    // Writes go down column 0 from row 2, below the two sources at rows 0 and 1.
    auto build = [&](std::uint64_t count) {
        std::vector<plenko::actions::TypedCellWrite> writes;
        auto out = fill_series(std::vector<SourceCell>{num(1), num(2)}, count, FILL_DOWN);
        for (std::size_t k = 0; k < out.size(); ++k)
            writes.push_back({out[k].text, {0, static_cast<std::uint32_t>(2 + k)}, out[k].format});
        return plenko::actions::set_cells_action(0, id, writes);
    };
    // A batch of exactly FILL_BATCH_LIMIT writes passes validation.
    EXPECT_TRUE(plenko::actions::validate_action(build(FILL_BATCH_LIMIT), doc).has_value());
    // The ten-billion request yields only FILL_BATCH_LIMIT+1 writes, and validation refuses them
    // all.
    auto refused = plenko::actions::validate_action(build(10'000'000'000), doc);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().display(), "too many cells in one action");
}

} // namespace
