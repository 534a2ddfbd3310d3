/*
 * Reads ISO 8601 date-times and durations into day-based serials by checking fixed character
 * positions rather than using a general parser. A date-time becomes the civil day's serial plus
 * the time of day as a fraction of 86400 seconds. A duration becomes a signed count of days. Every
 * malformed input gives no value instead of an error text.
 */
#include "src/interchange/iso_dates.hpp"

#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"

namespace plenko::interchange {

namespace {

// False when the span runs past the end, so callers may test a position before checking the text's
// length.
bool digits_at(std::string_view t, std::size_t pos, std::size_t n) {
    if (pos + n > t.size()) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (t[pos + i] < '0' || t[pos + i] > '9') return false;
    return true;
}

int number_at(std::string_view t, std::size_t pos, std::size_t n) {
    int v = 0;
    for (std::size_t i = 0; i < n; ++i)
        v = v * 10 + (t[pos + i] - '0');
    return v;
}

// Gregorian leap rule. `m` indexes the table, so it must be 1 to 12; the caller checks the month
// before calling.
int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

} // namespace

std::optional<double> parse_iso_date_time(std::string_view t) {
    // Fixed layout "YYYY-MM-DD": four digits, dash, two digits, dash, two digits. Anything shorter
    // or differently placed is refused.
    if (!digits_at(t, 0, 4) || t.size() < 10 || t[4] != '-' || !digits_at(t, 5, 2) || t[7] != '-' ||
        !digits_at(t, 8, 2))
        return std::nullopt;
    int y = number_at(t, 0, 4), m = number_at(t, 5, 2), d = number_at(t, 8, 2);
    // The month test comes first so that `days_in_month` is only reached with a valid index; for
    // example, "2023-02-29" fails because 2023 is not a leap year.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
    double serial = model::days_from_civil(y, m, d);
    std::string_view rest = t.substr(10);
    if (rest.empty()) return serial;
    if (rest[0] != 'T' && rest[0] != ' ') return std::nullopt;
    rest.remove_prefix(1);
    // The time needs at least "HH:MM" after the 'T' or space separator.
    if (!digits_at(rest, 0, 2) || rest.size() < 5 || rest[2] != ':' || !digits_at(rest, 3, 2))
        return std::nullopt;
    int hh = number_at(rest, 0, 2), mm = number_at(rest, 3, 2);
    double seconds = 0;
    std::size_t i = 5;
    // Optional seconds: digits and dots up to the zone, read as a decimal. Values of 61 or more
    // are refused, which still allows a leap second of 60.
    if (i < rest.size() && rest[i] == ':') {
        std::size_t j = i + 1;
        while (j < rest.size() && ((rest[j] >= '0' && rest[j] <= '9') || rest[j] == '.'))
            ++j;
        auto s = model::parse_decimal(rest.substr(i + 1, j - i - 1), false);
        if (!s || *s >= 61) return std::nullopt;
        seconds = *s;
        i = j;
    }
    std::string_view zone = rest.substr(i);
    // The zone may be empty, "Z", or a sign followed by up to five characters; those characters
    // are not checked and no offset is applied.
    if (!(zone.empty() || zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && zone.size() <= 6)))
        return std::nullopt;
    // An hour of 24 passes, so "2024-01-15T24:00" gives the serial of the next day.
    if (hh > 24 || mm > 59) return std::nullopt;
    // For example, "T10:30:00" adds (36000 + 1800) / 86400 = 0.4375 to the date's serial.
    return serial + (hh * 3600.0 + mm * 60.0 + seconds) / 86400.0;
}

// Adds up weeks and days before 'T', and hours, minutes and seconds after it; "P1DT2H30M" gives 1
// + 2/24 + 30/1440 ≈ 1.1042 days.
std::optional<double> parse_iso_duration(std::string_view t) {
    bool negative = false;
    if (!t.empty() && t[0] == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    if (t.empty() || t[0] != 'P') return std::nullopt;
    t.remove_prefix(1);
    double days = 0;
    bool in_time = false, any = false;
    while (!t.empty()) {
        if (t[0] == 'T') {
            // A second 'T' is malformed.
            if (in_time) return std::nullopt;
            in_time = true;
            t.remove_prefix(1);
            continue;
        }
        std::size_t j = 0;
        while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '.'))
            ++j;
        // No digits here, or digits with no unit letter after them, is malformed.
        if (j == 0 || j == t.size()) return std::nullopt;
        auto v = model::parse_decimal(t.substr(0, j), false);
        if (!v) return std::nullopt;
        char unit = t[j];
        if (!in_time && unit == 'D')
            days += *v;
        else if (!in_time && unit == 'W')
            days += *v * 7;
        else if (in_time && unit == 'H')
            days += *v / 24;
        else if (in_time && unit == 'M')
            days += *v / 1440;
        else if (in_time && unit == 'S')
            days += *v / 86400;
        else
            return std::nullopt; // years and months have no fixed length
        any = true;
        t.remove_prefix(j + 1);
    }
    // A bare "P" or "PT" carries no component and is refused.
    if (!any) return std::nullopt;
    return negative ? -days : days;
}

} // namespace plenko::interchange
