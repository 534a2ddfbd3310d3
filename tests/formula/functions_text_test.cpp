/*
 * Checks the spreadsheet text functions by evaluating formula strings and comparing each rendered
 * result with an expected string. Most cases go through expect_all, which can evaluate against a
 * cell map built by sheet. is_error_value instead evaluates a one-cell sheet and inspects the
 * value's kind. The cases pin down argument coercion, clamping of counts and positions, character
 * counting over non-ASCII text and bounds on built texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/formula/sheet_fixture.hpp"

namespace plenko::formula {
namespace {

using testing::eval_text;
using testing::sheet;

// One expectation: a formula and the exact text its value renders to, an empty string included.
struct Case {
    const char *formula;
    std::string want;
};

// Every formula is evaluated against the same cells; streaming the formula after the check names
// the failing case. cells defaults to an empty sheet.
void expect_all(std::initializer_list<Case> cases, const CellMap &cells = {}) {
    for (const auto &[formula, want] : cases)
        EXPECT_EQ(eval_text(formula, cells), want) << formula;
}

// The value's kind matters where an error value and an error's text look alike.
bool is_error_value(const std::string &formula) {
    CellMap cells;
    // The formula is the sheet's only cell, so the value read back is its own.
    cells[{0, 0}] = formula;
    return std::holds_alternative<CellError>(evaluate_sheet(cells).at({0, 0}));
}

TEST(TextFunctions, ErrorsEnterAsTheirText) {
    // An error argument is read as its text: LEN(1/0) counts the 7 characters of #DIV/0!, CODE
    // gives 35 for its leading #, and FIND finds the slash at position 5.
    expect_all({
        {"=LEN(1/0)", "7"},
        {"=LEFT(1/0)", "#"},
        {"=EXACT(1/0, 1/0)", "TRUE"},
        {"=UPPER(1/0)", "#DIV/0!"},
        {"=LOWER(1/0)", "#DIV/0!"},
        {"=TRIM(1/0)", "#DIV/0!"},
        {"=PROPER(1/0)", "#DIV/0!"},
        {"=CODE(1/0)", "35"},
        {"=SUBSTITUTE(1/0, \"0\", \"o\")", "#DIV/o!"},
        {"=FIND(\"/\", 1/0)", "5"},
        {"=REPT(1/0, 2)", "#DIV/0!#DIV/0!"},
        {"=CONCAT(\"a\", 1/0, \"b\")", "#DIV/0!"},
        {"=TEXTJOIN(\",\", TRUE, \"a\", 1/0)", "#DIV/0!"},
        {"=TEXT(1/0, \"0\")", "#DIV/0!"},
        {"=VALUE(1/0)", "#VALUE!"},
        // An error is never read as a code or a delimiter: its text would shape the result.
        {"=TEXT(1.5, 1/0)", "#DIV/0!"},
        {"=TEXT(1234.5, NA())", "#NAME?"},               // no NA function: its #NAME? is the result
        {"=TEXT(1.5, REPT(\"yyyy\", 8192))", "#VALUE!"}, // the code is too long a text
        {"=TEXT(\"abc\", 1/0)", "#DIV/0!"},
        {"=TEXTJOIN(1/0, TRUE, \"a\", \"b\")", "#DIV/0!"},
        // A count beyond any clock is no number.
        {"=TEXT(1E+300, \"[h]:mm\")", "#NUM!"},
    });
    // These check the kind, not the text: a bad format code, a bad delimiter, an oversized clock
    // count, UPPER and CONCAT of an error all give error values, while REPT of an error gives
    // plain text.
    EXPECT_TRUE(is_error_value("=TEXT(1.5, 1/0)"));
    EXPECT_TRUE(is_error_value("=TEXTJOIN(1/0, TRUE, \"a\")"));
    EXPECT_TRUE(is_error_value("=TEXT(1E+300, \"[h]:mm\")"));
    EXPECT_TRUE(is_error_value("=UPPER(1/0)"));
    EXPECT_FALSE(is_error_value("=REPT(1/0, 1)"));
    EXPECT_TRUE(is_error_value("=CONCAT(1/0)"));
}

// Characters are counted as code points, so héllo is 5 and the euro sign plus an emoji is 2;
// numbers and booleans are measured by their rendering. TRIM removes only outer white space,
// no-break and ideographic spaces included, and keeps inner runs. PROPER capitalises after any
// non-letter, apostrophe and digit included.
TEST(TextFunctions, LengthsCaseAndTrim) {
    expect_all({
        {"=LEN()", "0"},
        {"=LEN(\"héllo\")", "5"},
        {"=LEN(\"€😀\")", "2"},
        {"=LEN(12.5)", "4"},
        {"=LEN(TRUE)", "4"},
        {"=UPPER(\"straße\")", "STRASSE"},
        {"=LOWER(\"ÀB\")", "àb"},
        {"=UPPER()", "#ERROR!"},
        {"=TRIM(\"  a  b \")", "a  b"},
        {"=LEN(TRIM(\" \u00a0x\u3000\"))", "1"},
        {"=PROPER(\"HELLO\")", "Hello"},
        {"=PROPER(\"hello wORLD\")", "Hello World"},
        {"=PROPER(\"o'neil\")", "O'Neil"},
        {"=PROPER(\"abc1def\")", "Abc1Def"},
    });
}

TEST(TextFunctions, LeftRightMidReplace) {
    CellMap cells = sheet({{"A9", "word"}});
    // A count that is missing or not a number, an error included, acts as 1; 2.9 truncates to 2
    // and 1e300 takes the whole text. A MID start below 1 acts as 1, and a start past the end
    // lands on the last character, so MID(abc, 10, 2) is c and REPLACE at 4 inserts before c.
    expect_all(
        {
            {"=LEFT(\"abc\")", "a"},
            {"=LEFT(\"abc\", -1)", ""},
            {"=RIGHT(\"abc\", 10)", "abc"},
            {"=RIGHT(\"abc\", 2)", "bc"},
            {"=RIGHT(\"aé€\", 2)", "é€"},
            {"=LEFT(\"abc\", A9)", "a"},
            {"=LEFT(\"abc\", 1/0)", "a"},
            {"=LEFT(\"abc\", 2.9)", "ab"},
            {"=LEFT(\"abc\", 1e300)", "abc"},
            {"=LEFT()", "#ERROR!"},
            {"=MID(\"abcdef\", 3, 2)", "cd"},
            {"=MID(\"abc\", 0, 2)", "ab"},
            {"=MID(\"abc\", 10, 2)", "c"},
            {"=MID(\"abc\", 4, 1)", "c"},
            {"=MID(\"abc\", 2, -1)", ""},
            {"=MID(\"abc\", 2, \"x\")", ""},
            {"=MID(\"abc\", \"x\", 2)", "ab"},
            {"=MID(\"\", 1, 2)", ""},
            {"=MID(\"aé€b\", 2, 2)", "é€"},
            {"=MID(\"abc\", 2)", "#ERROR!"},
            {"=REPLACE(\"abcdef\", 2, 3, \"X\")", "aXef"},
            {"=REPLACE(\"abc\", 4, 0, \"X\")", "abXc"},
            {"=REPLACE(\"abc\", 2, -1, \"X\")", "aXbc"},
            {"=REPLACE(\"abc\", 1, 99, \"X\")", "X"},
            {"=REPLACE(\"\", 1, 1, \"X\")", "X"},
            {"=REPLACE(\"abc\", 1, 1)", "#ERROR!"},
        },
        cells);
}

TEST(TextFunctions, SubstituteFindSearch) {
    // SUBSTITUTE matches without overlap from the left: aaaa with aa gives bb, and instance 2
    // changes only the second match, giving aab. FIND is case-sensitive and SEARCH is not. An
    // empty search text is found at the start position up to length plus 1: start 4 works in abc,
    // 5 fails.
    expect_all({
        {"=SUBSTITUTE(\"aaa\", \"a\", \"b\")", "bbb"},
        {"=SUBSTITUTE(\"aaa\", \"a\", \"b\", 2)", "aba"},
        {"=SUBSTITUTE(\"aaa\", \"a\", \"b\", 0)", "aaa"},
        {"=SUBSTITUTE(\"aaa\", \"a\", \"b\", 5)", "aaa"},
        {"=SUBSTITUTE(\"aaa\", \"\", \"b\")", "aaa"},
        {"=SUBSTITUTE(\"aaaa\", \"aa\", \"b\")", "bb"},
        {"=SUBSTITUTE(\"aaaa\", \"aa\", \"b\", 2)", "aab"},
        {"=SUBSTITUTE(\"abab\", \"b\", \"\", \"x\")", "aa"},
        {"=SUBSTITUTE(\"a\", \"a\")", "#ERROR!"},
        {"=FIND(\"B\", \"abc\")", "#VALUE!"},
        {"=SEARCH(\"B\", \"abc\")", "2"},
        {"=FIND(\"c\", \"abcabc\", 4)", "6"},
        {"=FIND(\"a\", \"abc\", 0)", "1"},
        {"=FIND(\"\", \"abc\")", "1"},
        {"=FIND(\"\", \"abc\", 4)", "4"},
        {"=FIND(\"\", \"abc\", 5)", "#VALUE!"},
        {"=FIND(\"€\", \"a€b€\", 3)", "4"},
        {"=SEARCH(\"x\", \"İİx\")", "3"}, // positions in the original text
        {"=SEARCH(\"ß\", \"STRAßE\")", "5"},
        {"=FIND(\"a\")", "#ERROR!"},
    });
}

// REPT truncates its count, and 20000 repeats come back as 10000 characters. VALUE removes spaces,
// inner ones too, but not a tab. CHAR rejects a surrogate and any value past the last code point,
// while the other bad inputs here give one NUL character.
TEST(TextFunctions, ReptValueExactCharCode) {
    expect_all({
        {"=REPT(\"ab\", 2.9)", "abab"},
        {"=REPT(\"ab\", -1)", ""},
        {"=REPT(\"ab\")", ""},
        {"=REPT()", ""},
        {"=LEN(REPT(\"x\", 20000))", "10000"},
        {"=VALUE(\" 12 \")", "12"},
        {"=VALUE(\"1e3\")", "1000"},
        {"=VALUE(\"12%%\")", "0.12"},
        {"=VALUE(\"$1,234.50\")", "1234.5"},
        {"=VALUE(\"1 000\")", "1000"},
        {"=VALUE(\"50%\")", "0.5"},
        {"=VALUE(\"abc\")", "#VALUE!"},
        {"=VALUE(\"\")", "#VALUE!"},
        {"=VALUE(TRUE)", "#VALUE!"},
        {"=VALUE(\"-inf\")", "-∞"},
        {"=VALUE(CHAR(9)&\"1\")", "#VALUE!"}, // only the space character is removed
        {"=VALUE()", "#VALUE!"},
        {"=EXACT(\"a\", \"A\")", "FALSE"},
        {"=EXACT(1, \"1\")", "TRUE"},
        {"=EXACT(\"a\")", "#ERROR!"},
        {"=CHAR(65)", "A"},
        {"=CHAR(8364)", "€"},
        {"=CHAR(55296)", "#VALUE!"},
        {"=CHAR(1114112)", "#VALUE!"},
        {"=CHAR(4294967296)", std::string(1, '\0')},
        {"=CHAR()", std::string(1, '\0')},
        {"=CHAR(-1)", std::string(1, '\0')},
        {"=CHAR(\"x\")", std::string(1, '\0')},
        {"=CODE(\"\")", "#VALUE!"},
        {"=CODE()", "#VALUE!"},
        {"=CODE(\"€uro\")", "8364"},
        {"=CODE(\"A\")", "65"},
    });
}

TEST(TextFunctions, ConcatAndTextjoinOverRanges) {
    CellMap cells = sheet({{"A1", "a"}, {"A3", "c"}, {"B1", "1"}, {"B2", "TRUE"}, {"C1", " "}});
    // Ranges are read row by row: A1:B3 yields a, 1, TRUE from the first two rows and c from the
    // third, giving a1TRUEc. With the flag false each empty cell keeps its place, so A1:A3 joins
    // as a--c.
    expect_all(
        {
            {"=CONCAT()", ""},
            {"=CONCAT(A1:B3)", "a1TRUEc"},
            {"=CONCATENATE(\"x\", 1, TRUE, A2)", "x1TRUE"},
            {"=TEXTJOIN(\"-\", TRUE, A1:A3)", "a-c"},
            {"=TEXTJOIN(\"-\", FALSE, A1:A3)", "a--c"},
            {"=TEXTJOIN(\"-\", FALSE, A2:A2)", ""},
            {"=TEXTJOIN(\"-\", FALSE, A2:A4)", "-c-"},
            {"=TEXTJOIN(\"-\", FALSE, \"\", \"\")", "-"},
            {"=TEXTJOIN(\"-\", TRUE, \"\", A2, \"x\")", "-x"}, // an empty text is no empty cell
            {"=TEXTJOIN(\", \", 1, A1:B2)", "a, 1, TRUE"},
            {"=TEXTJOIN(\"\", FALSE, A1:ZY1048576)", "a1TRUEc"},  // C1 holds blank text: Empty
            {"=TEXTJOIN(\"-\", FALSE, A1:ZY1048576)", "#VALUE!"}, // hundreds of millions of delimiters
            {"=TEXTJOIN(\"-\", 1/0, A1, A3)", "a-c"},             // an error flag is false
            {"=TEXTJOIN(\"-\", TRUE)", "#ERROR!"},
        },
        cells);
}

// A fraction of .75 formats as 18 hours. Halves round to even, so 2.5 shows 2 and 3.5 shows 4.
// Non-numeric text passes through unchanged, numeric text and TRUE are formatted as numbers, and
// an empty cell as 0.
TEST(TextFunctions, TextFormats) {
    expect_all({
        {"=TEXT(45658, \"yyyy-mm-dd\")", "2025-01-01"},
        {"=TEXT(45658.75, \"hh:mm\")", "18:00"},
        {"=TEXT(45658.75, \"h am/pm\")", "6 PM"},
        {"=TEXT(45658, \"DD MMM YYYY\")", "01 Jan 2025"},
        {"=TEXT(45658, \"YYYY T\")", "2025 t"},
        {"=TEXT(TRUE, \"0.0\")", "1.0"},
        {"=TEXT(\"abc\", \"0\")", "abc"},
        {"=TEXT(\"12\", \"0.00\")", "12.00"},
        {"=TEXT(Z99, \"0.0\")", "0.0"},
        {"=TEXT(1234.5, \"$#,##0.00\")", "$1,234.50"},
        {"=TEXT(0.256, \"0.0%\")", "25.6%"},
        {"=TEXT(2.5, \"0\")", "2"},
        {"=TEXT(3.5, \"0\")", "4"},
        {"=TEXT(3, \"mm\")", "3"},
        {"=TEXT(1)", "#ERROR!"},
    });
}

// A text built too long becomes an error value: 10000 repeats of 20000 characters and 10000
// replacements of 1000 characters fail, while splicing into 20000 characters succeeds.
TEST(TextFunctions, BuiltTextsStayBounded) {
    EXPECT_TRUE(is_error_value("=REPT(REPT(\"ab\", 10000), 10000)"));
    EXPECT_TRUE(is_error_value("=SUBSTITUTE(REPT(\"a\", 10000), \"a\", REPT(\"b\", 1000))"));
    EXPECT_EQ(eval_text("=LEN(REPLACE(REPT(\"a\", 10000), 1, 0, REPT(\"b\", 10000)))"), "20000");
}

} // namespace
} // namespace plenko::formula
