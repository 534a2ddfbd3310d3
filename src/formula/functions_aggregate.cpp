// The aggregate group: SUM, PRODUCT, AVERAGE, MEDIAN, MIN, MAX, COUNT, COUNTA, COUNTBLANK, and
// the criteria functions (answered in functions_lookup.cpp).
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "src/formula/function_groups.hpp"

namespace plenko::formula {

namespace {

// Calls f(number) for each number collect_numbers would take; the first error is returned.
template <typename F> std::optional<CellError> fold_numbers(EvalContext &ctx, FunctionArgs args, F &&f) {
    // Set by the callback so the error can leave the nested walk: returning false stops a Range
    // walk, and the check after each argument keeps later arguments from being evaluated.
    std::optional<CellError> error;
    for (const Expr &arg : args) {
        for_each_arg_value(ctx, arg, [&](const CellValue &v) {
            // Index 1 is the number and 3 the boolean, read with get<double> and get<bool>; index
            // 4 is the error. Every other alternative is skipped.
            switch (v.index()) {
            case 1:
                f(std::get<double>(v));
                break;
            case 3:
                f(std::get<bool>(v) ? 1.0 : 0.0);
                break;
            case 4:
                error = std::get<CellError>(v);
                return false;
            default:
                break;
            }
            return true;
        });
        if (error) return error;
    }
    return std::nullopt;
}

CellValue sum(EvalContext &ctx, FunctionArgs args) {
    double total = 0;
    // No numbers at all leave the sum at 0.
    if (auto e = fold_numbers(ctx, args, [&](double x) { total += x; })) return *e;
    return total;
}

CellValue product(EvalContext &ctx, FunctionArgs args) {
    double total = 1;
    if (auto e = fold_numbers(ctx, args, [&](double x) { total *= x; })) return *e;
    return total;
}

CellValue average(EvalContext &ctx, FunctionArgs args) {
    double total = 0;
    double count = 0;
    if (auto e = fold_numbers(ctx, args, [&](double x) {
            total += x;
            count += 1;
        }))
        return *e;
    // No numbers counted means there is nothing to divide by.
    if (count == 0) return CellError::DivZero;
    return total / count;
}

CellValue median(EvalContext &ctx, FunctionArgs args) {
    auto numbers = collect_numbers(ctx, args);
    if (!numbers) return numbers.error();
    auto m = median_of(std::move(*numbers));
    // median_of gives none only for an empty list.
    if (!m) return CellError::Num;
    return *m;
}

// MIN and MAX: NaN never replaces the running value; no numbers at all give 0.
template <bool IsMax> CellValue extreme(EvalContext &ctx, FunctionArgs args) {
    // NaN compares false against anything, so it never becomes best; an infinite start lets any
    // finite value replace it.
    double best = IsMax ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool any = false;
    if (auto e = fold_numbers(ctx, args, [&](double x) {
            any = true;
            if (IsMax ? x > best : x < best) best = x;
        }))
        return *e;
    // The flag tells "no numbers" (0) apart from numbers that are all the starting infinity:
    // MAX(-1/0) stays -inf rather than becoming 0.
    return any ? best : 0.0;
}

// The counting functions look at every value and never stop at an error.
template <typename Pred>
CellValue count_values(EvalContext &ctx, FunctionArgs args, Pred counts, bool empty_cells_count) {
    // Kept in 128 bits because the unvisited count of a large range can exceed 64 bits; the
    // conversion to double below may round very large counts.
    unsigned __int128 n = 0;
    for (const Expr &arg : args) {
        unsigned __int128 unvisited = for_each_arg_value(ctx, arg, [&](const CellValue &v) {
            if (counts(v)) ++n;
            return true;
        });
        // Cells outside the sheet are never visited and are all Empty, so they are added here only
        // for COUNTBLANK. For example, A1:A10 with 3 populated cells adds 7.
        if (empty_cells_count) n += unvisited;
    }
    return static_cast<double>(n);
}

using Impl = CellValue (*)(EvalContext &, FunctionArgs);

struct Entry {
    std::string_view name;
    Impl impl;
};

constexpr Entry TABLE[] = {
    {"SUM", sum},
    {"PRODUCT", product},
    {"AVERAGE", average},
    {"MEDIAN", median},
    {"MIN", extreme<false>},
    {"MAX", extreme<true>},
    {"COUNT",
     [](EvalContext &ctx, FunctionArgs args) {
         return count_values(
             ctx, args, [](const CellValue &v) { return v.index() == 1; }, false);
     }},
    {"COUNTA",
     [](EvalContext &ctx, FunctionArgs args) {
         return count_values(
             ctx, args, [](const CellValue &v) { return !is_empty(v); }, false);
     }},
    {"COUNTBLANK",
     [](EvalContext &ctx, FunctionArgs args) {
         return count_values(
             ctx, args, [](const CellValue &v) { return is_empty(v); }, true);
     }},
};

constexpr std::string_view CRITERIA[] = {"SUMIF", "COUNTIF", "AVERAGEIF", "COUNTIFS", "SUMIFS", "AVERAGEIFS"};

// Sort key of the IEEE total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int64_t total_order_key(double x) {
    // For negative values, flipping every bit but the sign reverses their order, so -2.0 sorts
    // below -1.0, and -0.0 gets key -1, just below +0's key of 0.
    auto bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

} // namespace

std::expected<std::vector<double>, CellError> collect_numbers(EvalContext &ctx, FunctionArgs args) {
    std::vector<double> out;
    if (auto e = fold_numbers(ctx, args, [&](double x) { out.push_back(x); })) return std::unexpected(*e);
    return out;
}

std::optional<double> median_of(std::vector<double> numbers) {
    if (numbers.empty()) return std::nullopt;
    std::sort(numbers.begin(), numbers.end(),
              [](double a, double b) { return total_order_key(a) < total_order_key(b); });
    std::size_t n = numbers.size();
    if (n % 2 == 1) return numbers[n / 2];
    double a = numbers[n / 2 - 1], b = numbers[n / 2];
    constexpr double half_max = std::numeric_limits<double>::max() / 2;
    // Halving each value first keeps the sum from overflowing: two values of DBL_MAX give DBL_MAX
    // instead of inf.
    if (std::fabs(a) > half_max || std::fabs(b) > half_max) return a * 0.5 + b * 0.5;
    return (a + b) * 0.5;
}

// The direct table is searched before the criteria names; none lets call_function try the next
// group.
GroupResult call_aggregate(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    for (const Entry &e : TABLE)
        if (e.name == name) return e.impl(ctx, args);
    for (std::string_view c : CRITERIA)
        if (c == name) return call_criteria(ctx, name, args);
    return std::nullopt;
}

} // namespace plenko::formula
