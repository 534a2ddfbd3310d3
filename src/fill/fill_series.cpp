/*
 * Continues a run of source cells into the cells a fill handle covers, by picking the first kind
 * of series that fits and handing the run to one builder per kind. fill_series caps the count,
 * then checks for formulas, numbers, dates, month or weekday names and digit-ending texts, in that
 * order. Every builder returns one output per filled cell. Most outputs take the format of the
 * source at the same offset in the cycled run, while dates take the last source's date style. The
 * counting builders evaluate series_line at positions m, m + 1, ... past the run's m cells, and
 * copy_run is the fallback when nothing fits.
 */
#include "src/fill/fill_series.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "src/fill/series_value.hpp"
#include "src/formula/reference_rewrite.hpp"
#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"
#include "src/model/text.hpp"

namespace plenko::fill {

namespace {

using model::FormatKind;

// A digit run this long no longer fits a double exactly, so counting it on would repeat or
// skip numbers: such texts are copied instead.
constexpr std::size_t MAX_COUNTED_DIGITS = 15;

constexpr std::array<std::string_view, 12> SHORT_MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> LONG_MONTHS = {"January",   "February", "March",    "April",
                                                          "May",       "June",     "July",     "August",
                                                          "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> SHORT_DAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> LONG_DAYS = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
// Tried in this order, so "May" is a short month before it is a long one.
constexpr std::array<std::span<const std::string_view>, 4> NAME_TABLES = {SHORT_MONTHS, LONG_MONTHS,
                                                                          SHORT_DAYS, LONG_DAYS};

// Integer division rounded toward negative infinity, unlike C++ truncation: floor_div(-1, 12) is
// -1 where -1 / 12 is 0. The divisor must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The remainder takes the divisor's sign: floor_mod(-1, 12) = -1 - 12 * (-1) = 11, so a month
// index one before January wraps to December.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - b * floor_div(a, b);
}

// Leading white space is skipped, so " =A1" counts as a formula, and so does a bare "=".
bool is_formula(const SourceCell &cell) {
    std::string_view t = model::trim_start_white_space(cell.raw);
    return !t.empty() && t.front() == '=';
}

// Null unless the evaluated value is a number; a text that merely looks numeric does not count.
const double *number_of(const SourceCell &cell) {
    return std::get_if<double>(&cell.value);
}

// The text a source shows: its value's text, or its raw input trimmed when it has no value.
std::string source_text(const SourceCell &cell) {
    // E.g. an input of " Jan " with no value reads "Jan"; when a value is present, its text is
    // used as it stands, untrimmed.
    if (formula::is_empty(cell.value)) return std::string(model::trim_white_space(cell.raw));
    return formula::value_to_text(cell.value);
}

// The series of the run, a single value counting on by one per cell.
SeriesLine counted_line(std::span<const double> xs) {
    // Slope 1 with the value as intercept: at position 1 + k, a lone 7 gives 8 + k, so it fills 8,
    // 9, 10.
    if (xs.size() == 1) return {1.0, xs[0]};
    return series_line(xs);
}

// Positions continue the run's own 0-based indices, so the first filled cell is at m because the
// run holds 0 to m - 1.
double position(std::size_t m, std::uint64_t k) {
    return static_cast<double>(m) + static_cast<double>(k);
}

// Rounded half away from zero, and never negative zero.
double round_count(double x) {
    // E.g. 2.5 gives 3, and -0.4 rounds to -0, which becomes 0 so the text reads "0" and not "-0".
    double r = std::round(x);
    return r == 0.0 ? 0.0 : r;
}

std::vector<FillOutput> copy_run(std::span<const SourceCell> sources, std::uint64_t count,
                                 FillDirection direction) {
    std::vector<FillOutput> out;
    out.reserve(count);
    const std::uint64_t m = sources.size();
    for (std::uint64_t k = 0; k < count; ++k) {
        // Sources cycle: with m = 3 and count 5, the outputs take sources 0, 1, 2, 0, 1.
        const SourceCell &s = sources[k % m];
        // The distance from the repeated source to the cell it lands in.
        const auto distance = static_cast<std::int64_t>(m * (1 + k / m));
        // Only formulas have their references shifted, scaled by the direction's column and row
        // steps; other raw texts are copied unchanged, and the source format comes along in both
        // cases.
        std::string text = is_formula(s) ? formula::shift_formula_refs(s.raw, distance * direction.col_step,
                                                                       distance * direction.row_step)
                                         : s.raw;
        out.push_back({std::move(text), s.format});
    }
    return out;
}

std::vector<FillOutput> number_series(std::span<const SourceCell> sources, std::span<const double> xs,
                                      std::uint64_t count) {
    std::vector<FillOutput> out;
    out.reserve(count);
    const std::size_t m = xs.size();
    // A single number repeats; it takes two to make a step.
    const SeriesLine line = m == 1 ? SeriesLine{0.0, xs[0]} : series_line(xs);
    for (std::uint64_t k = 0; k < count; ++k) {
        // E.g. the run 1, 3 gives slope 2 and intercept 1, so output 0, at position 2, writes "5".
        out.push_back({fill_number_text(line.at(position(m, k))), sources[k % m].format});
    }
    return out;
}

// Gregorian leap rule: 2000 gets a 29-day February, 1900 only 28.
int days_in_month(std::int64_t year, std::int64_t month) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

// The month step of a run of dates that share a day of the month and step by an equal, non-zero
// number of months; none otherwise.
std::optional<std::int64_t> month_step(std::span<const model::CivilDate> dates) {
    if (dates.size() < 2) return std::nullopt;
    // Months counted from year 0, so differences cross year ends: from Nov 2023 to Jan 2024 is 2.
    auto month_number = [](const model::CivilDate &d) { return std::int64_t{d.year} * 12 + d.month; };
    const std::int64_t delta = month_number(dates[1]) - month_number(dates[0]);
    // Dates in the same month give no month step, so the 1st and 15th of one month fall to day
    // counting.
    if (delta == 0) return std::nullopt;
    for (std::size_t i = 0; i + 1 < dates.size(); ++i) {
        // Every date must keep the first date's day: Jan 31 followed by Feb 29 is not a month run
        // and counts by days instead.
        if (dates[i + 1].day != dates[0].day) return std::nullopt;
        if (month_number(dates[i + 1]) - month_number(dates[i]) != delta) return std::nullopt;
    }
    return delta;
}

std::vector<FillOutput> date_series(std::span<const SourceCell> sources, std::uint64_t count) {
    const std::size_t m = sources.size();
    std::vector<double> days;
    std::vector<model::CivilDate> dates;
    bool on_calendar = true;
    for (const SourceCell &s : sources) {
        // The time of day is dropped before the series is formed. The calendar only covers some
        // ±11,000 years and clamps beyond them, so days are counted from the value itself and a
        // serial past the calendar never steps by months.
        const double day = std::floor(*number_of(s));
        const model::CivilDate date = model::serial_to_civil(day);
        // A serial that round-trips through the calendar has an exact date; one mismatch turns
        // month stepping off for the whole run.
        on_calendar = on_calendar && model::days_from_civil(date.year, date.month, date.day) == day;
        days.push_back(day);
        dates.push_back(date);
    }
    // Every output gets a Date format built from the last source's date style, whatever the other
    // sources' styles are.
    const model::NumberFormat format = model::NumberFormat::date(sources.back().format.date_style);

    std::vector<FillOutput> out;
    out.reserve(count);
    if (auto delta = on_calendar ? month_step(dates) : std::nullopt) {
        const model::CivilDate last = dates.back();
        // A zero-based month count of the last date. Output k adds (k + 1) steps to it, and each
        // day is clamped from the last date's day, so after Jan 31 with step 1 come Feb 29 in 2024
        // and then Mar 31, not Mar 29.
        const std::int64_t base = std::int64_t{last.year} * 12 + (last.month - 1);
        for (std::uint64_t k = 0; k < count; ++k) {
            const std::int64_t t = base + static_cast<std::int64_t>(k + 1) * *delta;
            const std::int64_t year = floor_div(t, 12);
            const std::int64_t month = floor_mod(t, 12) + 1;
            const std::int64_t day = std::min<std::int64_t>(last.day, days_in_month(year, month));
            out.push_back({fill_number_text(model::days_from_civil(year, month, day)), format});
        }
        return out;
    }
    // Day counting: serials 45000 and 45007 step a week per cell.
    const SeriesLine line = counted_line(days);
    for (std::uint64_t k = 0; k < count; ++k) {
        // Rounding keeps the outputs on whole days when a least-squares slope is fractional.
        const double serial = round_count(line.at(position(m, k)));
        out.push_back({fill_number_text(serial), format});
    }
    return out;
}

std::optional<std::vector<FillOutput>> name_series(std::span<const SourceCell> sources, std::uint64_t count) {
    // All sources must match within a single table, so a run mixing "Jan" and "Monday" matches
    // none and falls through to the later kinds.
    for (std::span<const std::string_view> table : NAME_TABLES) {
        std::vector<std::int64_t> idx;
        for (const SourceCell &s : sources) {
            const std::string text = source_text(s);
            const std::string_view trimmed = model::trim_white_space(text);
            auto it = std::find_if(table.begin(), table.end(),
                                   [&](std::string_view e) { return model::ascii_iequals(e, trimmed); });
            if (it == table.end()) break;
            idx.push_back(it - table.begin());
        }
        if (idx.size() != sources.size()) continue;

        const auto len = static_cast<std::int64_t>(table.size());
        std::int64_t step = 1;
        if (idx.size() >= 2) {
            // The first step is taken modulo the table length, so wrapping counts forward: Nov
            // then Jan gives 2.
            const std::int64_t s = floor_mod(idx[1] - idx[0], len);
            bool even = s != 0;
            for (std::size_t i = 0; even && i + 1 < idx.size(); ++i)
                even = floor_mod(idx[i + 1] - idx[i], len) == s;
            // An uneven or zero step falls back to 1: Jan, Mar, Apr continues with May, and Jan,
            // Jan continues with Feb.
            if (even) step = s;
        }
        std::vector<FillOutput> out;
        out.reserve(count);
        const std::uint64_t m = sources.size();
        for (std::uint64_t k = 0; k < count; ++k) {
            // (k + 1) * step stays far inside 64 bits for any count a fill can have.
            const std::int64_t at = floor_mod(idx.back() + static_cast<std::int64_t>(k + 1) * step, len);
            out.push_back({std::string(table[static_cast<std::size_t>(at)]), sources[k % m].format});
        }
        return out;
    }
    return std::nullopt;
}

// A text ending in digits, split into the text before the trailing digit run, the run's length and
// its value.
struct NumberedText {
    std::string prefix;
    std::size_t width = 0;
    double number = 0.0;
};

std::optional<NumberedText> split_numbered(const std::string &text) {
    std::size_t start = text.size();
    // Only ASCII digits are walked back over: "A1B" has no trailing run, and "007" has an empty
    // prefix with width 3 and number 7.
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    const std::size_t width = text.size() - start;
    if (width == 0 || width > MAX_COUNTED_DIGITS) return std::nullopt;
    auto n = model::parse_u64(std::string_view(text).substr(start));
    if (!n) return std::nullopt;
    return NumberedText{text.substr(0, start), width, static_cast<double>(*n)};
}

std::string count_digits(double n, std::size_t width) {
    std::string digits = model::shortest_plain(n);
    // Zero padding applies only for a width of at least 2 and a non-negative number: width 3 turns
    // 7 into "007". Longer digit strings are never cut, so 1000 stays "1000".
    if (n >= 0.0 && width >= 2 && digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::optional<std::vector<FillOutput>> numbered_text_series(std::span<const SourceCell> sources,
                                                            std::uint64_t count) {
    std::vector<double> xs;
    std::optional<std::string> prefix;
    std::size_t width = 0;
    for (const SourceCell &s : sources) {
        auto split = split_numbered(source_text(s));
        if (!split) return std::nullopt;
        // The prefix must match byte for byte, so letter case and spaces must agree too.
        if (prefix && *prefix != split->prefix) return std::nullopt;
        // The narrowest run sets the width: "Item009" then "Item10" gives width 2 and continues
        // "Item11".
        width = prefix ? std::min(width, split->width) : split->width;
        prefix = std::move(split->prefix);
        xs.push_back(split->number);
    }
    std::vector<FillOutput> out;
    out.reserve(count);
    const std::size_t m = sources.size();
    const SeriesLine line = counted_line(xs);
    for (std::uint64_t k = 0; k < count; ++k) {
        const double n = round_count(line.at(position(m, k)));
        // `prefix` is always set here because fill_series never passes an empty run.
        out.push_back({*prefix + count_digits(n, width), sources[k % m].format});
    }
    return out;
}

} // namespace

std::vector<FillOutput> fill_series(std::span<const SourceCell> sources, std::uint64_t count,
                                    FillDirection direction) {
    // The cap is one past the limit, so an oversize fill builds just enough outputs for its batch
    // to be refused, never the whole request.
    count = std::min(count, FILL_BATCH_LIMIT + 1);
    if (sources.empty() || count == 0) return {};
    // One formula anywhere makes the whole run a copy, its numbers and texts included.
    if (std::any_of(sources.begin(), sources.end(), is_formula)) return copy_run(sources, count, direction);

    const bool all_numbers = std::all_of(sources.begin(), sources.end(),
                                         [](const SourceCell &s) { return number_of(s) != nullptr; });
    if (all_numbers) {
        auto kind_is = [](FormatKind k) { return [k](const SourceCell &s) { return s.format.kind == k; }; };
        // A run that mixes Date with other formats, or that holds any Time format, matches neither
        // numeric branch and falls through to names, numbered texts or copying.
        if (std::none_of(sources.begin(), sources.end(), kind_is(FormatKind::Date)) &&
            std::none_of(sources.begin(), sources.end(), kind_is(FormatKind::Time))) {
            std::vector<double> xs;
            for (const SourceCell &s : sources)
                xs.push_back(*number_of(s));
            return number_series(sources, xs, count);
        }
        if (std::all_of(sources.begin(), sources.end(), kind_is(FormatKind::Date)))
            return date_series(sources, count);
    }
    // Names are tried before numbered texts, so a run that could match both continues as names.
    if (auto names = name_series(sources, count)) return std::move(*names);
    if (auto numbered = numbered_text_series(sources, count)) return std::move(*numbered);
    return copy_run(sources, count, direction);
}

} // namespace plenko::fill
