#pragma once
// The recursive-descent parser of formula text. Parsing yields one tree for the whole text or
// one error: "#ERROR!" for malformed text, "#REF!" for a range whose ends are not both cell
// references, "#NAME?" for a word that is neither a call, TRUE/FALSE nor a cell reference.
// The parser is pure and keeps no state between calls.

#include <cstddef>
#include <expected>
#include <string_view>
#include <vector>

#include "src/formula/cell_value.hpp"
#include "src/formula/expr.hpp"
#include "src/formula/token.hpp"

namespace plenko::formula {

// Deepest nesting the parser follows: each pair of parentheses, each call's arguments, each
// prefix sign and each "^" counts one level. A formula nested deeper is "#ERROR!", so parsing,
// evaluating and freeing any tree stays well within a thread's stack (about 1 MiB at the
// deepest in an optimised build).
inline constexpr int MAX_FORMULA_NESTING = 256;

struct FormulaParser {
    std::vector<Token> tokens;
    std::size_t pos = 0; // the next unread token
    int depth = 0;

    const Token *peek() const { return pos < tokens.size() ? &tokens[pos] : nullptr; }
    // A copy of the next token, advancing past it; none at the end.
    std::optional<Token> next_token();
};

using ParseResult = std::expected<Expr, CellError>;

// The whole entry: `text` is the formula without its leading "=".
ParseResult parse_formula(std::string_view text);

// The levels, lowest precedence first. parse_comparison is the entry for the whole formula,
// each function argument and the inside of parentheses.
ParseResult parse_comparison(FormulaParser &p);
ParseResult parse_concat(FormulaParser &p);
ParseResult parse_additive(FormulaParser &p);
ParseResult parse_multiplicative(FormulaParser &p);
// Prefix signs, the primary, postfix "%" and a right-associative "^" whose exponent is itself
// a full unary: '-2^2' is -(2^2), '2^3^2' is 2^9, '2^-1' is 0.5.
ParseResult parse_unary(FormulaParser &p);

} // namespace plenko::formula
