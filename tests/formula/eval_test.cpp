#include "src/formula/eval.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "src/formula/parser.hpp"
#include "tests/formula/sheet_fixture.hpp"

namespace plenko::formula {
namespace {

using testing::eval_text;
using testing::sheet;
using testing::text_at;

TEST(Eval, OperatorsAndCoercions) {
    // A2 text 2, A3 text x, B1 a, B2 A, B3 10, A9 missing.
    CellMap cells = sheet({{"A2", "2"}, {"A3", "x"}, {"B1", "a"}, {"B2", "A"}, {"B3", "10"}, {"C1", "'5"}});
    const std::pair<const char *, const char *> cases[] = {
        {"=1/0", "#DIV/0!"},
        {"=1/A9", "#DIV/0!"},
        {"=0/0", "#DIV/0!"},
        {"=1/-0", "#DIV/0!"},
        {"=1+A2", "3"},
        {"=1+A3", "#VALUE!"},
        {"=A3&1", "x1"},
        {"=TRUE+1", "2"},
        {"=A9+1", "1"},
        {"=A1:B2", "#VALUE!"},
        {"=-A1:B2", "#VALUE!"},
        {"=1/0+A3", "#DIV/0!"},
        {"=A3+1/0", "#DIV/0!"},
        {"=A9=0", "TRUE"},
        {"=A9=FALSE", "TRUE"},
        {"=A9=\"\"", "TRUE"},
        {"=B1=B2", "FALSE"},
        {"=B1<B2", "FALSE"},
        {"=B2<B1", "TRUE"},
        {"=B3=10", "TRUE"},
        {"=\"abc\"<\"abd\"", "TRUE"},
        {"=\"abc\"<\"ab\"", "FALSE"},
        {"=\"10 kg\">5", "FALSE"},
        {"=\"a\">5", "TRUE"},
        {"=TRUE=1", "TRUE"},
        {"=0.1+0.2=0.3", "FALSE"},
        {"=\"nan\"+0<1", "#VALUE!"},
        {"=\" 12 \"*2", "24"},
        {"=\"Inf\"+0", "∞"},
        {"=\"1,000\"+0", "#VALUE!"},
        {"=\"$5\"+0", "#VALUE!"},
        {"=\"-.5\"*2", "-1"},
        {"=+TRUE", "1"},
        {"=-\"3\"", "-3"},
        {"=-\"x\"", "#VALUE!"},
        {"=1&TRUE&A9&0.5", "1TRUE0.5"},
        {"=-2^2", "-4"},
        {"=2^3^2", "512"},
        {"=2^-1", "0.5"},
        {"=50%", "0.5"},
        {"=2^50%", "1.4142135624"},
        {"=(-8)^(1/3)", "#NUM!"},
        {"=10^400", "∞"},
        {"=-10^400", "-∞"},
        {"=1E-11", "0"},
        {"=1/3", "0.3333333333"},
        {"=\"a\"", "a"},
        {"=C1", "'5"},
        {"=SUMX(1)", "#NAME?"},
        {"=A1+#REF!", "#ERROR!"},
        {"=1/(1-1)", "#DIV/0!"},
    };
    for (const auto &[formula, want] : cases)
        EXPECT_EQ(eval_text(formula, cells), want) << formula;
}

TEST(Eval, LiteralCells) {
    const std::pair<const char *, const char *> cases[] = {
        {" =1+2", " =1+2"}, {"12%", "0.12"},  {" 5 ", "5"},     {"true", "TRUE"},
        {"fAlSe", "FALSE"}, {"1,5", "1,5"},   {"inf", "inf"},   {"-Infinity", "-Infinity"},
        {"NaN", "NaN"},     {"1e3", "1000"},  {"-.5", "-0.5"},  {"+7", "7"},
        {"5 %", "0.05"},    {"abc%", "abc%"}, {"inf%", "inf%"}, {"\u00a042\u2003", "42"},
        {"x ", "x "},       {"  ", ""},       {"", ""},         {"falſe", "FALSE"},
    };
    for (const auto &[raw, want] : cases) {
        auto values = evaluate_sheet(sheet({{"A1", raw}}));
        EXPECT_EQ(text_at(values, "A1"), want) << raw;
    }
    // A literal word stays text, so it is not a number in arithmetic reading either way round.
    EXPECT_TRUE(std::holds_alternative<std::string>(literal_value("inf")));
    EXPECT_TRUE(std::holds_alternative<double>(literal_value("1e400")));
}

TEST(Eval, EveryKeyGetsOneValueAndOutsideCellsNone) {
    EXPECT_TRUE(evaluate_sheet({}).empty());
    auto values = evaluate_sheet(sheet({{"A1", "=Z99+1"}, {"A2", ""}, {"A3", "=A2"}}));
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(text_at(values, "A1"), "1");
    EXPECT_TRUE(is_empty(values.at(*model::parse_a1("A2"))));
    EXPECT_TRUE(is_empty(values.at(*model::parse_a1("A3"))));
    EXPECT_EQ(text_at(values, "Z99"), "<absent>");
}

TEST(Eval, Cycles) {
    auto v = evaluate_sheet(sheet({{"A1", "=B1"}, {"B1", "=A1"}, {"C1", "=A1+1"}, {"D1", "=D1"}}));
    EXPECT_EQ(text_at(v, "A1"), "#CYCLE!");
    EXPECT_EQ(text_at(v, "B1"), "#CYCLE!");
    EXPECT_EQ(text_at(v, "C1"), "#CYCLE!");
    EXPECT_EQ(text_at(v, "D1"), "#CYCLE!");

    // A cycle caught by IFERROR: which of the two is visited first decides B1.
    auto w = evaluate_sheet(sheet({{"A1", "=IFERROR(B1,5)"}, {"B1", "=A1"}}));
    EXPECT_EQ(text_at(w, "A1"), "5");
    EXPECT_TRUE(text_at(w, "B1") == "5" || text_at(w, "B1") == "#CYCLE!");
}

TEST(Eval, ReferencesThatAreNotTakenAreNoCycle) {
    // Both cells name each other, but only through branches that are never taken.
    auto v = evaluate_sheet(sheet(
        {{"A1", "=IF(TRUE,1,B1)"}, {"B1", "=A1+1"}, {"C1", "=IF(B1>1,C2,0)"}, {"C2", "=IF(FALSE,C1,7)"}}));
    EXPECT_EQ(text_at(v, "A1"), "1");
    EXPECT_EQ(text_at(v, "B1"), "2");
    EXPECT_EQ(text_at(v, "C1"), "7");
    EXPECT_EQ(text_at(v, "C2"), "7");
}

TEST(Eval, ArgumentsAfterAnErrorAreNotEvaluated) {
    // Had C5 been evaluated inside A1, it would have met A1 in progress and become a cycle.
    auto v = evaluate_sheet(sheet({{"A1", "=SUM(A2:A3,1/0,C5)"},
                                   {"C5", "=A1"},
                                   {"B1", "=AND(1/0,C6)"},
                                   {"C6", "=B1"},
                                   {"D1", "=IFERROR(7,D2)"},
                                   {"D2", "=D1"}}));
    EXPECT_EQ(text_at(v, "A1"), "#DIV/0!");
    EXPECT_EQ(text_at(v, "C5"), "#DIV/0!");
    EXPECT_EQ(text_at(v, "C6"), "#DIV/0!");
    EXPECT_EQ(text_at(v, "D2"), "7");
}

TEST(Eval, LongChainsEvaluateWithoutDeepRecursion) {
    constexpr std::uint32_t N = 200000;
    // Down the column, each cell one more than the one above; and the same chain referring
    // downwards, so the first cell evaluated needs all the others first.
    CellMap up, down;
    up[{0, 0}] = "1";
    down[{0, N - 1}] = "1";
    for (std::uint32_t r = 1; r < N; ++r) {
        up[{0, r}] = "=A" + std::to_string(r) + "+1";
        down[{0, N - 1 - r}] = "=A" + std::to_string(N - r + 1) + "+1";
    }
    auto vu = evaluate_sheet(up);
    EXPECT_EQ(value_to_text(vu.at({0, N - 1})), std::to_string(N));
    auto vd = evaluate_sheet(down);
    EXPECT_EQ(value_to_text(vd.at({0, 0})), std::to_string(N));

    // A loop through the whole chain: every cell on it is a cycle.
    CellMap loop = up;
    loop[{0, 0}] = "=A" + std::to_string(N) + "+1";
    auto vl = evaluate_sheet(loop);
    EXPECT_EQ(value_to_text(vl.at({0, 0})), "#CYCLE!");
    EXPECT_EQ(value_to_text(vl.at({0, N / 2})), "#CYCLE!");

    // A loop that is never taken leaves the chain's values as they are.
    CellMap guarded = up;
    guarded[{0, 0}] = "=IF(FALSE,A" + std::to_string(N) + ",1)";
    auto vg = evaluate_sheet(guarded);
    EXPECT_EQ(value_to_text(vg.at({0, N - 1})), std::to_string(N));
}

TEST(Eval, ChainsOfRangesKeepMemoryLinear) {
    // Each cell names a range over every cell below it (a branch never taken) and the next cell:
    // the cells waiting on the chain must not each hold a list of every cell their ranges cover
    // (16000 of them would need half a gigabyte).
    constexpr std::uint32_t N = 16000;
    CellMap cells;
    cells[{0, N - 1}] = "1";
    for (std::uint32_t r = 0; r + 1 < N; ++r)
        cells[{0, r}] = "=IF(TRUE,A" + std::to_string(r + 2) + "+1,SUM(A" + std::to_string(r + 2) + ":A" +
                        std::to_string(N) + "))";
    auto peak_kib = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss;
    };
    long before = peak_kib();
    auto v = evaluate_sheet(cells);
    EXPECT_EQ(value_to_text(v.at({0, 0})), std::to_string(N));
    EXPECT_LT(peak_kib() - before, 128 * 1024);

    // Every cell summing the ones below: 2^k for the cell k rows above the last.
    CellMap sums;
    sums[{0, 39}] = "1";
    for (std::uint32_t r = 0; r < 39; ++r)
        sums[{0, r}] = "=SUM(A" + std::to_string(r + 2) + ":A40)";
    auto vs = evaluate_sheet(sums);
    EXPECT_EQ(value_to_text(vs.at({0, 0})), "274877906944");
    EXPECT_EQ(value_to_text(vs.at({0, 37})), "2");
}

TEST(Eval, DeepAndLongFormulas) {
    std::string deep(20000, '(');
    deep = "=" + deep + "1" + std::string(20000, ')');
    EXPECT_EQ(eval_text(deep), "#ERROR!");
    std::string ok(MAX_FORMULA_NESTING - 1, '(');
    ok = "=" + ok + "2" + std::string(MAX_FORMULA_NESTING - 1, ')');
    EXPECT_EQ(eval_text(ok), "2");
    std::string flat = "=0";
    for (int i = 0; i < 100000; ++i)
        flat += "+1";
    EXPECT_EQ(eval_text(flat), "100000");
}

TEST(Eval, TextResultsAreBounded) {
    std::string big(20000, 'x');
    CellMap cells = sheet({{"A1", big},
                           {"A2", "=A1&A1"},
                           {"A3", "=A1&\"\""},
                           {"A4", std::string(16000, 'y')},
                           {"A5", "=A4&A4"}});
    auto v = evaluate_sheet(cells);
    EXPECT_EQ(text_at(v, "A2"), "#VALUE!");
    EXPECT_EQ(text_at(v, "A3"), big);
    EXPECT_EQ(text_at(v, "A5").size(), 32000u);
}

TEST(Eval, RefBoundsNormalise) {
    auto e = parse_formula("C5:A1");
    ASSERT_TRUE(e);
    auto b = ref_bounds(*e);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->c1, 0u);
    EXPECT_EQ(b->r1, 0u);
    EXPECT_EQ(b->c2, 2u);
    EXPECT_EQ(b->r2, 4u);
    EXPECT_FALSE(ref_bounds(Expr(ExprNumber{1})));
}

// A cell formatted as Text holds text, whatever it looks like: formulas read it as that text.
TEST(Eval, TextFormattedCellsAreText) {
    CellMap cells = sheet({{"A1", "0042"},
                           {"A2", "007"},
                           {"A3", "5"},
                           {"A4", "TRUE"},
                           {"A5", "1e3"},
                           {"B1", "0042"},
                           {"B2", "007"},
                           {"B3", "5"},
                           {"C1", "=A1+1"}});
    TextCells text{*model::parse_a1("A1"), *model::parse_a1("A2"), *model::parse_a1("A3"),
                   *model::parse_a1("A4"), *model::parse_a1("A5"), *model::parse_a1("C1")};
    const std::pair<const char *, const char *> cases[] = {
        {"=A1", "0042"},                   // the text itself
        {"=A5", "1e3"},                    // not read as a number
        {"=A4", "TRUE"},                   // the text TRUE, not the boolean
        {"=EXACT(A1, \"0042\")", "TRUE"},  // a text value
        {"=EXACT(B1, \"0042\")", "FALSE"}, // the same input in a General cell is a number
        {"=SUM(A1:A5)", "0"},              // SUM skips texts of a range
        {"=COUNT(A1:A5)", "0"},            // COUNT counts numbers only
        {"=COUNTA(A1:A5)", "5"},           // but they are there
        {"=SUM(B1:B3)", "54"},             // General cells still compute
        {"=COUNT(B1:B3)", "3"},
        {"=A1&\"x\"", "0042x"}, // text operations see the digits as written
        {"=LEN(A2)", "3"},
        {"=A3*2", "10"}, // arithmetic follows the rule for text operands
        {"=C1", "43"},   // a formula in a Text cell is still a formula
    };
    for (const auto &[formula, want] : cases) {
        CellMap with = cells;
        with[*model::parse_a1("ZZ1000")] = formula;
        EXPECT_EQ(text_at(evaluate_sheet(with, text), "ZZ1000"), want) << formula;
    }
}

} // namespace
} // namespace plenko::formula
