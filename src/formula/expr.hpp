#pragma once
// The parse tree of a formula. Each node owns its children.
//
// Depth: the parser bounds nesting (parentheses, calls, prefix signs, "^") by
// MAX_FORMULA_NESTING, but a run of left-associative operators ("1+1+1+...") builds a left-deep
// chain of Binary nodes as long as the formula text allows. Every other edge (a right operand,
// a unary operand, an argument) enters a higher precedence level or a counted nesting level, so
// code that walks trees may recurse through those but must follow left operands of Binary
// nodes with a loop; destruction does.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace plenko::formula {

// Codes 6 to 11 are the comparisons.
enum class BinaryOp : std::uint8_t { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };

inline bool is_comparison(BinaryOp op) {
    return static_cast<std::uint8_t>(op) >= 6;
}

struct Expr;

struct ExprNumber {
    double value = 0;
};
struct ExprText {
    std::string value;
};
struct ExprBool {
    bool value = false;
};
// One cell, 0-based; "$" anchors are not kept.
struct ExprRef {
    std::uint32_t col = 0;
    std::uint32_t row = 0;
};
// Two corners in the order written (not normalised); see ref_bounds.
struct ExprRange {
    std::uint32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
};
struct ExprUnary {
    std::unique_ptr<Expr> operand;
    char op = '-'; // '+' or '-'
};
struct ExprBinary {
    std::unique_ptr<Expr> lhs;
    std::unique_ptr<Expr> rhs;
    BinaryOp op = BinaryOp::Add;
};
struct ExprCall {
    std::string name; // upper case
    std::vector<Expr> args;
};

struct Expr {
    // Number, Text, Bool, Ref, Range, Unary, Binary, Call, in this order.
    std::variant<ExprNumber, ExprText, ExprBool, ExprRef, ExprRange, ExprUnary, ExprBinary, ExprCall> node;

    Expr();
    // Only the node kinds convert; an open template would also claim expected<Expr> and the like.
    template <typename Node>
        requires(std::is_same_v<Node, ExprNumber> || std::is_same_v<Node, ExprText> ||
                 std::is_same_v<Node, ExprBool> || std::is_same_v<Node, ExprRef> ||
                 std::is_same_v<Node, ExprRange> || std::is_same_v<Node, ExprUnary> ||
                 std::is_same_v<Node, ExprBinary> || std::is_same_v<Node, ExprCall>)
    explicit Expr(Node n) : node(std::move(n)) {}
    Expr(Expr &&other) noexcept;
    Expr &operator=(Expr &&other) noexcept;
    Expr(const Expr &) = delete;
    Expr &operator=(const Expr &) = delete;
    ~Expr();
};

std::unique_ptr<Expr> make_expr_ptr(Expr e);

} // namespace plenko::formula
