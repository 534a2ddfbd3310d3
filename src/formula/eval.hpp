#pragma once
// Evaluation of a sheet: literal cells become typed values, formula cells are parsed and their
// trees walked, references are followed with a per-pass value cache, and a cell reached again
// while it is being evaluated gives "#CYCLE!".
//
// The results are those of the plain recursive definition (a reference evaluates the cell it
// names, there and then, and a cell already in progress is a cycle), but the evaluator never
// recurses from cell to cell: the cells a formula names are computed first, in dependency order,
// with an explicit stack, and a formula that meets a cell still to be computed (only possible
// where references form a loop) is set aside and run again once that cell is known. Chains of
// any length therefore evaluate without exhausting the stack.
//
// Functions reach cells only through the Ref and Range nodes of their arguments; the evaluator
// relies on that to know in advance which cells a formula may read.

#include <cstdint>
#include <optional>
#include <span>

#include "src/formula/cell_value.hpp"
#include "src/formula/eval_context.hpp"
#include "src/formula/expr.hpp"

namespace plenko::formula {

// The value of every cell of the map (one entry per key), computed in one fresh pass; the
// non-formula cells of `text_cells` are text whatever they hold.
ValueMap evaluate_sheet(const CellMap &cells, const TextCells &text_cells = {});

// Evaluates every cell of the context not computed yet and hands over the values.
ValueMap evaluate_all(EvalContext &ctx);

// The value of one cell: Empty for a cell missing from the map or with an empty raw text, the
// literal value of a text not beginning with "=", otherwise the value of its formula (a parse
// error is the value). Computed once per pass; later calls copy the cached value.
CellValue eval_cell(EvalContext &ctx, std::uint32_t col, std::uint32_t row);

// The tree walker. A Range on its own is "#VALUE!"; a Call goes to call_function.
CellValue eval_expr(EvalContext &ctx, const Expr &expr);

// Evaluates both sides (left first, always both), then combines them.
CellValue eval_binary(EvalContext &ctx, const Expr &lhs, const Expr &rhs, BinaryOp op);

// Combines two operand values: the left error, then the right error wins; "&" joins texts;
// comparisons go to compare_values; arithmetic needs numbers on both sides ("#VALUE!"
// otherwise) and a division by zero of either sign is "#DIV/0!".
CellValue apply_binary(BinaryOp op, const CellValue &left, const CellValue &right);

// A comparison: numerically when both sides have numbers (NaN on either side is "#VALUE!"),
// otherwise their texts byte by byte, case-sensitive. Exact: no tolerance.
CellValue compare_values(BinaryOp op, const CellValue &a, const CellValue &b);

// The normalised corners of a Ref (the cell itself) or a Range; none for any other node.
std::optional<RangeBounds> ref_bounds(const Expr &expr);

} // namespace plenko::formula
