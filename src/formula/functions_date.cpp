// The date group: DATE, TIME, TODAY, NOW, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, WEEKDAY.
// Dates are serials (days since 1899-12-30, the fraction being the time of day) in the proleptic
// Gregorian calendar; nothing here reads a time zone, a locale or the document settings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "src/formula/function_groups.hpp"
#include "src/formula/time_of_day.hpp"
#include "src/model/civil_calendar.hpp"
#include "src/model/number.hpp"

namespace plenko::formula {

namespace {

using i64 = std::int64_t;

i64 saturating_add(i64 a, i64 b) {
    i64 r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<i64>::max() : std::numeric_limits<i64>::min();
    return r;
}

i64 floor_div(i64 a, i64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

CellValue date(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 3) return CellError::Error;
    std::optional<double> parts[3];
    for (std::size_t i = 0; i < 3; ++i)
        parts[i] = value_to_number(eval_arg(ctx, args, i));
    if (!parts[0] || !parts[1] || !parts[2]) return CellError::Value;
    i64 y = model::saturating_cast<i64>(*parts[0]);
    i64 m0 = saturating_add(model::saturating_cast<i64>(*parts[1]), -1);
    i64 d0 = saturating_add(model::saturating_cast<i64>(*parts[2]), -1);
    i64 year = saturating_add(y, floor_div(m0, 12));
    // The month within its year, 1 to 12; m0 % 12 keeps the far ends of the range from overflowing.
    const i64 month = (m0 % 12 + 12) % 12 + 1;
    i64 day_offset = std::clamp<i64>(d0, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max());
    return model::days_from_civil(year, month, 1) + static_cast<double>(day_offset);
}

CellValue time(EvalContext &ctx, FunctionArgs args) {
    if (args.empty()) return CellError::Error;
    double part[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < args.size(); ++i)
        part[i] = value_to_number(eval_arg(ctx, args, i)).value_or(0);
    double t = (part[0] * 3600 + part[1] * 60 + part[2]) / 86400;
    double f = t - std::trunc(t);
    return f < 0 ? f + 1 : f;
}

// The serial of the first argument: its error passed on, "#VALUE!" without a number.
std::expected<double, CellError> serial_arg(EvalContext &ctx, FunctionArgs args) {
    CellValue v = eval_arg(ctx, args, 0);
    if (auto e = as_error(v)) return std::unexpected(*e);
    auto n = value_to_number(v);
    if (!n) return std::unexpected(CellError::Value);
    return *n;
}

template <typename Part> CellValue serial_part(EvalContext &ctx, FunctionArgs args, Part &&part) {
    if (args.empty()) return CellError::Error;
    auto serial = serial_arg(ctx, args);
    if (!serial) return serial.error();
    return static_cast<double>(part(*serial));
}

CellValue weekday(EvalContext &ctx, FunctionArgs args) {
    double serial = 0;
    if (!args.empty()) {
        auto s = serial_arg(ctx, args);
        if (!s) return s.error();
        serial = *s;
    }
    int w = model::weekday_of_serial(serial); // Sunday 1 … Saturday 7
    std::optional<double> type;
    if (args.size() > 1) type = value_to_number(eval_arg(ctx, args, 1));
    i64 t = type ? model::saturating_cast<i64>(*type) : 1;
    if (t == 2) return static_cast<double>((w + 5) % 7 + 1); // Monday 1 … Sunday 7
    if (t == 3) return static_cast<double>((w + 5) % 7);     // Monday 0 … Sunday 6
    return static_cast<double>(w);
}

} // namespace

GroupResult call_date(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    if (name == "DATE") return date(ctx, args);
    if (name == "TIME") return time(ctx, args);
    if (name == "TODAY") return std::floor(now_serial());
    if (name == "NOW") return now_serial();
    if (name == "YEAR")
        return serial_part(ctx, args, [](double s) { return model::serial_to_civil(s).year; });
    if (name == "MONTH")
        return serial_part(ctx, args, [](double s) { return model::serial_to_civil(s).month; });
    if (name == "DAY") return serial_part(ctx, args, [](double s) { return model::serial_to_civil(s).day; });
    if (name == "HOUR") return serial_part(ctx, args, [](double s) { return time_of_day(s).hour; });
    if (name == "MINUTE") return serial_part(ctx, args, [](double s) { return time_of_day(s).minute; });
    if (name == "SECOND") return serial_part(ctx, args, [](double s) { return time_of_day(s).second; });
    if (name == "WEEKDAY") return weekday(ctx, args);
    return std::nullopt;
}

} // namespace plenko::formula
