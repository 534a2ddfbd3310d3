#include "src/formula/expr.hpp"

namespace plenko::formula {

namespace {

// The left operand of a Binary node, detached; null for any other node.
std::unique_ptr<Expr> take_lhs(Expr &e) {
    if (auto *b = std::get_if<ExprBinary>(&e.node)) return std::move(b->lhs);
    return nullptr;
}

} // namespace

Expr::Expr() : node(ExprNumber{}) {}

Expr::Expr(Expr &&other) noexcept : node(std::move(other.node)) {}

Expr &Expr::operator=(Expr &&other) noexcept {
    if (this != &other) {
        Expr old(std::move(*this));
        node = std::move(other.node);
    }
    return *this;
}

// Only the left spine of Binary nodes can be as long as the text; it is unlinked in a loop.
// Every other edge (a right operand, an operand, an argument) enters a higher precedence level
// or a counted nesting level, so the recursion through those is bounded by the parser's limit.
Expr::~Expr() {
    std::unique_ptr<Expr> next = take_lhs(*this);
    while (next) {
        std::unique_ptr<Expr> after = take_lhs(*next);
        next = std::move(after);
    }
}

std::unique_ptr<Expr> make_expr_ptr(Expr e) {
    return std::make_unique<Expr>(std::move(e));
}

} // namespace plenko::formula
