/*
 * Tests aggregate, counting, logical and math functions by evaluating formula text with eval_text
 * and comparing the rendered result. The sheets are built by sheet() from A1-style addresses, with
 * a leading apostrophe for text. Whole-sheet ranges such as A1:XFD1048576 check that an error
 * anywhere inside still reaches the result. median_of is also called directly, and a last test
 * covers unknown names and dispatch to functions from other groups.
 */
#include <gtest/gtest.h>

#include "src/formula/function_groups.hpp"
#include "tests/formula/sheet_fixture.hpp"

namespace plenko::formula {
namespace {

using testing::eval_text;
using testing::sheet;

struct Case {
    const char *formula;
    const char *want;
};

// Cells default to an empty sheet for formulas that read no cells.
void expect_all(std::initializer_list<Case> cases, const CellMap &cells = {}) {
    for (const auto &[formula, want] : cases)
        EXPECT_EQ(eval_text(formula, cells), want) << formula;
}

// Text is skipped, whether in cells or as an argument, but TRUE counts as 1 both as an argument
// and in A7, so A1:A7 sums 5 + 1 = 6. In C1:XFD1048576 the B1 error lies outside the range, so
// D1's #NAME? is the result. MEDIAN of 1E308 and 1.5E308 must not overflow when averaging the
// middle pair. MAX of NaN alone gives -∞, and NaN is skipped when it sits next to 3.
TEST(Aggregate, Sums) {
    // A4 text 5, B1 a formula that must not be reached after an earlier error.
    CellMap cells = sheet({{"A4", "'5"},
                           {"A5", "5"},
                           {"A6", "x"},
                           {"A7", "TRUE"},
                           {"B1", "=1/0"},
                           {"C1", "1"},
                           {"C2", "2"},
                           {"C3", "3"},
                           {"C4", "4"},
                           {"D1", "=NA"}});
    expect_all(
        {
            {"=SUM()", "0"},
            {"=SUM(A1:A3)", "0"},
            {"=SUM(1,A4)", "1"},
            {"=SUM(1,\"5\")", "1"},
            {"=SUM(1,TRUE)", "2"},
            {"=SUM(A1:A7)", "6"},
            {"=SUM(A7)", "1"},
            {"=SUM(A1:A3,1/0,B1)", "#DIV/0!"},
            {"=SUM(C1:C4,D1)", "#NAME?"},
            {"=SUM(C4:C1)", "10"},
            {"=SUM(A1:XFD1048576)", "#DIV/0!"},
            {"=SUM(C1:C1048576)", "10"},
            {"=SUM(C1:XFD1048576)", "#NAME?"},
            {"=sum(1,2)", "3"},
            {"=SUM(A1:B2)", "#DIV/0!"},
            {"=SUM(A1:B2+1)", "#VALUE!"},
            {"=PRODUCT()", "1"},
            {"=PRODUCT(C1:C4)", "24"},
            {"=PRODUCT(C1:C4,\"x\",A6)", "24"},
            {"=AVERAGE()", "#DIV/0!"},
            {"=AVERAGE(A6,\"x\")", "#DIV/0!"},
            {"=AVERAGE(C1:C4)", "2.5"},
            {"=AVERAGE(C1:C4,A1:A3)", "2.5"},
            {"=MEDIAN()", "#NUM!"},
            {"=MEDIAN(1,2,3,4)", "2.5"},
            {"=MEDIAN(3,1,2)", "2"},
            {"=MEDIAN(1E308,1.5E308)=1.25E308", "TRUE"},
            {"=MIN()", "0"},
            {"=MAX()", "0"},
            {"=MIN(C1:C4,-1)", "-1"},
            {"=MAX(C1:C4,\"9\")", "4"},
            {"=MAX(\"nan\"+0)", "-∞"},
            {"=MIN(\"nan\"+0, 3)", "3"},
            {"=SUM(\"inf\"+0, \"-inf\"+0)", "#NUM!"},
        },
        cells);
}

// COUNT counts only numbers, so TRUE and the text '5 are left out whether passed directly or read
// from cells. A4 is given an empty input and A5 refers to the empty Z1. COUNTA skips both and
// COUNTBLANK counts both, so A1:B7 gives 2 plus the 7 cells of column B. An error still counts as
// a value for COUNTA.
TEST(Aggregate, Counts) {
    CellMap cells = sheet(
        {{"A1", "5"}, {"A2", "'5"}, {"A3", "=1/0"}, {"A4", ""}, {"A5", "=Z1"}, {"A6", "x"}, {"A7", "TRUE"}});
    expect_all(
        {
            {"=COUNT(1,TRUE,A2)", "1"},
            {"=COUNT(A1:A7)", "1"},
            {"=COUNT(1/0,2)", "1"},
            {"=COUNTA(1/0)", "1"},
            {"=COUNTA(A1:A7)", "5"},
            {"=COUNTA(\"\")", "1"},
            {"=COUNTA(A1:B7)", "5"},
            {"=COUNTBLANK(Z99)", "1"},
            {"=COUNTBLANK(A1:A7)", "2"},
            {"=COUNTBLANK(A1:B7)", "9"},
            // 2^34 cells, less the five non-empty ones and the formula itself (a cycle there).
            {"=COUNTBLANK(A1:XFD1048576)", "17179869178"},
            {"=COUNTBLANK(A1)", "0"},
            {"=COUNT()", "0"},
        },
        cells);
}

// With no cells, criterion 1 matches neither A1 nor A2, so 0 shows the call reached a criteria
// function rather than ending in #NAME?.
TEST(Aggregate, CriteriaFunctionsAreDispatched) {
    expect_all({{"=SUMIF(A1:A2,1)", "0"}, {"=COUNTIFS(A1:A2,1)", "0"}});
}

// IF evaluates only the chosen branch, so IF(1, 2, 1/0) is 2, and without an else branch it gives
// FALSE. The text "true" and even " FALSE" with its leading space count as true, while empty text
// is false. IFNA catches only #N/A, and IFS with no true condition gives #N/A. SWITCH compares
// text without regard to case, and it compares an error with its text. AND skips text cells like
// A3 but reads the text argument "TRUE". A4's 0 makes A2:A4 false, and OR over the whole sheet
// meets B1's error.
TEST(Logical, Functions) {
    CellMap cells = sheet({{"A2", "TRUE"}, {"A3", "x"}, {"A4", "0"}, {"B1", "=1/0"}});
    expect_all(
        {
            {"=IF(1,2)", "2"},
            {"=IF(0,2)", "FALSE"},
            {"=IF(0,2,3)", "3"},
            {"=IF(1)", "#ERROR!"},
            {"=IF(1/0,1,2)", "#DIV/0!"},
            {"=IF(1,2,1/0)", "2"},
            {"=IF(\"true\",1,2)", "1"},
            {"=IF(\" FALSE\",1,2)", "1"},
            {"=IF(\"\",1,2)", "2"},
            {"=IF(A9,1,2)", "2"},
            {"=IF(\"nan\"+0,1,2)", "1"},
            {"=IFS(0,1)", "#N/A"},
            {"=IFS()", "#N/A"},
            {"=IFS(0,1,1,2)", "2"},
            {"=IFS(0,1,1)", "#N/A"},
            {"=IFS(1/0,1,1,2)", "#DIV/0!"},
            {"=IFERROR(1/0,7)", "7"},
            {"=IFERROR(3,1/0)", "3"},
            {"=IFERROR(1)", "#ERROR!"},
            {"=IFNA(1/0,7)", "#DIV/0!"},
            {"=IFNA(IFS(0,1),7)", "7"},
            {"=SWITCH(2,1,10,2,20)", "20"},
            {"=SWITCH(3,1,10,2,20,99)", "99"},
            {"=SWITCH(3,1,10)", "#N/A"},
            {"=SWITCH()", "#ERROR!"},
            {"=SWITCH(1)", "#N/A"},
            {"=SWITCH(1,5)", "5"},
            {"=SWITCH(\"a\",\"A\",1,2)", "1"},
            {"=SWITCH(1/0,\"#DIV/0!\",1,2)", "1"},
            {"=SWITCH(\"10\",10,1,2)", "1"},
            {"=TRUE()", "TRUE"},
            {"=FALSE(1/0)", "FALSE"},
            {"=AND()", "TRUE"},
            {"=OR()", "FALSE"},
            {"=XOR()", "FALSE"},
            {"=XOR(1,1,1)", "TRUE"},
            {"=XOR(1,1)", "FALSE"},
            {"=AND(1,A1)", "FALSE"},
            {"=AND(1,A3)", "TRUE"},
            {"=AND(1,\"TRUE\")", "TRUE"},
            {"=OR(A2:A4)", "TRUE"},
            {"=AND(A2:A3)", "TRUE"},
            {"=AND(A2:A4)", "FALSE"},
            {"=AND(A2:A5)", "FALSE"},
            {"=AND(A2:B3)", "FALSE"},
            {"=OR(A1:XFD1048576)", "#DIV/0!"},
            {"=OR(A2:A4,B1)", "#DIV/0!"},
            {"=OR(\"nan\"+0)", "TRUE"},
            {"=NOT(1,2)", "#ERROR!"},
            {"=NOT()", "#ERROR!"},
            {"=NOT(1/0)", "#VALUE!"},
            {"=NOT(0)", "TRUE"},
            {"=NOT(\"x\")", "#VALUE!"},
            {"=NOT(A9)", "TRUE"},
            {"=NOT(\"nan\"+0)", "FALSE"},
        },
        cells);
}

// ROUND rounds halves away from zero, but 1.005 is stored slightly below itself, so rounding it to
// two digits gives 1. The digits argument is cut to a whole number (1.9 gives 1), and text or an
// error there counts as 0 digits. SIGN follows the sign of zero: 0 gives 1 and -0 gives -1. MOD
// takes the divisor's sign (-7 mod 3 is 2), and an error in either argument wins over text. LOG
// uses base 10 when the base is text or an error, and with no argument it reads 0.
TEST(Math, Functions) {
    expect_all({
        {"=ROUND(2.5)", "3"},
        {"=ROUND(-2.5)", "-3"},
        {"=ROUND(0.49999999999999994)", "0"},
        {"=ROUND(1234.5,-2)", "1200"},
        {"=ROUND(1.25,1.9)", "1.3"},
        {"=ROUND(1.005,2)", "1"},
        {"=ROUND(1E300,10)=1E300", "TRUE"},
        {"=ROUNDUP(1E300,400)=1E300", "TRUE"},
        {"=ROUND(\"nan\"+0,2)", "#NUM!"},
        {"=ROUND(2.5,\"x\")", "3"},
        {"=ROUND(2.5,1/0)", "3"},
        {"=ROUND()", "#ERROR!"},
        {"=ROUND(\"x\")", "#VALUE!"},
        {"=ROUNDUP(-1.1)", "-2"},
        {"=ROUNDUP(1.1)", "2"},
        {"=ROUNDUP(1.21,1)", "1.3"},
        {"=ROUNDDOWN(1.29,1)", "1.2"},
        {"=TRUNC(-1.9)", "-1"},
        {"=TRUNC(1E20,\"nan\"+0)", "100000000000000000000"},
        {"=ROUND(123.456,1E300)", "123.456"},
        {"=SIGN(0)", "1"},
        {"=SIGN(-0)", "-1"},
        {"=SIGN(-2)", "-1"},
        {"=SIGN(\"nan\"+0)", "#NUM!"},
        {"=INT(-1.5)", "-2"},
        {"=FLOOR(2.7,5)", "2"},
        {"=CEILING(1.2)", "2"},
        {"=CEILING(1.2,10)", "2"},
        {"=ABS(-3)", "3"},
        {"=SQRT(16)", "4"},
        {"=SQRT(-1)", "#NUM!"},
        {"=EXP(0)", "1"},
        {"=LN(0)", "-∞"},
        {"=LOG10(1000)", "3"},
        {"=LOG(100)", "2"},
        {"=LOG()", "-∞"},
        {"=LOG(8,2)", "3"},
        {"=LOG(100,\"x\")", "2"},
        {"=LOG(100,1/0)", "2"},
        {"=LOG(1/0)", "#DIV/0!"},
        {"=LOG(8,1)", "∞"},
        {"=MOD(5,0)", "#DIV/0!"},
        {"=MOD(-7,3)", "2"},
        {"=MOD(7,-3)", "-2"},
        {"=MOD(-1E-20,3)", "0"},
        {"=MOD(5)", "#ERROR!"},
        {"=MOD(5,2,1)", "#ERROR!"},
        {"=MOD(1/0,\"x\")", "#DIV/0!"},
        {"=MOD(\"x\",1/0)", "#DIV/0!"},
        {"=MOD(\"x\",2)", "#VALUE!"},
        {"=POWER(2)", "#ERROR!"},
        {"=POWER(2,10)", "1024"},
        {"=POWER(0,-1)", "∞"},
        {"=POWER(-8,1/3)", "#NUM!"},
        {"=PI(1,2)", "3.1415926536"},
        {"=ABS()", "#ERROR!"},
        {"=ABS(1/0)", "#DIV/0!"},
        {"=ABS(\"x\")", "#VALUE!"},
        {"=ABS(A1:A2)", "#VALUE!"},
    });
}

// Worked: digits of -1E300 round 2.5 all the way to 0, while infinite digits leave 2.5 unchanged.
TEST(Math, RoundNeverOverflowsDigits) {
    // The digits argument saturates before it is clamped; NaN counts as 0.
    expect_all(
        {{"=ROUND(2.5,-1E300)", "0"}, {"=ROUND(2.5,\"nan\"+0)", "3"}, {"=ROUND(2.5,\"inf\"+0)", "2.5"}});
}

// median_of returns no value for an empty list. Two 1.7e308 values give the same value back
// without overflowing, and infinities at both ends leave 5 as the middle.
TEST(Functions, MedianOfUsesTotalOrder) {
    EXPECT_FALSE(median_of({}));
    EXPECT_EQ(*median_of({3, 1, 2}), 2);
    EXPECT_EQ(*median_of({-0.0, 0.0}), 0);
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(*median_of({inf, -inf, 5}), 5);
    EXPECT_EQ(*median_of({1.7e308, 1.7e308}), 1.7e308);
}

// NA() is not a known function here and gives #NAME?, while LEN, CHOOSE and YEAR come from other
// groups and still evaluate.
TEST(Functions, UnknownNamesAndOtherGroups) {
    expect_all({{"=SUMX(1)", "#NAME?"},
                {"=NA()", "#NAME?"},
                {"=LEN(\"a\")", "1"},
                {"=CHOOSE(1,2)", "2"},
                {"=YEAR(0)", "1899"}});
}

} // namespace
} // namespace plenko::formula
