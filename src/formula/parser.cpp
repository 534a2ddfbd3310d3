/*
 * Parses formula text by recursive descent, one function per precedence level. parse_formula
 * tokenizes the text and calls parse_comparison, which descends through concatenation, addition,
 * multiplication and unary to primaries; parentheses and call arguments loop back to
 * parse_comparison. Every binary level is built by parse_left_assoc. All functions share one
 * FormulaParser: `pos` is the read cursor, and `depth` is raised and lowered by NestingGuard
 * around each nested level. The first error returns straight up the call chain, and parsing
 * succeeds only when every token has been consumed.
 */
#include "src/formula/parser.hpp"

#include "src/model/cell_coord.hpp"
#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

// Null-safe, so a check past the last token (peek returns null) is simply false.
bool is_op(const Token *t, char op) {
    return t && t->kind == TokenKind::Op && t->op == op;
}

Expr binary(Expr lhs, Expr rhs, BinaryOp op) {
    return Expr(ExprBinary{make_expr_ptr(std::move(lhs)), make_expr_ptr(std::move(rhs)), op});
}

// Counts one nesting level for as long as it lives.
class NestingGuard {
  public:
    // The depth is raised before too_deep is checked, and the destructor lowers it on every
    // return, including the early error return of a level that is too deep.
    explicit NestingGuard(FormulaParser &p) : p_(p) { ++p_.depth; }
    ~NestingGuard() { --p_.depth; }
    bool too_deep() const { return p_.depth > MAX_FORMULA_NESTING; }
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;

  private:
    FormulaParser &p_;
};

// One left-associative level: operands from `next`, operators chosen by `op_of`.
template <typename Next, typename OpOf>
ParseResult parse_left_assoc(FormulaParser &p, Next next, OpOf op_of) {
    // Each new right operand is attached to the tree built so far, so "1-2-3" becomes (1-2)-3.
    ParseResult left = next(p);
    if (!left) return left;
    while (auto op = op_of(p.peek())) {
        ++p.pos;
        ParseResult right = next(p);
        if (!right) return right;
        left = binary(std::move(*left), std::move(*right), *op);
    }
    return left;
}

// Entered with `pos` on the "(" the caller peeked at. "F()" yields no arguments. "F(1,)" fails
// because the argument after the comma starts with ")", which parse_primary rejects.
ParseResult parse_call(FormulaParser &p, std::string_view name) {
    ++p.pos; // "("
    ExprCall call{model::ascii_upper(name), {}};
    if (!is_op(p.peek(), ')')) {
        call.args.reserve(4);
        while (true) {
            ParseResult arg = parse_comparison(p);
            if (!arg) return arg;
            call.args.push_back(std::move(*arg));
            if (!is_op(p.peek(), ',')) break;
            ++p.pos;
        }
    }
    // A missing or different closing token gives "#ERROR!", for example at the end of "F(1".
    auto close = p.next_token();
    if (!close || close->kind != TokenKind::Op || close->op != ')') return std::unexpected(CellError::Error);
    return Expr(std::move(call));
}

ParseResult parse_primary(FormulaParser &p) {
    auto tok = p.next_token();
    if (!tok) return std::unexpected(CellError::Error);
    switch (tok->kind) {
    case TokenKind::Number:
        return Expr(ExprNumber{tok->number});
    case TokenKind::Text:
        return Expr(ExprText{std::string(tok->text)});
    case TokenKind::Op:
        if (tok->op == '(') {
            ParseResult inner = parse_comparison(p);
            if (!inner) return inner;
            auto close = p.next_token();
            if (!close || close->kind != TokenKind::Op || close->op != ')')
                return std::unexpected(CellError::Error);
            return inner;
        }
        return std::unexpected(CellError::Error);
    case TokenKind::Ident: {
        // A word followed by "(" is always a call, even "TRUE(". TRUE and FALSE are matched in any
        // case.
        if (is_op(p.peek(), '(')) return parse_call(p, tok->text);
        if (model::ascii_iequals(tok->text, "TRUE")) return Expr(ExprBool{true});
        if (model::ascii_iequals(tok->text, "FALSE")) return Expr(ExprBool{false});
        // Both ends must be words that parse as A1 references, so "A1:3" is "#REF!". The corners
        // are stored as written, not reordered.
        if (is_op(p.peek(), ':')) {
            ++p.pos;
            auto second = p.next_token();
            if (!second || second->kind != TokenKind::Ident) return std::unexpected(CellError::Ref);
            auto a = model::parse_a1(tok->text);
            auto b = model::parse_a1(second->text);
            if (!a || !b) return std::unexpected(CellError::Ref);
            return Expr(ExprRange{a->col, a->row, b->col, b->row});
        }
        if (auto a = model::parse_a1(tok->text)) return Expr(ExprRef{a->col, a->row});
        return std::unexpected(CellError::Name);
    }
    default:
        return std::unexpected(CellError::Error);
    }
}

} // namespace

std::optional<Token> FormulaParser::next_token() {
    if (pos >= tokens.size()) return std::nullopt;
    return tokens[pos++];
}

// Comparisons chain to the left, so "1<2<3" is (1<2)<3. Parentheses and call arguments pass
// through here, so each of them adds one nesting level.
ParseResult parse_comparison(FormulaParser &p) {
    NestingGuard guard(p);
    if (guard.too_deep()) return std::unexpected(CellError::Error);
    return parse_left_assoc(p, parse_concat, [](const Token *t) -> std::optional<BinaryOp> {
        if (!t) return std::nullopt;
        switch (t->kind) {
        case TokenKind::Lt:
            return BinaryOp::Lt;
        case TokenKind::Gt:
            return BinaryOp::Gt;
        case TokenKind::Le:
            return BinaryOp::Le;
        case TokenKind::Ge:
            return BinaryOp::Ge;
        case TokenKind::Eq:
            return BinaryOp::Eq;
        case TokenKind::Ne:
            return BinaryOp::Ne;
        default:
            return std::nullopt;
        }
    });
}

ParseResult parse_concat(FormulaParser &p) {
    return parse_left_assoc(p, parse_additive, [](const Token *t) -> std::optional<BinaryOp> {
        if (is_op(t, '&')) return BinaryOp::Concat;
        return std::nullopt;
    });
}

ParseResult parse_additive(FormulaParser &p) {
    return parse_left_assoc(p, parse_multiplicative, [](const Token *t) -> std::optional<BinaryOp> {
        if (is_op(t, '+')) return BinaryOp::Add;
        if (is_op(t, '-')) return BinaryOp::Sub;
        return std::nullopt;
    });
}

ParseResult parse_multiplicative(FormulaParser &p) {
    return parse_left_assoc(p, parse_unary, [](const Token *t) -> std::optional<BinaryOp> {
        if (is_op(t, '*')) return BinaryOp::Mul;
        if (is_op(t, '/')) return BinaryOp::Div;
        return std::nullopt;
    });
}

ParseResult parse_unary(FormulaParser &p) {
    const Token *t = p.peek();
    // Each sign recurses with its own guard, so "--1" becomes two nested ExprUnary nodes, each
    // holding its sign character.
    if (is_op(t, '-') || is_op(t, '+')) {
        char sign = t->op;
        ++p.pos;
        NestingGuard guard(p);
        if (guard.too_deep()) return std::unexpected(CellError::Error);
        ParseResult operand = parse_unary(p);
        if (!operand) return operand;
        return Expr(ExprUnary{make_expr_ptr(std::move(*operand)), sign});
    }
    ParseResult expr = parse_primary(p);
    if (!expr) return expr;
    // Each "%" divides what is already built by 100, so "50%%" is 50/100/100.
    while (is_op(p.peek(), '%')) {
        ++p.pos;
        expr = binary(std::move(*expr), Expr(ExprNumber{100.0}), BinaryOp::Div);
    }
    // "^" is checked after "%", so "2%^2" is (2/100)^2. The exponent is parsed by parse_unary,
    // which takes any "^" of its own and makes the operator right-associative.
    if (is_op(p.peek(), '^')) {
        ++p.pos;
        NestingGuard guard(p);
        if (guard.too_deep()) return std::unexpected(CellError::Error);
        ParseResult rhs = parse_unary(p);
        if (!rhs) return rhs;
        return binary(std::move(*expr), std::move(*rhs), BinaryOp::Pow);
    }
    return expr;
}

ParseResult parse_formula(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(tokens.error());
    FormulaParser p{std::move(*tokens)};
    ParseResult e = parse_comparison(p);
    if (!e) return e;
    // Tokens left over after a complete expression, as in "1 2" or "1)", make the whole formula
    // "#ERROR!".
    if (p.pos < p.tokens.size()) return std::unexpected(CellError::Error);
    return e;
}

} // namespace plenko::formula
