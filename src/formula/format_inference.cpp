#include "src/formula/format_inference.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "src/formula/eval.hpp"
#include "src/formula/parser.hpp"

namespace plenko::formula {

namespace {

using Tag = FormatHint::Tag;

// The functions whose result keeps the common format of all their arguments.
constexpr std::array<std::string_view, 13> kFormatKeeping = {
    "SUM",     "AVERAGE",   "MIN", "MAX",   "MEDIAN",  "PRODUCT", "ROUND",
    "ROUNDUP", "ROUNDDOWN", "ABS", "FLOOR", "CEILING", "INT"};

bool keeps_format(std::string_view name) {
    return std::find(kFormatKeeping.begin(), kFormatKeeping.end(), name) != kFormatKeeping.end();
}

// The hint of a call that does not depend on its arguments; none for the format-keeping ones.
std::optional<FormatHint> fixed_call_hint(std::string_view name) {
    if (keeps_format(name)) return std::nullopt;
    if (name == "DATE" || name == "TODAY" || name == "NOW") return FormatHint::date(model::DateStyle::Iso);
    if (name == "TIME") return FormatHint::time(model::TimeClock::H24);
    return FormatHint::none();
}

// The common hint of the explicit formats inside a range, walking only the formats there: the map
// is ordered by column then row, so each column's rows inside the range are one run.
FormatHint range_hint(const RangeBounds &b, const FormatMap &formats) {
    CommonHint common;
    auto it = formats.lower_bound({b.c1, b.r1});
    while (it != formats.end() && it->first.col <= b.c2 && !common.is_mixed()) {
        const model::CellCoord at = it->first;
        if (at.row < b.r1) {
            it = formats.lower_bound({at.col, b.r1});
        } else if (at.row > b.r2) {
            if (at.col == std::numeric_limits<std::uint32_t>::max()) break;
            it = formats.lower_bound({at.col + 1, b.r1});
        } else {
            common.take(format_hint_of(it->second));
            ++it;
        }
    }
    return common.result();
}

FormatHint ref_hint(std::uint32_t col, std::uint32_t row, const FormatMap &formats) {
    auto it = formats.find({col, row});
    return it == formats.end() ? FormatHint::none() : format_hint_of(it->second);
}

} // namespace

TextCells text_cells_of(const FormatMap &formats) {
    TextCells cells;
    for (const auto &[coord, format] : formats)
        if (format.kind == model::FormatKind::Text) cells.insert(coord);
    return cells;
}

void CommonHint::take(FormatHint h) {
    if (!set_ || value_.tag == Tag::None) {
        value_ = h;
        set_ = true;
    } else if (h.tag != Tag::None && !(h == value_)) {
        value_ = FormatHint::mixed();
    }
}

FormatHint format_hint_of(const model::NumberFormat &format) {
    switch (format.kind) {
    case model::FormatKind::Currency:
        return FormatHint::currency(format.currency);
    case model::FormatKind::Percent:
        return FormatHint::percent();
    case model::FormatKind::Date:
        return FormatHint::date(format.date_style);
    case model::FormatKind::Time:
        return FormatHint::time(format.clock);
    default:
        return FormatHint::none();
    }
}

FormatHint combine_format_hints(BinaryOp op, FormatHint a, FormatHint b) {
    auto either = [&] { return a.tag == Tag::None ? b : b.tag == Tag::None ? a : FormatHint::mixed(); };
    switch (op) {
    case BinaryOp::Sub:
        if (a.tag == Tag::Date && a == b) return FormatHint::none();
        [[fallthrough]];
    case BinaryOp::Add:
        return a == b ? a : either();
    case BinaryOp::Mul:
    case BinaryOp::Pow:
        return either();
    case BinaryOp::Div:
        return a == b ? FormatHint::none() : either();
    default:
        return FormatHint::none();
    }
}

// The tree is walked with an explicit stack: a chain of left-associative operators
// ("1+1+1+...") nests as deep as the formula is long.
FormatHint expr_format_hint(const Expr &root, const FormatMap &formats) {
    struct Frame {
        const Expr *expr;
        bool expanded;
    };
    std::vector<Frame> todo{{&root, false}};
    std::vector<FormatHint> done; // the hints of finished subtrees, in the order they finished
    while (!todo.empty()) {
        Frame f = todo.back();
        todo.pop_back();
        const auto &node = f.expr->node;
        if (const auto *ref = std::get_if<ExprRef>(&node)) {
            done.push_back(ref_hint(ref->col, ref->row, formats));
        } else if (const auto *unary = std::get_if<ExprUnary>(&node)) {
            todo.push_back({unary->operand.get(), false}); // the operand's hint is the result
        } else if (const auto *binary = std::get_if<ExprBinary>(&node)) {
            if (!f.expanded) {
                todo.push_back({f.expr, true});
                todo.push_back({binary->rhs.get(), false});
                todo.push_back({binary->lhs.get(), false});
            } else {
                FormatHint b = done.back();
                done.pop_back();
                FormatHint a = done.back();
                done.pop_back();
                done.push_back(combine_format_hints(binary->op, a, b));
            }
        } else if (const auto *call = std::get_if<ExprCall>(&node)) {
            if (auto fixed = fixed_call_hint(call->name)) {
                done.push_back(*fixed);
            } else if (!f.expanded) {
                todo.push_back({f.expr, true});
                for (auto it = call->args.rbegin(); it != call->args.rend(); ++it) {
                    if (auto range = std::get_if<ExprRange>(&it->node); range) {
                        // A range contributes its formats' common hint as one finished entry; it
                        // must finish in argument order, so it waits on the stack as well.
                        todo.push_back({&*it, true});
                    } else {
                        todo.push_back({&*it, false});
                    }
                }
            } else {
                CommonHint common;
                std::size_t n = call->args.size();
                for (std::size_t i = done.size() - n; i < done.size(); ++i)
                    common.take(done[i]);
                done.resize(done.size() - n);
                done.push_back(common.result());
            }
        } else if (std::holds_alternative<ExprRange>(node) && f.expanded) {
            done.push_back(range_hint(*ref_bounds(*f.expr), formats)); // a range as a call's argument
        } else {
            done.push_back(FormatHint::none()); // numbers, texts, booleans, a range on its own
        }
    }
    return done.empty() ? FormatHint::none() : done.back();
}

FormatHint arg_format_hint(const Expr &arg, const FormatMap &formats) {
    if (std::holds_alternative<ExprRange>(arg.node)) return range_hint(*ref_bounds(arg), formats);
    return expr_format_hint(arg, formats);
}

FormatHint call_format_hint(std::string_view name, std::span<const Expr> args, const FormatMap &formats) {
    if (auto fixed = fixed_call_hint(name)) return *fixed;
    CommonHint common;
    for (const Expr &arg : args)
        common.take(arg_format_hint(arg, formats));
    return common.result();
}

std::optional<model::NumberFormat> infer_formula_format(std::string_view formula, const FormatMap &formats) {
    ParseResult tree = parse_formula(formula);
    if (!tree) return std::nullopt;
    FormatHint h = expr_format_hint(*tree, formats);
    switch (h.tag) {
    case Tag::Currency:
        return model::NumberFormat::of_currency(static_cast<model::Currency>(h.option));
    case Tag::Percent:
        return model::NumberFormat::percent();
    case Tag::Date:
        return model::NumberFormat::date(static_cast<model::DateStyle>(h.option));
    case Tag::Time:
        return model::NumberFormat::time(static_cast<model::TimeClock>(h.option));
    default:
        return std::nullopt;
    }
}

} // namespace plenko::formula
