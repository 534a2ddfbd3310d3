#pragma once
// The contract between the dispatcher and the function groups, and the argument readers the
// groups share.
//
// Conventions every group follows unless a function says otherwise:
// - Too few arguments give "#ERROR!"; surplus arguments are ignored and never evaluated.
// - An argument is evaluated with eval_expr; a Range evaluated that way is "#VALUE!". Functions
//   that take ranges walk them with for_each_arg_value / walk_range (populated cells only, rows
//   outer) and account for the empty cells arithmetically; they never expand a range cell by
//   cell.
// - An argument's error is the result, unless the function looks for errors or ignores
//   non-numbers.
// - A text result goes through text_result, so that texts beyond MAX_TEXT_CHARS are "#VALUE!";
//   a function that builds a text by repetition checks the size before building it.
// - Functions read cells only through their arguments' Ref and Range nodes, keep no state and
//   have no effect besides the value they return: an evaluation may be cut short and run again
//   (see eval.hpp), and while EvalContext::suspended() is true every value read is a placeholder.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "src/formula/eval.hpp"
#include "src/formula/functions.hpp"

namespace plenko::formula {

// A group's answer: none when the name is not one of its own.
using GroupResult = std::optional<CellValue>;

GroupResult call_aggregate(EvalContext &ctx, std::string_view name, FunctionArgs args);
GroupResult call_logical(EvalContext &ctx, std::string_view name, FunctionArgs args);
GroupResult call_math(EvalContext &ctx, std::string_view name, FunctionArgs args);
GroupResult call_text(EvalContext &ctx, std::string_view name, FunctionArgs args);
GroupResult call_lookup(EvalContext &ctx, std::string_view name, FunctionArgs args);
GroupResult call_date(EvalContext &ctx, std::string_view name, FunctionArgs args);

// SUMIF, COUNTIF, AVERAGEIF, COUNTIFS, SUMIFS, AVERAGEIFS: named in the aggregate group and
// answered with the lookup group's criteria (functions_lookup.cpp).
GroupResult call_criteria(EvalContext &ctx, std::string_view name, FunctionArgs args);

// eval_expr of argument i (which must exist).
inline CellValue eval_arg(EvalContext &ctx, FunctionArgs args, std::size_t i) {
    return eval_expr(ctx, args[i]);
}

// Calls f(const CellValue&) for each value an argument gives: a Range node its populated
// cells, rows outer; any other node its one value from eval_expr. f returns false to stop.
// Returns the number of cells of a Range that were not visited because they are not in the
// sheet (each is Empty); 0 for other nodes. The count is only meaningful when f never stopped.
template <typename F> unsigned __int128 for_each_arg_value(EvalContext &ctx, const Expr &arg, F &&f) {
    if (std::holds_alternative<ExprRange>(arg.node)) {
        RangeBounds b = *ref_bounds(arg);
        std::uint64_t visited =
            walk_range(ctx, b, [&](std::uint32_t, std::uint32_t, const CellValue &v) { return f(v); });
        return b.area() - visited;
    }
    f(eval_expr(ctx, arg));
    return 0;
}

// The numbers of the arguments for SUM, PRODUCT, AVERAGE, MEDIAN, MIN and MAX: numbers and
// booleans (as 1 and 0) are taken, empty cells and texts (numeric texts too) skipped; the first
// error ends the reading (later arguments are not evaluated) and is the result.
std::expected<std::vector<double>, CellError> collect_numbers(EvalContext &ctx, FunctionArgs args);

// The truth values of AND, OR and XOR, counted rather than listed (a range may span billions
// of empty cells, each FALSE): every value with a number (empty as 0, booleans, numbers,
// numeric texts) is true when that number is not 0 (NaN is true); other texts are skipped; the
// first error ends the reading and is the result.
struct TruthCounts {
    unsigned __int128 true_count = 0;
    unsigned __int128 false_count = 0;
};
std::expected<TruthCounts, CellError> collect_booleans(EvalContext &ctx, FunctionArgs args);

// The middle of the numbers in IEEE total order (the mean of the two middle ones for an even
// count, formed without overflow); none for no numbers.
std::optional<double> median_of(std::vector<double> numbers);

// ROUND (mode 0, half away from zero), ROUNDDOWN/TRUNC (mode 1, toward zero), ROUNDUP (mode 2,
// away from zero) of x at the given digits (truncated toward zero, clamped to -308..308). Where
// x × 10^digits is not finite, x comes back unchanged.
CellValue round_with_mode(EvalContext &ctx, FunctionArgs args, int mode);

} // namespace plenko::formula
