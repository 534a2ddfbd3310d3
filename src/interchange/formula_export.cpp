/*
 * Prints a parsed formula tree as Excel or OpenFormula text. Printer walks the tree with an
 * explicit stack of Items instead of recursion. A leaf's text is appended when its node is popped,
 * while an operator or call pushes its pieces (literal text and child nodes) in reverse, so they
 * pop in writing order. Parentheses come from comparing the binding level of a node with those of
 * its children, and call rewrites a few functions whose meaning or required arguments differ in
 * the target format. export_formula parses a stored formula and hands the tree to the printer.
 */
#include "src/interchange/formula_export.hpp"

#include <vector>

#include "src/formula/parser.hpp"
#include "src/interchange/number_text.hpp"
#include "src/model/cell_coord.hpp"
#include "src/model/text.hpp"

namespace plenko::interchange {

namespace {

using formula::BinaryOp;
using formula::Expr;

// Binding strength in the file grammars (Excel and OpenFormula agree).
enum Level { CMP = 1, CONCAT = 2, ADD = 3, MUL = 4, POW = 5, SIGN = 6, PRIMARY = 7 };

// Every comparison operator falls to the default and shares the lowest level, CMP.
int op_level(BinaryOp op) {
    switch (op) {
    case BinaryOp::Add:
    case BinaryOp::Sub:
        return ADD;
    case BinaryOp::Mul:
    case BinaryOp::Div:
        return MUL;
    case BinaryOp::Pow:
        return POW;
    case BinaryOp::Concat:
        return CONCAT;
    default:
        return CMP;
    }
}

std::string_view op_text(BinaryOp op) {
    switch (op) {
    case BinaryOp::Add:
        return "+";
    case BinaryOp::Sub:
        return "-";
    case BinaryOp::Mul:
        return "*";
    case BinaryOp::Div:
        return "/";
    case BinaryOp::Pow:
        return "^";
    case BinaryOp::Concat:
        return "&";
    case BinaryOp::Eq:
        return "=";
    case BinaryOp::Ne:
        return "<>";
    case BinaryOp::Lt:
        return "<";
    case BinaryOp::Gt:
        return ">";
    case BinaryOp::Le:
        return "<=";
    case BinaryOp::Ge:
        return ">=";
    }
    return "?";
}

// Literals, references, ranges and calls count as PRIMARY, so they are never wrapped.
int level_of(const Expr &e) {
    if (auto *b = std::get_if<formula::ExprBinary>(&e.node)) return op_level(b->op);
    if (std::holds_alternative<formula::ExprUnary>(e.node)) return SIGN;
    return PRIMARY;
}

// Names match exactly, case included: IFS becomes _xlfn.IFS for Excel or COM.MICROSOFT.IFS for
// OpenFormula, and every other name passes unchanged.
std::string function_name(std::string_view name, FormulaDialect d) {
    static constexpr std::string_view excel_new[] = {"IFNA", "IFS", "SWITCH", "XOR", "CONCAT", "TEXTJOIN"};
    static constexpr std::string_view odf_microsoft[] = {"CONCAT", "TEXTJOIN", "IFS", "SWITCH"};
    if (d == FormulaDialect::Excel) {
        for (auto n : excel_new)
            if (n == name) return "_xlfn." + std::string(name);
    } else {
        for (auto n : odf_microsoft)
            if (n == name) return "COM.MICROSOFT." + std::string(name);
    }
    return std::string(name);
}

// Doubles each inner quote: say "hi" becomes "say ""hi""".
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// One piece of output: literal text, or a node still to print.
struct Item {
    // Set for a node still to visit; null for literal text.
    const Expr *expr = nullptr;
    std::string text;
};

class Printer {
  public:
    explicit Printer(FormulaDialect d) : d_(d) {}

    // The output is built in one left-to-right pass, so a deeply nested tree uses stack_ memory
    // rather than call depth.
    std::string run(const Expr &root) {
        stack_.push_back({&root, {}});
        while (!stack_.empty()) {
            Item it = std::move(stack_.back());
            stack_.pop_back();
            if (it.expr)
                visit(*it.expr);
            else
                out_ += it.text;
        }
        return std::move(out_);
    }

  private:
    // Pushes pieces so they come out in the order given.
    void emit(std::vector<Item> pieces) {
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
            stack_.push_back(std::move(*it));
    }
    static void child(std::vector<Item> &pieces, const Expr &e, bool parens) {
        if (parens) pieces.push_back({nullptr, "("});
        pieces.push_back({&e, {}});
        if (parens) pieces.push_back({nullptr, ")"});
    }
    std::string ref(std::uint32_t col, std::uint32_t row) const { return model::format_a1(col, row); }

    void visit(const Expr &e) {
        const bool odf = d_ == FormulaDialect::OpenFormula;
        std::visit(
            [&](const auto &n) {
                using T = std::decay_t<decltype(n)>;
                if constexpr (std::is_same_v<T, formula::ExprNumber>) {
                    out_ += round_trip_text(n.value);
                } else if constexpr (std::is_same_v<T, formula::ExprText>) {
                    out_ += quoted(n.value);
                } else if constexpr (std::is_same_v<T, formula::ExprBool>) {
                    out_ += n.value ? "TRUE" : "FALSE";
                    if (odf) out_ += "()";
                } else if constexpr (std::is_same_v<T, formula::ExprRef>) {
                    // OpenFormula writes a reference as [.A1] and a range as [.A1:.B2].
                    out_ += odf ? "[." + ref(n.col, n.row) + "]" : ref(n.col, n.row);
                } else if constexpr (std::is_same_v<T, formula::ExprRange>) {
                    out_ += odf ? "[." + ref(n.c1, n.r1) + ":." + ref(n.c2, n.r2) + "]"
                                : ref(n.c1, n.r1) + ":" + ref(n.c2, n.r2);
                } else if constexpr (std::is_same_v<T, formula::ExprUnary>) {
                    std::vector<Item> pieces{{nullptr, std::string(1, n.op)}};
                    // A binary operand is wrapped, as in -(A1+B1); a sign or a primary is not, so
                    // two signs print as --A1.
                    child(pieces, *n.operand, level_of(*n.operand) < SIGN);
                    emit(std::move(pieces));
                } else if constexpr (std::is_same_v<T, formula::ExprBinary>) {
                    int level = op_level(n.op);
                    std::vector<Item> pieces;
                    // A power's base gets parentheses whenever it is a sign or another power,
                    // although Excel would not need them: other programs read "-2^2" and
                    // "2^3^2" their own way.
                    bool base = n.op == BinaryOp::Pow && level_of(*n.lhs) <= SIGN;
                    // A lower-level left side is wrapped, as in (1+2)*3; with the power rule,
                    // (-2)^2 and (2^3)^2 also keep their parentheses.
                    child(pieces, *n.lhs, base || level_of(*n.lhs) < level);
                    pieces.push_back({nullptr, std::string(op_text(n.op))});
                    // Left-associative there: an equal level on the right needs parentheses.
                    child(pieces, *n.rhs, level_of(*n.rhs) <= level);
                    emit(std::move(pieces));
                } else if constexpr (std::is_same_v<T, formula::ExprCall>) {
                    call(n);
                }
            },
            e.node);
    }

    void call(const formula::ExprCall &c) {
        const bool odf = d_ == FormulaDialect::OpenFormula;
        const std::string sep = odf ? ";" : ",";
        // Applies only to Excel and only with at least one argument; only the first argument is
        // printed.
        if (!odf && !c.args.empty() && (c.name == "FLOOR" || c.name == "CEILING")) {
            // Here both round to a whole number and take no significance; there FLOOR and
            // CEILING require one and disagree between programs for negative numbers. INT is
            // what FLOOR means, and CEILING(x) is -INT(-x).
            if (c.name == "FLOOR")
                emit({{nullptr, "INT("}, {&c.args[0], {}}, {nullptr, ")"}});
            else
                emit({{nullptr, "(-INT(-("}, {&c.args[0], {}}, {nullptr, ")))"}});
            return;
        }
        // Arguments are joined by ; for OpenFormula and by , for Excel.
        std::vector<Item> pieces{{nullptr, function_name(c.name, d_) + "("}};
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            if (i) pieces.push_back({nullptr, sep});
            pieces.push_back({&c.args[i], {}});
        }
        // ROUND and its kin require their digits there; here they default to 0.
        bool needs_digits =
            !odf && c.args.size() == 1 && (c.name == "ROUND" || c.name == "ROUNDUP" || c.name == "ROUNDDOWN");
        // In Excel, ROUND(A1) prints as ROUND(A1,0); with two arguments nothing is added.
        pieces.push_back({nullptr, needs_digits ? sep + "0)" : std::string(")")});
        emit(std::move(pieces));
    }

    FormulaDialect d_;
    std::vector<Item> stack_;
    std::string out_;
};

} // namespace

std::string print_formula(const formula::Expr &expr, FormulaDialect dialect) {
    return Printer(dialect).run(expr);
}

std::optional<std::string> export_formula(std::string_view raw, FormulaDialect dialect) {
    std::string_view body = raw;
    // Only one leading = is removed; text that does not parse gives none.
    if (body.starts_with('=')) body.remove_prefix(1);
    auto tree = formula::parse_formula(body);
    if (!tree) return std::nullopt;
    return print_formula(*tree, dialect);
}

} // namespace plenko::interchange
