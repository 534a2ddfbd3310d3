// The math group: ABS, SQRT, INT, FLOOR, SIGN, EXP, LN, LOG10, LOG, PI, ROUND, ROUNDDOWN, TRUNC,
// ROUNDUP, MOD, POWER, CEILING.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/formula/function_groups.hpp"
#include "src/model/number.hpp"

namespace plenko::formula {

namespace {

// The number of argument i: its error, "#VALUE!" without a number, else the number.
std::expected<double, CellError> number_arg(EvalContext &ctx, FunctionArgs args, std::size_t i) {
    CellValue v = eval_arg(ctx, args, i);
    if (auto *e = as_error(v)) return std::unexpected(*e);
    auto x = value_to_number(v);
    if (!x) return std::unexpected(CellError::Value);
    return *x;
}

// The shared shape of the one-argument functions (FLOOR and CEILING ignore a second argument).
template <double (*F)(double)> CellValue unary(EvalContext &ctx, FunctionArgs args) {
    if (args.empty()) return CellError::Error;
    auto x = number_arg(ctx, args, 0);
    if (!x) return x.error();
    return F(*x);
}

double abs_(double x) {
    return std::fabs(x);
}
double sqrt_(double x) {
    return std::sqrt(x);
}
double floor_(double x) {
    return std::floor(x);
}
double ceil_(double x) {
    return std::ceil(x);
}
// 1 with the sign of x: SIGN(0) is 1 and SIGN(-0) is -1; NaN stays NaN.
double sign_(double x) {
    return std::isnan(x) ? x : std::copysign(1.0, x);
}
double exp_(double x) {
    return std::exp(x);
}
double ln_(double x) {
    return std::log(x);
}
double log10_(double x) {
    return std::log10(x);
}

constexpr double LN_10 = 2.302585092994046;

CellValue log_(EvalContext &ctx, FunctionArgs args) {
    double x = 0; // LOG() reads a missing x as 0
    if (!args.empty()) {
        auto v = number_arg(ctx, args, 0);
        if (!v) return v.error();
        x = *v;
    }
    if (args.size() >= 2) {
        // A base without a number (an error included) falls back to 10.
        if (auto b = value_to_number(eval_arg(ctx, args, 1))) return std::log(x) / std::log(*b);
    }
    return std::log(x) / LN_10;
}

// Two numbers, exactly two arguments: a's error, then b's error, then "#VALUE!".
std::expected<std::pair<double, double>, CellError> two_numbers(EvalContext &ctx, FunctionArgs args) {
    if (args.size() != 2) return std::unexpected(CellError::Error);
    CellValue a = eval_arg(ctx, args, 0);
    CellValue b = eval_arg(ctx, args, 1);
    if (auto *e = as_error(a)) return std::unexpected(*e);
    if (auto *e = as_error(b)) return std::unexpected(*e);
    auto x = value_to_number(a);
    auto y = value_to_number(b);
    if (!x || !y) return std::unexpected(CellError::Value);
    return std::pair{*x, *y};
}

CellValue mod_(EvalContext &ctx, FunctionArgs args) {
    auto ab = two_numbers(ctx, args);
    if (!ab) return ab.error();
    auto [a, b] = *ab;
    if (b == 0.0) return CellError::DivZero;
    double r = a - b * std::floor(a / b);
    // Rounding can land exactly on the divisor (MOD(-1E-20, 3)); the remainder is then 0.
    if (r == b) return 0.0;
    return r;
}

CellValue power_(EvalContext &ctx, FunctionArgs args) {
    auto ab = two_numbers(ctx, args);
    if (!ab) return ab.error();
    return std::pow(ab->first, ab->second);
}

using Impl = CellValue (*)(EvalContext &, FunctionArgs);

struct Entry {
    std::string_view name;
    Impl impl;
};

constexpr Entry TABLE[] = {
    {"ABS", unary<abs_>},
    {"SQRT", unary<sqrt_>},
    {"INT", unary<floor_>},
    {"FLOOR", unary<floor_>},
    {"SIGN", unary<sign_>},
    {"EXP", unary<exp_>},
    {"LN", unary<ln_>},
    {"LOG10", unary<log10_>},
    {"LOG", log_},
    {"PI", [](EvalContext &, FunctionArgs) -> CellValue { return std::numbers::pi; }},
    {"ROUND", [](EvalContext &ctx, FunctionArgs args) { return round_with_mode(ctx, args, 0); }},
    {"ROUNDDOWN", [](EvalContext &ctx, FunctionArgs args) { return round_with_mode(ctx, args, 1); }},
    {"TRUNC", [](EvalContext &ctx, FunctionArgs args) { return round_with_mode(ctx, args, 1); }},
    {"ROUNDUP", [](EvalContext &ctx, FunctionArgs args) { return round_with_mode(ctx, args, 2); }},
    {"MOD", mod_},
    {"POWER", power_},
    {"CEILING", unary<ceil_>},
};

} // namespace

CellValue round_with_mode(EvalContext &ctx, FunctionArgs args, int mode) {
    if (args.empty()) return CellError::Error;
    auto xv = number_arg(ctx, args, 0);
    if (!xv) return xv.error();
    double x = *xv;
    std::int64_t digits = 0;
    if (args.size() >= 2) {
        if (auto d = value_to_number(eval_arg(ctx, args, 1)))
            digits = std::clamp<std::int64_t>(model::saturating_cast<std::int64_t>(*d), -308, 308);
    }
    double power = 1;
    for (std::int64_t i = 0; i < (digits < 0 ? -digits : digits); ++i)
        power *= 10;
    double f = digits < 0 ? 1 / power : power;
    double y = x * f;
    if (!std::isfinite(y)) return x;
    double r;
    switch (mode) {
    case 0:
        r = std::trunc(y + std::copysign(0.49999999999999994, y));
        break;
    case 1:
        r = std::trunc(y);
        break;
    default:
        r = y >= 0 ? std::ceil(y) : std::floor(y);
        break;
    }
    return r / f;
}

GroupResult call_math(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    for (const Entry &e : TABLE)
        if (e.name == name) return e.impl(ctx, args);
    return std::nullopt;
}

} // namespace plenko::formula
