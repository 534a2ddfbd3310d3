/*
 * Tests the formula value helpers: the text of each error code, converting values to numbers and
 * texts, truthiness, loose equality, ordering comparisons, and the character bound on text
 * results. The text() helper builds the string alternative of CellValue explicitly.
 */
#include "src/formula/cell_value.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/formula/eval.hpp"

namespace plenko::formula {
namespace {

CellValue text(const char *s) {
    return CellValue(std::in_place_type<std::string>, s);
}

TEST(CellValue, ErrorTexts) {
    const char *want[] = {"#DIV/0!", "#NAME?", "#REF!", "#VALUE!", "#N/A", "#NUM!", "#CYCLE!", "#ERROR!"};
    // Codes 0 to 7 are expected to map, in order, to the texts of want.
    for (int code = 0; code < 8; ++code)
        EXPECT_EQ(error_text(static_cast<CellError>(code)), want[code]);
}

TEST(CellValue, NumbersOfValues) {
    // Text converts only if, after trimming, including a no-break space and an em space, it is one
    // plain decimal. Thousands separators, currency, hex, inner spaces and doubled signs give no
    // number.
    const std::pair<const char *, std::optional<double>> texts[] = {
        {" 12 ", 12}, {"1e3", 1000},        {"-.5", -0.5},  {"+7", 7},
        {"1.", 1},    {"1,000", {}},        {"$5", {}},     {"", {}},
        {"0x10", {}}, {"1 2", {}},          {"e5", {}},     {"5e", {}},
        {"--5", {}},  {"\u00a05\u2003", 5}, {"nan(1)", {}},
    };
    for (const auto &[t, want] : texts)
        EXPECT_EQ(value_to_number(text(t)), want) << t;
    EXPECT_TRUE(std::isinf(*value_to_number(text("Inf"))));
    EXPECT_TRUE(std::isinf(*value_to_number(text("-INFINITY"))));
    EXPECT_TRUE(std::isnan(*value_to_number(text("nan"))));
    // Empty converts to 0 and true to 1. An error has no number.
    EXPECT_EQ(value_to_number(CellValue{}), 0.0);
    EXPECT_EQ(value_to_number(CellValue{true}), 1.0);
    EXPECT_EQ(value_to_number(CellValue{CellError::Num}), std::nullopt);
}

TEST(CellValue, Texts) {
    EXPECT_EQ(value_to_text(CellValue{}), "");
    EXPECT_EQ(value_to_text(CellValue{0.1 + 0.2}), "0.3");
    EXPECT_EQ(value_to_text(CellValue{-0.0}), "0");
    EXPECT_EQ(value_to_text(CellValue{false}), "FALSE");
    EXPECT_EQ(value_to_text(CellValue{CellError::NotAvailable}), "#N/A");
}

TEST(CellValue, Truth) {
    // Text is truthy unless it is empty or exactly "true" or "false" in any case. That is why "
    // FALSE" and "0" count as true, while NaN is true and errors are false.
    const std::pair<CellValue, bool> cases[] = {
        {CellValue{}, false},
        {CellValue{0.0}, false},
        {CellValue{-0.0}, false},
        {CellValue{NAN}, true},
        {CellValue{2.0}, true},
        {text("true"), true},
        {text("FaLsE"), false},
        {text(" FALSE"), true},
        {text(""), false},
        {text("0"), true},
        {CellValue{CellError::Value}, false},
    };
    for (const auto &[v, want] : cases)
        EXPECT_EQ(is_truthy(v), want) << value_to_text(v);
}

TEST(CellValue, Equality) {
    // Equality coerces number texts, ignores ASCII case only, equates empty with false and an
    // error with its text, and treats NaN as unequal to itself.
    EXPECT_TRUE(values_equal(text("10"), CellValue{10.0}));
    EXPECT_TRUE(values_equal(text("abc"), text("ABC")));
    EXPECT_TRUE(values_equal(CellValue{}, CellValue{false}));
    EXPECT_TRUE(values_equal(CellValue{CellError::Value}, text("#value!")));
    EXPECT_FALSE(values_equal(CellValue{NAN}, CellValue{NAN}));
    EXPECT_FALSE(values_equal(text("é"), text("É"))); // ASCII case only
}

TEST(CellValue, Comparisons) {
    // Ordering of texts is by bytes, so 'B' (66) sorts below 'a' (97). Comparing NaN yields
    // #VALUE!.
    EXPECT_EQ(compare_values(BinaryOp::Lt, text("B"), text("a")), CellValue{true});
    EXPECT_EQ(compare_values(BinaryOp::Lt, text("ab"), text("abc")), CellValue{true});
    EXPECT_EQ(compare_values(BinaryOp::Gt, text("é"), text("z")), CellValue{true}); // bytes, not code units
    EXPECT_EQ(compare_values(BinaryOp::Eq, CellValue{NAN}, CellValue{1.0}), CellValue{CellError::Value});
    EXPECT_EQ(compare_values(BinaryOp::Ge, CellValue{}, CellValue{-0.0}), CellValue{true});
    EXPECT_EQ(compare_values(BinaryOp::Ne, CellValue{true}, text("1")), CellValue{false});
}

TEST(CellValue, TextResultsAreBoundedInCharacters) {
    // Each é is two UTF-8 bytes, so the bound counts characters, not bytes. MAX_TEXT_CHARS of them
    // are accepted, and one more character gives #VALUE!.
    std::string e_acute;
    for (std::size_t i = 0; i < MAX_TEXT_CHARS; ++i)
        e_acute += "é";
    EXPECT_EQ(text_result(e_acute), CellValue(e_acute));
    EXPECT_EQ(text_result(e_acute + "x"), CellValue{CellError::Value});
}

} // namespace
} // namespace plenko::formula
