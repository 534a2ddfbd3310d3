#include "src/formula/eval.hpp"

#include <cmath>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>

#include "src/formula/functions.hpp"
#include "src/formula/parser.hpp"

namespace plenko::formula {

namespace {

const CellValue CYCLE_VALUE{CellError::Cycle};
const CellValue EMPTY_VALUE{Empty{}};
// What a suspended evaluation reads; its result is discarded, so it is never seen.
const CellValue PLACEHOLDER{CellError::Error};

bool is_formula(const std::string &raw) {
    return !raw.empty() && raw.front() == '=';
}

// One formula's failure stays in its cell: anything thrown while it is parsed or evaluated (a
// text too large to allocate, a fault in a function) becomes that cell's "#ERROR!" instead of
// ending the program with the whole sheet.
ParseResult parse_cell(const std::string &raw) {
    try {
        return parse_formula(std::string_view(raw).substr(1));
    } catch (const std::exception &) {
        return std::unexpected(CellError::Error);
    }
}

} // namespace

// The scheduling of formula cells. Two mechanisms keep the stack flat:
//
// 1. Before a formula is evaluated, the formulas it names (its Ref and Range nodes) are visited
//    depth first with an explicit stack, and each one whose named formulas are all computed is
//    evaluated on the way back. Its evaluation reads only computed cells, so its value is the one
//    the recursive definition gives whenever it is reached. A formula that names one still open
//    (a loop of references) is marked Deferred instead.
// 2. A Deferred formula is evaluated for real on an explicit stack of frames. When its walk
//    reaches a formula not computed yet, the walk is suspended (placeholders are read until it
//    ends), that cell gets a frame of its own with the outer frames still in progress, exactly
//    as recursion would have it, and the outer formula runs again from the start once the cell
//    is known. A rerun reads the same values as before up to that cell, so the final value is the
//    recursive one.
class Evaluator {
  public:
    using State = EvalContext::State;

    static const CellValue &value_of(EvalContext &ctx, std::uint32_t s) {
        switch (ctx.states_[s]) {
        case State::Done:
            return ctx.values_[s];
        case State::InProgress:
            return CYCLE_VALUE;
        default:
            break;
        }
        const std::string &raw = ctx.slot_raw(s);
        if (!is_formula(raw)) {
            ctx.values_[s] = stored_value(raw, ctx.slot_is_text(s));
            ctx.states_[s] = State::Done;
            return ctx.values_[s];
        }
        if (ctx.suspended_) return PLACEHOLDER;
        if (ctx.depth_ > 0) {
            ctx.suspended_ = true;
            ctx.wanted_ = s;
            return PLACEHOLDER;
        }
        run_from(ctx, s);
        return ctx.values_[s];
    }

  private:
    static CellValue evaluate_tree(EvalContext &ctx, const ParseResult &tree) {
        if (!tree) return tree.error();
        ++ctx.depth_;
        CellValue v;
        try {
            v = eval_expr(ctx, *tree);
        } catch (const std::exception &) {
            v = CellError::Error; // see parse_cell
        }
        --ctx.depth_;
        return v;
    }

    // The formula cells a tree names that are not computed yet, produced one at a time in the
    // order evaluation would read them (left operand first, arguments in order, ranges rows
    // outer). Lazy, so that an open cell holds its tree and a cursor rather than the list of
    // every cell its ranges cover: a chain of open cells each summing the cells below it would
    // otherwise hold a quadratic number of entries.
    class DepCursor {
      public:
        explicit DepCursor(const Expr *root) {
            if (root) todo_.push_back(root);
        }

        // The next such cell; NO_SLOT when there are none left.
        std::uint32_t next(EvalContext &ctx) {
            while (true) {
                if (in_range_) {
                    std::uint32_t s = next_in_range(ctx);
                    if (s != EvalContext::NO_SLOT) return s;
                    in_range_ = false;
                }
                if (todo_.empty()) return EvalContext::NO_SLOT;
                const Expr *e = todo_.back();
                todo_.pop_back();
                std::uint32_t found = EvalContext::NO_SLOT;
                std::visit(
                    [&](const auto &n) {
                        using N = std::decay_t<decltype(n)>;
                        if constexpr (std::is_same_v<N, ExprRef>) {
                            std::uint32_t s = ctx.find_slot(n.col, n.row);
                            if (pending(ctx, s)) found = s;
                        } else if constexpr (std::is_same_v<N, ExprRange>) {
                            range_ = *ref_bounds(*e);
                            slot_ = ctx.lower_bound(range_.r1, range_.c1);
                            in_range_ = true;
                        } else if constexpr (std::is_same_v<N, ExprUnary>) {
                            todo_.push_back(n.operand.get());
                        } else if constexpr (std::is_same_v<N, ExprBinary>) {
                            todo_.push_back(n.rhs.get());
                            todo_.push_back(n.lhs.get());
                        } else if constexpr (std::is_same_v<N, ExprCall>) {
                            for (auto it = n.args.rbegin(); it != n.args.rend(); ++it)
                                todo_.push_back(&*it);
                        }
                    },
                    e->node);
                if (found != EvalContext::NO_SLOT) return found;
            }
        }

      private:
        static bool pending(EvalContext &ctx, std::uint32_t s) {
            return s != EvalContext::NO_SLOT && ctx.states_[s] != State::Done && is_formula(ctx.slot_raw(s));
        }

        // The next pending populated slot inside the current range, without evaluating anything.
        std::uint32_t next_in_range(EvalContext &ctx) {
            const RangeBounds &b = range_;
            std::uint32_t n = ctx.slot_count();
            std::uint32_t s = slot_;
            while (s < n && ctx.slot_row(s) <= b.r2) {
                std::uint32_t row = ctx.slot_row(s), col = ctx.slot_col(s);
                if (col < b.c1) {
                    s = ctx.lower_bound(row, b.c1, s);
                } else if (col > b.c2) {
                    if (row == UINT32_MAX) break;
                    s = ctx.lower_bound(row + 1, b.c1, s);
                } else {
                    slot_ = s + 1;
                    if (pending(ctx, s)) return s;
                    ++s;
                }
            }
            slot_ = n;
            return EvalContext::NO_SLOT;
        }

        std::vector<const Expr *> todo_;
        RangeBounds range_;
        std::uint32_t slot_ = 0;
        bool in_range_ = false;
    };

    // Mechanism 1, from an unvisited formula cell.
    static void hoist(EvalContext &ctx, std::uint32_t root) {
        struct Node {
            std::uint32_t slot;
            std::unique_ptr<ParseResult> tree; // on the heap: the cursor points into it
            DepCursor deps;
            bool ok = true;
        };
        std::vector<Node> stack;
        auto open = [&](std::uint32_t s) {
            ctx.states_[s] = State::Visiting;
            auto tree = std::make_unique<ParseResult>(parse_cell(ctx.slot_raw(s)));
            const Expr *root_expr = *tree ? &**tree : nullptr;
            stack.push_back({s, std::move(tree), DepCursor(root_expr)});
        };
        open(root);
        while (!stack.empty()) {
            Node &top = stack.back();
            std::uint32_t d = top.deps.next(ctx);
            if (d != EvalContext::NO_SLOT) {
                if (ctx.states_[d] == State::Unvisited)
                    open(d);
                else
                    top.ok = false; // Visiting, Deferred or InProgress: a loop or a cell set aside
                continue;
            }
            std::uint32_t s = top.slot;
            bool ok = top.ok;
            if (ok) {
                CellValue v = evaluate_tree(ctx, *top.tree);
                if (ctx.suspended_) {
                    // Cannot happen while functions read only their Ref and Range cells; if it
                    // does, the frames below compute the cell correctly.
                    ctx.suspended_ = false;
                    ctx.wanted_ = EvalContext::NO_SLOT;
                    ok = false;
                } else {
                    ctx.values_[s] = std::move(v);
                    ctx.states_[s] = State::Done;
                }
            }
            if (!ok) ctx.states_[s] = State::Deferred;
            stack.pop_back();
            if (!ok && !stack.empty()) stack.back().ok = false;
        }
    }

    // A formula cell evaluated at top level (no formula in progress).
    static void run_from(EvalContext &ctx, std::uint32_t root) {
        if (ctx.states_[root] == State::Unvisited) hoist(ctx, root);
        if (ctx.states_[root] == State::Done) return;

        struct Frame {
            std::uint32_t slot;
            ParseResult tree;
        };
        std::vector<Frame> frames;
        auto push = [&](std::uint32_t s) {
            ctx.states_[s] = State::InProgress;
            frames.push_back({s, parse_cell(ctx.slot_raw(s))});
        };
        push(root);
        while (!frames.empty()) {
            CellValue v = evaluate_tree(ctx, frames.back().tree);
            if (ctx.suspended_) {
                std::uint32_t w = ctx.wanted_;
                ctx.suspended_ = false;
                ctx.wanted_ = EvalContext::NO_SLOT;
                if (ctx.states_[w] == State::Unvisited) hoist(ctx, w);
                if (ctx.states_[w] != State::Done) push(w);
                continue;
            }
            std::uint32_t s = frames.back().slot;
            ctx.values_[s] = std::move(v);
            ctx.states_[s] = State::Done;
            frames.pop_back();
        }
    }
};

const CellValue &EvalContext::slot_value(std::uint32_t s) {
    return Evaluator::value_of(*this, s);
}

ValueMap evaluate_sheet(const CellMap &cells, const TextCells &text_cells) {
    EvalContext ctx(cells, text_cells);
    return evaluate_all(ctx);
}

ValueMap evaluate_all(EvalContext &ctx) {
    // Row-major order: sheets mostly refer up and to the left, so most formulas find what they
    // name already computed.
    for (std::uint32_t s = 0; s < ctx.slot_count(); ++s)
        ctx.slot_value(s);
    return ctx.take_values();
}

CellValue eval_cell(EvalContext &ctx, std::uint32_t col, std::uint32_t row) {
    std::uint32_t s = ctx.find_slot(col, row);
    if (s == EvalContext::NO_SLOT) return Empty{};
    return ctx.slot_value(s);
}

std::optional<RangeBounds> ref_bounds(const Expr &expr) {
    if (auto *r = std::get_if<ExprRef>(&expr.node)) return RangeBounds{r->col, r->row, r->col, r->row};
    if (auto *r = std::get_if<ExprRange>(&expr.node))
        return RangeBounds{std::min(r->c1, r->c2), std::min(r->r1, r->r2), std::max(r->c1, r->c2),
                           std::max(r->r1, r->r2)};
    return std::nullopt;
}

CellValue compare_values(BinaryOp op, const CellValue &a, const CellValue &b) {
    int order;
    auto x = value_to_number(a);
    auto y = value_to_number(b);
    if (x && y) {
        if (std::isnan(*x) || std::isnan(*y)) return CellError::Value;
        order = *x < *y ? -1 : (*x > *y ? 1 : 0);
    } else {
        int c = value_to_text(a).compare(value_to_text(b));
        order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    switch (op) {
    case BinaryOp::Eq:
        return order == 0;
    case BinaryOp::Ne:
        return order != 0;
    case BinaryOp::Lt:
        return order < 0;
    case BinaryOp::Gt:
        return order > 0;
    case BinaryOp::Le:
        return order <= 0;
    case BinaryOp::Ge:
        return order >= 0;
    default:
        return CellError::Value;
    }
}

CellValue apply_binary(BinaryOp op, const CellValue &left, const CellValue &right) {
    if (auto *e = as_error(left)) return *e;
    if (auto *e = as_error(right)) return *e;
    if (op == BinaryOp::Concat) return text_result(value_to_text(left) + value_to_text(right));
    if (is_comparison(op)) return compare_values(op, left, right);
    auto a = value_to_number(left);
    auto b = value_to_number(right);
    if (!a || !b) return CellError::Value;
    switch (op) {
    case BinaryOp::Add:
        return *a + *b;
    case BinaryOp::Sub:
        return *a - *b;
    case BinaryOp::Mul:
        return *a * *b;
    case BinaryOp::Div:
        if (*b == 0.0) return CellError::DivZero;
        return *a / *b;
    case BinaryOp::Pow:
        return std::pow(*a, *b);
    default:
        return CellError::Value;
    }
}

CellValue eval_binary(EvalContext &ctx, const Expr &lhs, const Expr &rhs, BinaryOp op) {
    CellValue a = eval_expr(ctx, lhs);
    CellValue b = eval_expr(ctx, rhs);
    return apply_binary(op, a, b);
}

namespace {

// A run of Binary nodes down the left side ("1+2+3+...") can be as long as the text; walk it
// with a loop. Evaluation order is the recursive one: the leftmost operand, then each right
// operand from the bottom up.
CellValue eval_binary_chain(EvalContext &ctx, const Expr &root) {
    std::vector<const ExprBinary *> spine;
    spine.reserve(8);
    const Expr *e = &root;
    while (auto *b = std::get_if<ExprBinary>(&e->node)) {
        spine.push_back(b);
        e = b->lhs.get();
    }
    CellValue acc = eval_expr(ctx, *e);
    for (std::size_t i = spine.size(); i-- > 0;) {
        CellValue rhs = eval_expr(ctx, *spine[i]->rhs);
        acc = apply_binary(spine[i]->op, acc, rhs);
    }
    return acc;
}

} // namespace

CellValue eval_expr(EvalContext &ctx, const Expr &expr) {
    if (ctx.suspended()) return PLACEHOLDER;
    switch (expr.node.index()) {
    case 0:
        return std::get<ExprNumber>(expr.node).value;
    case 1:
        return std::get<ExprText>(expr.node).value;
    case 2:
        return std::get<ExprBool>(expr.node).value;
    case 3: {
        const auto &r = std::get<ExprRef>(expr.node);
        std::uint32_t s = ctx.find_slot(r.col, r.row);
        return s == EvalContext::NO_SLOT ? EMPTY_VALUE : ctx.slot_value(s);
    }
    case 4:
        return CellError::Value;
    case 5: {
        const auto &u = std::get<ExprUnary>(expr.node);
        CellValue v = eval_expr(ctx, *u.operand);
        if (auto *err = as_error(v)) return *err;
        auto x = value_to_number(v);
        if (!x) return CellError::Value;
        return u.op == '-' ? -*x : *x;
    }
    case 6: {
        const auto &b = std::get<ExprBinary>(expr.node);
        if (std::holds_alternative<ExprBinary>(b.lhs->node)) return eval_binary_chain(ctx, expr);
        return eval_binary(ctx, *b.lhs, *b.rhs, b.op);
    }
    default: {
        const auto &c = std::get<ExprCall>(expr.node);
        return call_function(ctx, c.name, c.args);
    }
    }
}

} // namespace plenko::formula
