#pragma once
// Formulas written into other programs' files, printed from the parse tree so that they mean
// there what they mean here: parentheses wherever the file grammar groups differently (a sign
// binds tighter than "^" there, and "^" groups to the left), the function-name prefixes each
// format requires, and each format's reference and separator syntax.

#include <optional>
#include <string>
#include <string_view>

#include "src/formula/expr.hpp"
#include "src/interchange/import_formula.hpp"

namespace plenko::interchange {

// The tree as formula text of the dialect, without a leading "=":
// Excel: "SUM(A1:B2)*-(2^2)", "_xlfn.IFS(...)", "FLOOR(A1,1)";
// OpenFormula: "SUM([.A1:.B2])*-(2^2)", "COM.MICROSOFT.IFS(...;...)", "TRUE()".
std::string print_formula(const formula::Expr &expr, FormulaDialect dialect);

// A cell's formula ("=..." as the program stores it) in the dialect, without "="; none when it
// does not parse (the writer then falls back to the text as it is).
std::optional<std::string> export_formula(std::string_view raw, FormulaDialect dialect);

} // namespace plenko::interchange
