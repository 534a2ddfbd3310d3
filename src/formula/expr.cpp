#include "src/formula/expr.hpp"

namespace plenko::formula {

namespace {

bool has_children(const Expr &e) {
    if (auto *u = std::get_if<ExprUnary>(&e.node)) return u->operand != nullptr;
    if (auto *b = std::get_if<ExprBinary>(&e.node)) return b->lhs != nullptr || b->rhs != nullptr;
    if (auto *c = std::get_if<ExprCall>(&e.node)) return !c->args.empty();
    return false;
}

// Moves the children of `e` into `out`, leaving `e` without children.
void take_children(Expr &e, std::vector<Expr> &out) {
    auto take = [&out](std::unique_ptr<Expr> &p) {
        if (!p) return;
        out.push_back(std::move(*p));
        p.reset(); // the moved-from node has no children left
    };
    if (auto *u = std::get_if<ExprUnary>(&e.node)) {
        take(u->operand);
    } else if (auto *b = std::get_if<ExprBinary>(&e.node)) {
        take(b->lhs);
        take(b->rhs);
    } else if (auto *c = std::get_if<ExprCall>(&e.node)) {
        for (Expr &a : c->args)
            out.push_back(std::move(a));
        c->args.clear();
    }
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

Expr::~Expr() {
    if (!has_children(*this)) return;
    std::vector<Expr> pending;
    take_children(*this, pending);
    while (!pending.empty()) {
        Expr e = std::move(pending.back());
        pending.pop_back();
        take_children(e, pending);
    }
}

std::unique_ptr<Expr> make_expr_ptr(Expr e) {
    return std::make_unique<Expr>(std::move(e));
}

} // namespace plenko::formula
