/*
 * Pins what parse_typed_input makes of text typed into a cell: each case gives the text, the value
 * text to store and the format it should carry. Formulas and blank text pass through untouched, a
 * leading apostrophe forces text, and booleans, percentages, currency amounts, dates, times and
 * plain numbers are recognised; anything unreadable or non-finite stays as typed with the text
 * format. Further tests pin parse_number_text, number_input_text, symbol resolution against the
 * document currency, valid_ymd, and typed_cell_input, which also weighs the cell's current format.
 */
#include "src/model/typed_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/model/civil_calendar.hpp"

using namespace plenko::model;

namespace {

struct Case {
    const char *text;
    const char *value;
    NumberFormat format;
};

// document resolves shared symbols such as $ and ¥. Formats are compared by their spec text, so
// two formats match whenever they print the same spec.
void check(const Case &c, Currency document = Currency::USD) {
    TypedInput got = parse_typed_input(c.text, document);
    EXPECT_EQ(got.value_text, c.value) << '"' << c.text << '"';
    EXPECT_EQ(format_spec_text(got.format), format_spec_text(c.format)) << '"' << c.text << '"';
}

const NumberFormat GENERAL = NumberFormat::general();
const NumberFormat TEXT = NumberFormat::text();
const NumberFormat ISO = NumberFormat::date(DateStyle::Iso);
const NumberFormat H24 = NumberFormat::time(TimeClock::H24);
NumberFormat cur(Currency c) {
    return NumberFormat::of_currency(c);
}

} // namespace

TEST(ParseTypedInput, FormulasTextAndBooleans) {
    // Formula text keeps its leading spaces. Around an apostrophe, the spaces before it and
    // trailing spaces go but the space after it stays, and a lone apostrophe is kept. Booleans are
    // trimmed and stored in upper case, while plain words keep trailing spaces.
    for (const Case &c : {
             Case{"  =SUM(A1:A3)", "  =SUM(A1:A3)", GENERAL},
             Case{"", "", GENERAL},
             Case{"   ", "   ", GENERAL},
             Case{"'0123", "0123", TEXT},
             Case{" ' 12 ", " 12", TEXT},
             Case{"'", "'", TEXT},
             Case{"true", "TRUE", NumberFormat::boolean()},
             Case{"False", "FALSE", NumberFormat::boolean()},
             Case{" TRUE ", "TRUE", NumberFormat::boolean()},
             Case{"hello ", "hello ", TEXT},
         })
        check(c);
}

TEST(ParseTypedInput, PercentagesAndAmounts) {
    // A percentage is the number over 100, a space before % is allowed and parentheses negate:
    // "(10)%" gives -0.1. Codes must be upper case and may stand before or after the amount.
    for (const Case &c : {
             // Grouped displays read back in either separator style. A minus may stand before the
             // symbol or after it, but not both and not apart from it, and a symbol with % is
             // refused.
             Case{"50%", "0.5", NumberFormat::percent()},
             Case{"12.5 %", "0.125", NumberFormat::percent()},
             Case{"(10)%", "-0.1", NumberFormat::percent()},
             Case{"abc%", "abc%", TEXT},
             Case{"USD 1,200", "1200", cur(Currency::USD)},
             Case{"1200 EUR", "1200", cur(Currency::EUR)},
             Case{"usd 5", "usd 5", TEXT},
             Case{"EUR 5 USD", "EUR 5 USD", TEXT}, // EUR decides; "5 USD" does not read
             Case{"5€", "5", cur(Currency::EUR)},
             Case{"1,234.50 CHF", "1234.5", cur(Currency::CHF)},
             // The program's own displays read back.
             Case{"1.234,50 €", "1234.5", cur(Currency::EUR)},
             Case{"-1.234,50 €", "-1234.5", cur(Currency::EUR)},
             Case{"-$1,234.50", "-1234.5", cur(Currency::USD)},
             Case{"$1,234.50", "1234.5", cur(Currency::USD)},
             Case{"£0.50", "0.5", cur(Currency::GBP)},
             Case{"₹1,234,567.00", "1234567", cur(Currency::INR)},
             Case{"- $ 5", "- $ 5", TEXT},
             Case{"-$-5", "-$-5", TEXT},
             Case{"$-5", "-5", cur(Currency::USD)},
             Case{"$", "$", TEXT},
             Case{"$5%", "$5%", TEXT},
         })
        check(c);
    // A bare $ takes the document currency when that is a dollar currency, CAD here, and USD
    // otherwise; ¥ picks CNY only in a CNY document. A written code wins over the document
    // currency.
    check({"$5", "5", cur(Currency::CAD)}, Currency::CAD);
    check({"$5", "5", cur(Currency::USD)}, Currency::EUR);
    check({"¥100", "100", cur(Currency::CNY)}, Currency::CNY);
    check({"¥100", "100", cur(Currency::JPY)}, Currency::USD);
    check({"100 CAD", "100", cur(Currency::CAD)}, Currency::AUD);
}

// Serials count days from 1899-12-30, which is 0. Spaces around dashes are allowed.
TEST(ParseTypedInput, DatesAndTimes) {
    for (const Case &c : {
             // Slash dates read month first; 13/05/2024 has no month 13 and reads day first, as 13
             // May: 45356 + 26 + 30 + 13 = 45425.
             Case{"2024-03-05", "45356", ISO},
             Case{" 2024 - 3 - 5 ", "45356", ISO},
             Case{"2024-02-31", "2024-02-31", TEXT}, // no such day: text as typed
             Case{"2024-13-01", "2024-13-01", TEXT},
             Case{"0-01-01", "0-01-01", TEXT},
             Case{"1899-12-30", "0", ISO},
             Case{"1900-02-29", "1900-02-29", TEXT}, // 1900 is no leap year
             Case{"03/05/2024", "45356", ISO},
             Case{"13/05/2024", "45425", ISO},
             Case{"13/13/2024", "13/13/2024", TEXT},
             Case{"1/2/3/4", "1/2/3/4", TEXT},
             Case{"9:30", "0.3958333333333333", H24},
             Case{"12:00 AM", "0", H24},
             Case{"12:30 pm", "0.5208333333333334", H24},
             Case{"7:05:09 PM", "0.7952430555555555", H24},
             Case{"23:59:59", "0.999988425925926", H24},
             Case{"24:00", "24:00", TEXT},
             Case{"0:30 AM", "0:30 AM", TEXT},
             Case{"9:60", "9:60", TEXT},
             Case{"9:30 Pm", "9:30 Pm", TEXT},
             Case{"1:2:3:4", "1:2:3:4", TEXT},
             Case{"5-3", "5-3", TEXT},
         })
        check(c);
    // Times are a fraction of a day: 9:30 is 570/1440 = 0.39583…. Hours above 23, a 0 hour with
    // AM, minute 60 and a mixed-case suffix such as "Pm" stay text.
    EXPECT_EQ(parse_typed_input("7:05:09 PM", Currency::USD).value_text,
              number_input_text((19 * 3600 + 5 * 60 + 9) / 86400.0));
    EXPECT_EQ(parse_typed_input("2024-03-05", Currency::USD).value_text,
              number_input_text(days_from_civil(2024, 3, 5)));
}

// Only dates that exist are dates, and two-digit years mean 1930 to 2029.
TEST(ParseTypedInput, RealDatesOnly) {
    // serial gives the expected value text the same way the parser stores it.
    auto serial = [](int y, int m, int d) { return number_input_text(days_from_civil(y, m, d)); };
    struct DateCase {
        const char *text;
        int y, m, d; // 0: stays text as typed
    };
    for (const DateCase &c : {
             DateCase{"2024-02-29", 2024, 2, 29},
             DateCase{"2024-02-30", 0, 0, 0},
             DateCase{"2023-02-29", 0, 0, 0},
             DateCase{"2000-02-29", 2000, 2, 29}, // a century divisible by 400 is a leap year
             DateCase{"2100-02-29", 0, 0, 0},
             DateCase{"2024-04-31", 0, 0, 0},
             DateCase{"2024-12-31", 2024, 12, 31},
             DateCase{"31/04/2024", 0, 0, 0},
             DateCase{"4/31/2024", 0, 0, 0},
             DateCase{"30/04/2024", 2024, 4, 30},
             DateCase{"2/29/2023", 0, 0, 0},
             DateCase{"29/2/2024", 2024, 2, 29},
             DateCase{"12/31/99", 1999, 12, 31},
             DateCase{"1/2/05", 2005, 1, 2},
             DateCase{"1/2/00", 2000, 1, 2},
             DateCase{"1/2/29", 2029, 1, 2},
             DateCase{"1/2/30", 1930, 1, 2},
             DateCase{"31/12/99", 1999, 12, 31},
             DateCase{"2/29/00", 2000, 2, 29},
             DateCase{"2/29/01", 0, 0, 0},
             DateCase{"99-12-31", 1999, 12, 31},
             DateCase{"05-01-02", 2005, 1, 2},
             DateCase{"1/2/2005", 2005, 1, 2},
             DateCase{"1/2/0099", 99, 1, 2}, // four digits are the year as written
         }) {
        // The temporary string from serial lives to the end of this full expression, so its c_str
        // stays valid through check.
        if (c.y == 0)
            check({c.text, c.text, TEXT});
        else
            check({c.text, serial(c.y, c.m, c.d).c_str(), ISO});
    }
}

// Grouping separators give the number format, either style; a lone leading comma is dropped and
// the result stays General. Exponent input is stored in plain digits, and -0 is stored as 0.
// 123456789012345678 becomes its nearest double, printed shortest and zero-padded.
TEST(ParseTypedInput, Numbers) {
    for (const Case &c : {
             Case{"1,234.5", "1234.5", NumberFormat::number()},
             Case{"1,234", "1234", NumberFormat::number()},
             Case{"1.234,5", "1234.5", NumberFormat::number()},
             Case{",5", "5", GENERAL},
             Case{"-5", "-5", GENERAL},
             Case{" 42 ", "42", GENERAL},
             Case{"-0", "0", GENERAL},
             Case{"1e3", "1000", GENERAL},
             Case{"1e-5", "0.00001", GENERAL},
             Case{"0.000000000012", "0.000000000012", GENERAL},
             Case{"1.5e20", "150000000000000000000", GENERAL},
             Case{"0.1", "0.1", GENERAL},
             Case{"123456789012345678", "123456789012345680", GENERAL},
             // Never a non-finite number: these stay as typed.
             Case{"1e400", "1e400", TEXT},
             Case{"-1e400", "-1e400", TEXT},
             Case{"Nan", "Nan", TEXT},
             Case{"Inf", "Inf", TEXT},
             Case{"-infinity", "-infinity", TEXT},
             Case{"inf%", "inf%", TEXT},
             Case{"USD nan", "USD nan", TEXT},
             Case{"1e400 EUR", "1e400 EUR", TEXT},
         })
        check(c);
}

// Parentheses negate, so "(-5)" is 5. Repeated commas group, and of two separator kinds the last
// one seen is the decimal point: "1.2.3,4" is 123.4. A separator repeated after the decimal point
// refuses the text. Underflow gives 0, but non-finite results, space grouping and hex are refused.
TEST(ParseNumberText, Readings) {
    struct NumCase {
        const char *text;
        std::optional<double> want;
    } cases[] = {
        {"(1,234.5)", -1234.5},
        {"1,2,3", 123},
        {",5", 5},
        {"(-5)", 5},
        {"1.234,50", 1234.5},
        {"1,234.5,6", std::nullopt},
        {"1.234,5,6", std::nullopt},
        {"1.2.3,4", 123.4},
        {"", std::nullopt},
        {"()", std::nullopt},
        {"( 5 )", -5},
        {"1e400", std::nullopt},
        {"nan", std::nullopt},
        {"infinity", std::nullopt},
        {" 1e-400 ", 0.0},
        {"+7", 7},
        {"1 000", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_number_text(c.text), c.want) << c.text;
}

// Unlike shortest_plain, negative zero prints as "0"; non-finite values still print as "NaN" and
// "-inf". 0.395833333333 keeps its twelve digits rather than growing longer.
TEST(NumberInputText, ShortestRoundTrip) {
    EXPECT_EQ(number_input_text(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(number_input_text(0.5), "0.5");
    EXPECT_EQ(number_input_text(-0.0), "0");
    EXPECT_EQ(number_input_text(1e15), "1000000000000000");
    EXPECT_EQ(number_input_text(-999999999999999), "-999999999999999");
    EXPECT_EQ(number_input_text(0.395833333333), "0.395833333333");
    EXPECT_EQ(number_input_text(5e-324).size(), 326u);
    EXPECT_EQ(number_input_text(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(number_input_text(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(CurrencyForSymbol, PrefersTheDocumentCurrency) {
    // A symbol goes to the document currency only when that currency uses it, otherwise to a fixed
    // default; an unknown symbol gives the document currency. valid_ymd accepts years up to 9999.
    EXPECT_EQ(currency_for_symbol("$", Currency::AUD), Currency::AUD);
    EXPECT_EQ(currency_for_symbol("$", Currency::CNY), Currency::USD);
    EXPECT_EQ(currency_for_symbol("¥", Currency::JPY), Currency::JPY);
    EXPECT_EQ(currency_for_symbol("€", Currency::GBP), Currency::EUR);
    EXPECT_EQ(currency_for_symbol("?", Currency::GBP), Currency::GBP);
    EXPECT_TRUE(valid_ymd(9999, 12, 31));
    EXPECT_FALSE(valid_ymd(10000, 1, 1));
    EXPECT_FALSE(valid_ymd(2023, 2, 31));
    EXPECT_FALSE(valid_ymd(2023, 2, 32));
}

// Typing into a cell: a Text cell keeps what was typed; plain text elsewhere pins no format.
TEST(TypedCellInput, TextCellsKeepTheirText) {
    // current is the cell's format before typing.
    struct CellCase {
        const char *text;
        NumberFormat current;
        const char *value;
        NumberFormat format;
    };
    const NumberFormat PERCENT = NumberFormat::percent();
    for (const CellCase &c : {
             // A Text cell keeps input as typed, spaces included, though an apostrophe is still
             // stripped. A formula gets General even in a Text cell, and a number typed over a
             // percent cell gets General. Plain words in a General cell stay General, unlike
             // parse_typed_input, which gives them TEXT.
             CellCase{"007", TEXT, "007", TEXT},
             CellCase{"02134", TEXT, "02134", TEXT},
             CellCase{" 1,234 ", TEXT, " 1,234 ", TEXT},
             CellCase{"2024-03-05", TEXT, "2024-03-05", TEXT},
             CellCase{"TRUE", TEXT, "TRUE", TEXT},
             CellCase{"'0042", TEXT, "0042", TEXT},
             CellCase{"'0042", GENERAL, "0042", TEXT},
             CellCase{"=A1+1", TEXT, "=A1+1", GENERAL},
             CellCase{"007", GENERAL, "7", GENERAL},
             CellCase{"007", PERCENT, "7", GENERAL},
             CellCase{"abc", GENERAL, "abc", GENERAL},
             CellCase{"abc", TEXT, "abc", TEXT},
             CellCase{"50%", GENERAL, "0.5", PERCENT},
         }) {
        TypedInput got = typed_cell_input(c.text, Currency::USD, c.current);
        EXPECT_EQ(got.value_text, c.value) << '"' << c.text << '"';
        EXPECT_EQ(format_spec_text(got.format), format_spec_text(c.format)) << '"' << c.text << '"';
    }
}
