/*
 * Checks that parse_formula builds trees with the expected precedence, grouping and operands, and
 * that bad input yields one error code. show renders a tree recursively as a compact prefix
 * string. parsed returns either that string or the failure's error text, so every case compares a
 * single string. Other tests feed deeply nested and very long flat inputs.
 */
#include "src/formula/parser.hpp"

#include <gtest/gtest.h>

#include "src/model/number.hpp"

namespace plenko::formula {
namespace {

const char *op_name(BinaryOp op) {
    // Indexed by the enum's integer value, so the order must match BinaryOp's enumerators.
    static const char *names[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="};
    return names[static_cast<int>(op)];
}

// A compact picture of a tree: (+ 1 (* 2 3)), R0.0 for a Ref, R0.0:1.1 for a Range.
std::string show(const Expr &e) {
    return std::visit(
        [](const auto &n) -> std::string {
            using N = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<N, ExprNumber>) return model::shortest_plain(n.value);
            if constexpr (std::is_same_v<N, ExprText>) return "\"" + n.value + "\"";
            if constexpr (std::is_same_v<N, ExprBool>) return n.value ? "T" : "F";
            // Columns and rows are zero-based, column first: A1 is R0.0 and B3 is R1.2.
            if constexpr (std::is_same_v<N, ExprRef>)
                return "R" + std::to_string(n.col) + "." + std::to_string(n.row);
            // Corners keep their written order, so B3:A1 shows as R1.2:0.0.
            if constexpr (std::is_same_v<N, ExprRange>)
                return "R" + std::to_string(n.c1) + "." + std::to_string(n.r1) + ":" + std::to_string(n.c2) +
                       "." + std::to_string(n.r2);
            if constexpr (std::is_same_v<N, ExprUnary>)
                return std::string("(u") + n.op + " " + show(*n.operand) + ")";
            if constexpr (std::is_same_v<N, ExprBinary>)
                return std::string("(") + op_name(n.op) + " " + show(*n.lhs) + " " + show(*n.rhs) + ")";
            if constexpr (std::is_same_v<N, ExprCall>) {
                std::string s = n.name + "(";
                for (std::size_t i = 0; i < n.args.size(); ++i)
                    s += (i ? " " : "") + show(n.args[i]);
                return s + ")";
            }
        },
        e.node);
}

std::string parsed(const std::string &text) {
    auto e = parse_formula(text);
    // A failed parse shows as its error text, so failures compare like trees.
    if (!e) return std::string(error_text(e.error()));
    return show(*e);
}

TEST(Parser, TreesFollowPrecedenceAndAssociativity) {
    // & binds looser than + and comparison looser than &. Unary minus binds looser than ^, so -2^2
    // is -(2^2), while ^ groups to the right. Postfix % becomes a division by 100 and binds
    // tighter than ^. Function names are upper-cased, and surrounding Unicode white space is
    // skipped.
    const std::pair<const char *, const char *> cases[] = {
        {"1+2*3", "(+ 1 (* 2 3))"},
        {"2*3+1", "(+ (* 2 3) 1)"},
        {"1&2+3", "(& 1 (+ 2 3))"},
        {"1+2=3", "(= (+ 1 2) 3)"},
        {"A1&B1=C1", "(= (& R0.0 R1.0) R2.0)"},
        {"1<2=TRUE", "(= (< 1 2) T)"},
        {"1-2-3", "(- (- 1 2) 3)"},
        {"-2^2", "(u- (^ 2 2))"},
        {"2^3^2", "(^ 2 (^ 3 2))"},
        {"2^-1", "(^ 2 (u- 1))"},
        {"50%", "(/ 50 100)"},
        {"2%%", "(/ (/ 2 100) 100)"},
        {"2^50%", "(^ 2 (/ 50 100))"},
        {"2%^2", "(^ (/ 2 100) 2)"},
        {"-5%", "(u- (/ 5 100))"},
        {"--1", "(u- (u- 1))"},
        {"+A1", "(u+ R0.0)"},
        {"1<>2", "(<> 1 2)"},
        {"1<=2", "(<= 1 2)"},
        {"1>=2", "(>= 1 2)"},
        {"1e3", "1000"},
        {"1E+3", "1000"},
        {"1e-2", "0.01"},
        {".5", "0.5"},
        {"5.", "5"},
        {"\"a b\"", "\"a b\""},
        {"\"\"", "\"\""},
        {"sum(a1:b2)", "SUM(R0.0:1.1)"},
        {"SUM ( 1 , 2 )", "SUM(1 2)"},
        {"SUM()", "SUM()"},
        {"true", "T"},
        {"False", "F"},
        {"TRUE()", "TRUE()"},
        {"$A$1", "R0.0"},
        {"a$1", "R0.0"},
        {"B3:A1", "R1.2:0.0"},
        {"\u00a0 1 \u2003", "1"},
        {"(((1)))", "1"},
        {"1\t+\r\n2", "(+ 1 2)"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(parsed(text), want) << text;
}

TEST(Parser, FailuresGiveOneError) {
    // A0 and unknown names give #NAME?, a range whose second end is no cell gives #REF!, and other
    // malformed input gives #ERROR!.
    const std::pair<const char *, const char *> cases[] = {
        {"1e", "#ERROR!"},         {"1e+", "#ERROR!"},       {"1.2.3", "#ERROR!"},    {".", "#ERROR!"},
        {"\"a\"\"b\"", "#ERROR!"}, {"\"abc", "#ERROR!"},     {"TRUE:A1", "#ERROR!"},  {"A0", "#NAME?"},
        {"SUM", "#NAME?"},         {"foo", "#NAME?"},        {"A1.5", "#NAME?"},      {"_x", "#NAME?"},
        {"A1:foo", "#REF!"},       {"A1:", "#REF!"},         {"A1:1", "#REF!"},       {"#REF!+1", "#ERROR!"},
        {"", "#ERROR!"},           {"   ", "#ERROR!"},       {"SUM(1,)", "#ERROR!"},  {"SUM(,1)", "#ERROR!"},
        {"(1", "#ERROR!"},         {"(1))", "#ERROR!"},      {"1 2", "#ERROR!"},      {"A1:B2:C3", "#ERROR!"},
        {"1=<2", "#ERROR!"},       {"SUM(1", "#ERROR!"},     {"1+", "#ERROR!"},       {"'a'", "#ERROR!"},
        {"{1}", "#ERROR!"},        {"Sheet1!A1", "#ERROR!"}, {"\xc3\xa9", "#ERROR!"}, {"1;2", "#ERROR!"},
        {"\x01", "#ERROR!"},
    };
    for (const auto &[text, want] : cases)
        EXPECT_EQ(parsed(text), want) << text;
}

TEST(Parser, NestingBeyondTheLimitIsAnErrorNotACrash) {
    auto nested = [](int n, const std::string &open, const std::string &inner, const std::string &close) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += open;
        s += inner;
        for (int i = 0; i < n; ++i)
            s += close;
        return s;
    };
    // One level under MAX_FORMULA_NESTING still parses; 20000 levels of parentheses, unary minus,
    // calls or powers must each return an error.
    EXPECT_EQ(parsed(nested(MAX_FORMULA_NESTING - 1, "(", "1", ")")), "1");
    EXPECT_EQ(parsed(nested(20000, "(", "1", ")")), "#ERROR!");
    EXPECT_EQ(parsed(nested(20000, "-", "1", "")), "#ERROR!");
    EXPECT_EQ(parsed(nested(20000, "ABS(", "1", ")")), "#ERROR!");
    // ^ groups to the right, so each added operator nests one level deeper.
    std::string pow = "2";
    for (int i = 0; i < 20000; ++i)
        pow += "^2";
    EXPECT_EQ(parsed(pow), "#ERROR!");
}

TEST(Parser, LongFlatChainsParseAndFree) {
    // Left-associative runs build deep left spines; building and freeing them must not recurse.
    std::string s = "1";
    // Unlike the powers, 300000 additions must be accepted, so a left-grouped run does not hit the
    // nesting limit.
    for (int i = 0; i < 300000; ++i)
        s += "+1";
    auto e = parse_formula(s);
    ASSERT_TRUE(e.has_value());
}

} // namespace
} // namespace plenko::formula
