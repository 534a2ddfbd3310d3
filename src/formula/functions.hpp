#pragma once
// The built-in function library: dispatch of a call to its group.

#include <span>
#include <string_view>

#include "src/formula/cell_value.hpp"
#include "src/formula/eval_context.hpp"
#include "src/formula/expr.hpp"

namespace plenko::formula {

// Arguments arrive unevaluated; each function evaluates what it needs, in order.
using FunctionArgs = std::span<const Expr>;

// Asks the groups in order (aggregate, logical, math, text, lookup, date); the first that knows
// the name answers. An unknown name is "#NAME?". The name is matched exactly (the parser has
// upper-cased it).
CellValue call_function(EvalContext &ctx, std::string_view name, FunctionArgs args);

} // namespace plenko::formula
