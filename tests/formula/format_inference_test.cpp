/*
 * Checks how a formula's display format is inferred from the number formats of the cells it reads.
 * A fixed map of formats, keyed by {column, row} from zero, feeds a table of formulas. Each
 * inferred format is compared as text from format_spec_text, with "none" for no format. A second
 * test calls combine_format_hints directly on hint pairs for each binary operator, and a third
 * expects a 200000-term addition chain to keep its currency.
 */
#include "src/formula/format_inference.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace plenko::formula;
using plenko::model::CellCoord;
using plenko::model::Currency;
using plenko::model::DateStyle;
using plenko::model::NumberFormat;
using plenko::model::TimeClock;

namespace {

// Columns A and B each hold two equal formats and then a third that differs (USD, EU dates), so
// ranges over rows 1 to 2 agree and ranges over rows 1 to 3 do not. C2 and C4 stay empty. F1048576
// sits in the last row, where only ranges reaching the sheet's end include it.
FormatMap formats() {
    FormatMap f;
    f[{0, 0}] = NumberFormat::of_currency(Currency::EUR);       // A1
    f[{0, 1}] = NumberFormat::of_currency(Currency::EUR);       // A2
    f[{0, 2}] = NumberFormat::of_currency(Currency::USD);       // A3
    f[{1, 0}] = NumberFormat::date(DateStyle::Us);              // B1
    f[{1, 1}] = NumberFormat::date(DateStyle::Us);              // B2
    f[{1, 2}] = NumberFormat::date(DateStyle::Eu);              // B3
    f[{2, 0}] = NumberFormat::percent();                        // C1
    f[{2, 2}] = NumberFormat::percent();                        // C3
    f[{2, 4}] = NumberFormat::percent();                        // C5
    f[{3, 0}] = NumberFormat::number();                         // D1
    f[{3, 1}] = NumberFormat::time(TimeClock::H12);             // D2
    f[{4, 0}] = NumberFormat::boolean();                        // E1
    f[{5, 1048575}] = NumberFormat::of_currency(Currency::JPY); // F1048576
    return f;
}

// An absent result becomes "none", so every expectation is a plain string such as "currency:EUR"
// or "date:US".
std::string describe(const std::optional<NumberFormat> &f) {
    return f ? format_spec_text(*f) : std::string("none");
}

} // namespace

// Traced example: SUM(D3:Z1048576, 1) spans columns D to Z from row 3, where the only formatted
// cell is the JPY one at F1048576, so JPY is expected. Starting at A5 also takes in the percent at
// C5, giving none. Multiplying or dividing a currency by a plain number keeps the currency, while
// two currency operands multiplied or divided give none.
TEST(FormatInference, EdgeCases) {
    struct Case {
        const char *formula;
        const char *want;
    } cases[] = {
        {"A1+A2", "currency:EUR"},
        {"A1*2", "currency:EUR"},
        {"2*A1", "currency:EUR"},
        {"A1*A2", "none"},
        {"A1/A2", "none"},
        {"A1/2", "currency:EUR"},
        {"2/A1", "currency:EUR"},
        {"A1^2", "currency:EUR"},
        {"-A1", "currency:EUR"},
        {"+A1%", "currency:EUR"},
        {"A1&A2", "none"},
        {"A1>A2", "none"},
        {"A1+A3", "none"},
        {"SUM(A1,A3)", "none"},
        {"SUM(A1:A2)", "currency:EUR"},
        {"SUM(A1:A3)", "none"},
        {"B2-B1", "none"},
        {"B1+7", "date:US"},
        {"B1-7", "date:US"},
        {"B1+B2", "date:US"},
        {"B1-B3", "none"}, // different date styles: mixed
        {"B1+A1", "none"},
        {"SUM(C1:C5)", "percent"},
        {"AVERAGE(C1:C5,D1,E1,7)", "percent"},
        {"ROUND(A1, 2)", "currency:EUR"},
        {"ROUND(A1, C1)", "none"}, // the digits argument counts too
        {"MAX(A1:A2, 1)", "currency:EUR"},
        {"INT(D2)", "time:H12"},
        {"DATE(2025,1,1)", "date:ISO"},
        {"TODAY()", "date:ISO"},
        {"NOW()+A1", "none"},
        {"TODAY()+1", "date:ISO"},
        {"TIME(9,0,0)", "time:H24"},
        {"IF(A1>0,A1,0)", "none"},
        {"VLOOKUP(1,A1:A2,1)", "none"},
        {"TEXT(A1,\"0\")", "none"},
        {"1+", "none"},
        {"", "none"},
        {"Z9+1", "none"},
        {"D1+E1", "none"},
        {"A1:A2", "none"},
        {"SUM(A1:XFD1048576)", "none"},
        {"SUM(F1:XFD1048576)", "currency:JPY"},
        {"SUM(D3:Z1048576, 1)", "currency:JPY"},
        {"SUM(A5:Z1048576, 1)", "none"}, // C5 is a percentage
        {"(A1+A2)*3", "currency:EUR"},
        {"SUM(SUM(A1), A2)", "currency:EUR"},
        {"SUM(A1*A2, A1)", "none"}, // a mixed argument stays mixed
    };
    FormatMap f = formats();
    for (const auto &c : cases)
        EXPECT_EQ(describe(infer_formula_format(c.formula, f)), c.want) << c.formula;
}

// A none operand defers to the other side, so none plus EUR is EUR, while two different currencies
// give mixed under Add and Div. EUR times EUR is mixed, but EUR over EUR and mixed over mixed both
// drop to none.
TEST(FormatInference, CombineTable) {
    const FormatHint eur = FormatHint::currency(Currency::EUR), usd = FormatHint::currency(Currency::USD);
    const FormatHint none = FormatHint::none(), mixed = FormatHint::mixed();
    const FormatHint date = FormatHint::date(DateStyle::Us);
    EXPECT_EQ(combine_format_hints(BinaryOp::Add, eur, eur), eur);
    EXPECT_EQ(combine_format_hints(BinaryOp::Add, none, eur), eur);
    EXPECT_EQ(combine_format_hints(BinaryOp::Add, eur, usd), mixed);
    EXPECT_EQ(combine_format_hints(BinaryOp::Sub, date, date), none);
    EXPECT_EQ(combine_format_hints(BinaryOp::Sub, eur, eur), eur);
    EXPECT_EQ(combine_format_hints(BinaryOp::Mul, eur, eur), mixed);
    EXPECT_EQ(combine_format_hints(BinaryOp::Pow, none, none), none);
    EXPECT_EQ(combine_format_hints(BinaryOp::Div, eur, eur), none);
    EXPECT_EQ(combine_format_hints(BinaryOp::Div, eur, usd), mixed);
    EXPECT_EQ(combine_format_hints(BinaryOp::Div, mixed, mixed), none);
    for (BinaryOp op : {BinaryOp::Concat, BinaryOp::Eq, BinaryOp::Ne, BinaryOp::Lt, BinaryOp::Gt,
                        BinaryOp::Le, BinaryOp::Ge})
        EXPECT_EQ(combine_format_hints(op, eur, eur), none);
    // Options matter only for the kinds that have them.
    EXPECT_EQ((FormatHint{FormatHint::Tag::Percent, 3}), FormatHint::percent());
    // Equality compares the date style, so US and EU dates differ, even though a percent hint
    // ignores its option value.
    EXPECT_FALSE(FormatHint::date(DateStyle::Us) == FormatHint::date(DateStyle::Eu));
}

// The chain is one long run of binary additions. Each step adds a plain number to a currency hint,
// so the expected result stays EUR after all 200000 of them.
TEST(FormatInference, LongChainsDoNotRecurse) {
    std::string f = "A1";
    for (int i = 0; i < 200000; ++i)
        f += "+1";
    EXPECT_EQ(describe(infer_formula_format(f, formats())), "currency:EUR");
}
