// The logical group: IF, IFS, IFERROR, IFNA, SWITCH, TRUE, FALSE, XOR, AND, OR, NOT.
#include "src/formula/function_groups.hpp"

namespace plenko::formula {

namespace {

CellValue if_(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 2) return CellError::Error;
    CellValue cond = eval_arg(ctx, args, 0);
    if (auto *e = as_error(cond)) return *e;
    if (is_truthy(cond)) return eval_arg(ctx, args, 1);
    if (args.size() >= 3) return eval_arg(ctx, args, 2);
    return false;
}

CellValue ifs(EvalContext &ctx, FunctionArgs args) {
    // Conditions sit at even positions and results at the odd positions after them. An odd last
    // argument is never read, because the loop needs both i and i + 1. So IFS(a, b, c) tests only
    // a, and gives #N/A when a is false.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        CellValue cond = eval_arg(ctx, args, i);
        if (auto *e = as_error(cond)) return *e;
        if (is_truthy(cond)) return eval_arg(ctx, args, i + 1);
    }
    return CellError::NotAvailable;
}

CellValue iferror(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 2) return CellError::Error;
    CellValue v = eval_arg(ctx, args, 0);
    // Any error kind triggers the fallback. The second argument is evaluated only in that case.
    if (as_error(v)) return eval_arg(ctx, args, 1);
    return v;
}

CellValue ifna(EvalContext &ctx, FunctionArgs args) {
    if (args.size() < 2) return CellError::Error;
    CellValue v = eval_arg(ctx, args, 0);
    // Only #N/A is replaced. Every other error, like every non-error value, is returned unchanged.
    if (auto *e = as_error(v); e && *e == CellError::NotAvailable) return eval_arg(ctx, args, 1);
    return v;
}

CellValue switch_(EvalContext &ctx, FunctionArgs args) {
    if (args.empty()) return CellError::Error;
    // An error subject is not returned at once; it is compared with values_equal like any other
    // value.
    CellValue subject = eval_arg(ctx, args, 0);
    std::size_t rest = args.size() - 1;
    for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
        if (values_equal(subject, eval_arg(ctx, args, i))) return eval_arg(ctx, args, i + 1);
    }
    // rest counts the arguments after the subject; an odd count leaves a default. For SWITCH(x, 1,
    // "a", 2, "b", "z"), rest is 5, so the loop compares x with the arguments at positions 1 and
    // 3, and "z" is the fallback.
    if (rest % 2 == 1) return eval_arg(ctx, args, args.size() - 1);
    return CellError::NotAvailable;
}

CellValue and_(EvalContext &ctx, FunctionArgs args) {
    auto t = collect_booleans(ctx, args);
    if (!t) return t.error();
    // With no counted values false_count stays 0, so AND() and AND of text-only arguments give
    // TRUE.
    return t->false_count == 0;
}

CellValue or_(EvalContext &ctx, FunctionArgs args) {
    auto t = collect_booleans(ctx, args);
    if (!t) return t.error();
    return t->true_count > 0;
}

CellValue xor_(EvalContext &ctx, FunctionArgs args) {
    auto t = collect_booleans(ctx, args);
    if (!t) return t.error();
    // The result is TRUE when the number of nonzero values is odd; false values never change it.
    return (t->true_count & 1) == 1;
}

CellValue not_(EvalContext &ctx, FunctionArgs args) {
    if (args.size() != 1) return CellError::Error;
    auto x = value_to_number(eval_arg(ctx, args, 0));
    if (!x) return CellError::Value; // an error argument is "#VALUE!" too
    return *x == 0.0;
}

using Impl = CellValue (*)(EvalContext &, FunctionArgs);

struct Entry {
    std::string_view name;
    Impl impl;
};

constexpr Entry TABLE[] = {
    {"IF", if_},
    {"IFS", ifs},
    {"IFERROR", iferror},
    {"IFNA", ifna},
    {"SWITCH", switch_},
    {"TRUE", [](EvalContext &, FunctionArgs) -> CellValue { return true; }},
    {"FALSE", [](EvalContext &, FunctionArgs) -> CellValue { return false; }},
    {"XOR", xor_},
    {"AND", and_},
    {"OR", or_},
    {"NOT", not_},
};

} // namespace

// Nonzero numbers count as true and zeros as false, while values without a number are skipped. The
// first error ends the walk over all arguments and becomes the result.
std::expected<TruthCounts, CellError> collect_booleans(EvalContext &ctx, FunctionArgs args) {
    TruthCounts t;
    std::optional<CellError> error;
    for (const Expr &arg : args) {
        unsigned __int128 empties = for_each_arg_value(ctx, arg, [&](const CellValue &v) {
            if (auto *e = as_error(v)) {
                error = *e;
                return false;
            }
            if (auto x = value_to_number(v)) {
                if (*x != 0.0)
                    ++t.true_count;
                else
                    ++t.false_count;
            }
            return true;
        });
        if (error) return std::unexpected(*error);
        t.false_count += empties; // cells outside the sheet are empty, and empty is FALSE
    }
    return t;
}

GroupResult call_logical(EvalContext &ctx, std::string_view name, FunctionArgs args) {
    // Names are compared exactly, so case matters; nullopt tells the caller that this group has no
    // such function.
    for (const Entry &e : TABLE)
        if (e.name == name) return e.impl(ctx, args);
    return std::nullopt;
}

} // namespace plenko::formula
