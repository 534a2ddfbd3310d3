/*
 * Pins the number routines by example: the strict decimal grammar of parse_decimal with and
 * without the words inf and nan, what out-of-range text becomes, the bounds of parse_u32 and
 * parse_u64, the exact text of shortest_plain, shortest_scientific and fixed_decimals, and how
 * saturating_cast clamps doubles into integer ranges. The last loop ties printing to parsing: each
 * value shortest_plain prints must read back to the same double.
 */
#include "src/model/number.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace plenko::model;

// An empty want means the text must be refused. Signs, a missing integer or fraction part, leading
// zeros and exponents are read; white space, grouping, hex, a bare exponent marker and trailing
// letters are not.
TEST(ParseDecimal, Grammar) {
    struct Case {
        const char* text;
        bool words;
        std::optional<double> want;
    } cases[] = {
        {"12", false, 12},        {"+12", false, 12},        {"-.5", false, -0.5},   {"1.", false, 1},
        {"1e3", false, 1000},     {"1E+3", false, 1000},     {"2.5e-1", false, 0.25}, {"007", false, 7},
        {"", false, {}},          {"+", false, {}},          {".", false, {}},       {"1.2.3", false, {}},
        {" 12", false, {}},       {"12 ", false, {}},        {"1,000", false, {}},   {"$5", false, {}},
        {"0x10", false, {}},      {"1e", false, {}},         {"1e+", false, {}},     {"e5", false, {}},
        {"++1", false, {}},       {"inf", false, {}},        {"nan(1)", true, {}},   {"1f", false, {}},
        {"0.1", false, 0.1},      {"-0", false, -0.0},
    };
    for (const auto& c : cases) {
        auto got = parse_decimal(c.text, c.words);
        // ASSERT ends the test at the first acceptance mismatch, so *c.want below is never read
        // from an empty optional.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(*got, *c.want) << c.text;
        }
    }
}

// Words match in any case, with an optional sign, but must be whole. The halfway case below is
// 2^53+1, equally far from 2^53 and 2^53+2, and the tie goes to the even significand, 2^53.
TEST(ParseDecimal, WordsAndRange) {
    EXPECT_EQ(parse_decimal("Inf", true), INFINITY);
    EXPECT_EQ(parse_decimal("-INFINITY", true), -INFINITY);
    EXPECT_TRUE(std::isnan(*parse_decimal("nan", true)));
    EXPECT_TRUE(std::isnan(*parse_decimal("+NaN", true)));
    EXPECT_FALSE(parse_decimal("infinit", true).has_value());
    // Text past the double range is not refused: it rounds to a signed infinity, or to zero below
    // the smallest subnormal.
    EXPECT_EQ(parse_decimal("1e400", false), INFINITY);
    EXPECT_EQ(parse_decimal("-1e400", false), -INFINITY);
    EXPECT_EQ(parse_decimal("1e-400", false), 0.0);
    EXPECT_EQ(parse_decimal("4.9406564584124654e-324", false), 4.9406564584124654e-324);
    EXPECT_EQ(parse_decimal("2.2250738585072011e-308", false), 2.2250738585072011e-308);
    // Correct rounding of a halfway case.
    EXPECT_EQ(parse_decimal("9007199254740993", false), 9007199254740992.0);
}

TEST(ParseUnsigned, Bounds) {
    EXPECT_EQ(parse_u32("4294967295"), 4294967295u);
    EXPECT_EQ(parse_u32("4294967296"), std::nullopt);
    EXPECT_EQ(parse_u32("+5"), std::nullopt);
    EXPECT_EQ(parse_u32("+5", true), 5u);
    EXPECT_EQ(parse_u32("", true), std::nullopt);
    EXPECT_EQ(parse_u32("+", true), std::nullopt);
    EXPECT_EQ(parse_u32("000000000000000000001"), 1u);
    EXPECT_EQ(parse_u64("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parse_u64("18446744073709551616"), std::nullopt);
}

// shortest_plain never switches to exponent form, so 5e-324 needs "0.", 323 zeros and the digit 5:
// 326 characters.
TEST(PrintNumber, ShortestAndFixed) {
    EXPECT_EQ(shortest_plain(1.0 / 3), "0.3333333333333333");
    EXPECT_EQ(shortest_plain(1.5e-11), "0.000000000015");
    EXPECT_EQ(shortest_plain(1e21), "1000000000000000000000");
    EXPECT_EQ(shortest_plain(1e23), "100000000000000000000000");  // not its binary digits 999...1611392
    EXPECT_EQ(shortest_plain(-1.2345678901234568e20), "-123456789012345680000");
    EXPECT_EQ(shortest_plain(5e-324).size(), 326u);
    EXPECT_EQ(shortest_plain(12.5), "12.5");
    EXPECT_EQ(shortest_plain(1200), "1200");
    EXPECT_EQ(shortest_plain(-0.0), "-0");
    EXPECT_EQ(shortest_plain(NAN), "NaN");
    EXPECT_EQ(shortest_plain(-INFINITY), "-inf");
    EXPECT_EQ(shortest_scientific(1e21), "1e+21");
    EXPECT_EQ(fixed_decimals(2.5, 0), "2");  // ties go by the exact binary value: 2.5 is a tie, to even
    // 0.125 is exact in binary, a true tie between 0.12 and 0.13, so it goes to the even digit.
    EXPECT_EQ(fixed_decimals(0.125, 2), "0.12");
    EXPECT_EQ(fixed_decimals(1.005, 2), "1.00");  // 1.005 is just below the half
    // 1e300 prints as 301 integer digits, the point and two decimals: 304 characters.
    EXPECT_EQ(fixed_decimals(1e300, 2).size(), 304u);
    for (double v : {0.1, 1.0 / 3, 123456.789, 5e-324, 1.7976931348623157e308, -2.5e-8}) {
        EXPECT_EQ(parse_decimal(shortest_plain(v), false), v);
    }
}

// saturating_cast truncates toward zero, maps NaN to 0 and clamps anything past either end to the
// target type's limit.
TEST(SaturatingCast, NanAndEdges) {
    EXPECT_EQ(saturating_cast<std::int64_t>(NAN), 0);
    EXPECT_EQ(saturating_cast<std::int64_t>(1e300), INT64_MAX);
    EXPECT_EQ(saturating_cast<std::int64_t>(-1e300), INT64_MIN);
    // The double 2^63 is one past INT64_MAX and clamps, while -2^63 is exactly INT64_MIN.
    EXPECT_EQ(saturating_cast<std::int64_t>(9223372036854775808.0), INT64_MAX);
    EXPECT_EQ(saturating_cast<std::int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(saturating_cast<std::int32_t>(-2.9), -2);
    EXPECT_EQ(saturating_cast<std::int32_t>(2.9), 2);
    EXPECT_EQ(saturating_cast<std::uint32_t>(-1.0), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(4294967295.9), 4294967295u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(INFINITY), 4294967295u);
    // 1.8446744073709552e19 is the double 2^64, one past UINT64_MAX.
    EXPECT_EQ(saturating_cast<std::uint64_t>(1.8446744073709552e19), UINT64_MAX);
}
