/*
 * Tests the number renderers. format_general picks a compact form. grouped_fixed_parts splits a
 * fixed-decimal rendering into a digit-grouped integer part and an optional fraction.
 * format_number, format_currency and format_percent add sign, separators and symbols. The cases
 * pin each rounding rule: general keeps the fewer of ten decimals and fifteen significant digits,
 * with exact binary ties going to even, while grouped parts round half up on the binary value.
 */
#include "src/model/number_display.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace plenko::model;

namespace {
constexpr double INF_V = std::numeric_limits<double>::infinity();
constexpr double NAN_V = std::numeric_limits<double>::quiet_NaN();
} // namespace

// NaN shows as #NUM! and infinities as ∞ with a sign. Negative zero shows 0, yet -1e-11, which
// rounds to nothing at ten decimals, keeps its sign as -0. Past fifteen significant digits the
// rest become zeros, so 1234567890123456789 shows 1234567890123460000. 1.5e300 prints all 301
// digits with no exponent.
TEST(FormatGeneral, Cases) {
    struct Case {
        double x;
        std::string want;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {NAN_V, "#NUM!"},
        {INF_V, "∞"},
        {-INF_V, "-∞"},
        {-7, "-7"},
        {123456789012345, "123456789012345"},
        {999999999999999, "999999999999999"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {2.5e15, "2500000000000000"},
        {1e15 + 0.5 - 0.5 + 2, "1000000000000000"}, // 16 digits: rounded to 15
        {123.456, "123.456"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.3333333333"},
        {-2.0 / 3, "-0.6666666667"},
        {1e-11, "0"},
        {-1e-11, "-0"},
        {5e-11, "0.0000000001"},         // just above the tie in binary
        {0.00048828125, "0.0004882812"}, // 2^-11: an exact tie, to even
        {0.00146484375, "0.0014648438"}, // 3 * 2^-11: an exact tie, to even (up)
        {123456789012345.6, "123456789012346"},
        {1e21, "1000000000000000000000"},
        {0.5, "0.5"},
        // At most 15 significant digits: numbers from 1e5 on show what was typed, not the noise
        // of their binary value at 10 decimals.
        {1234567.891, "1234567.891"},
        {12345678.9, "12345678.9"},
        {100000000.01, "100000000.01"},
        {-1234567.891, "-1234567.891"},
        {123456.7890123456, "123456.789012346"},
        {12345.67890123456, "12345.6789012346"},
        {99999.99999999999, "100000"},
        {1e20 + 65536, "100000000000000000000"},
        {1234567890123456789.0, "1234567890123460000"},
        {1.5e300, "15" + std::string(299, '0')},
        {0.1 + 0.7, "0.8"},
        {1e-5 / 3, "0.0000033333"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_general(c.x), c.want) << c.x;
}

// A negative decimal count acts as zero, so 1.5 at -3 gives 2 with no fraction. 1e300 at 17
// decimals prints every digit of its binary value: 301 digits plus 100 separators, and a fraction
// of seventeen zeros.
TEST(GroupedFixedParts, RoundsHalfUpAndGroups) {
    struct Case {
        double m;
        int d;
        const char *integer;
        const char *fraction; // nullptr: none
    } cases[] = {
        {1234567, 0, "1,234,567", nullptr},
        {123, 2, "123", "00"},
        {1234, 2, "1,234", "00"},
        {999.995, 2, "1,000", "00"},
        {1.005, 2, "1", "00"}, // the scaled product is just below 100.5
        {0.125, 2, "0", "13"}, // half up, not to even
        {0.5, 0, "1", nullptr},
        {2.5, 0, "3", nullptr},
        {1.5, 40, "1", "50000000000000000"}, // at most 17 decimals
        {1.5, -3, "2", nullptr},
        {1e21, 2, "1,000,000,000,000,000,000,000", "00"},
        // 2^52 + 1 is odd: adding 0.5 would round to even and move it up by one.
        {4503599627370497.0, 0, "4,503,599,627,370,497", nullptr},
        {45035996273704.97, 2, "45,035,996,273,704", "97"},
        {1e300, 17, "1,000,000,000,000,000,052,504,760,255,20", nullptr}, // its start and length are compared
        {INF_V, 2, "inf", nullptr},
        {NAN_V, 2, "NaN", nullptr},
    };
    for (const auto &c : cases) {
        GroupedParts p = grouped_fixed_parts(c.m, c.d, ",");
        // That integer part is too long to spell out, so only its leading digits and its length
        // are compared.
        if (c.m == 1e300) {
            EXPECT_EQ(p.integer.rfind(c.integer, 0), 0u);
            EXPECT_EQ(p.integer.size(), 301u + 100u);
            EXPECT_EQ(p.fraction, std::string(17, '0'));
            continue;
        }
        EXPECT_EQ(p.integer, c.integer) << c.m << " at " << c.d;
        EXPECT_EQ(p.fraction, c.fraction ? std::optional<std::string>(c.fraction) : std::nullopt) << c.m;
    }
    // Grouping uses whatever separator is passed, such as the dot of the EUR style.
    EXPECT_EQ(grouped_fixed_parts(1234567.5, 1, ".").integer, "1.234.567");
}

// A negative value that rounds to zero keeps its minus, so -0.001 gives -0.00, but negative zero
// itself drops it. Non-finite values skip grouping and decimals.
TEST(FormatNumber, SignsAndNonFinite) {
    EXPECT_EQ(format_number(1234.567, 2), "1,234.57");
    EXPECT_EQ(format_number(-1234567.891, 2), "-1,234,567.89");
    EXPECT_EQ(format_number(-0.001, 2), "-0.00");
    EXPECT_EQ(format_number(-0.0, 2), "0.00");
    EXPECT_EQ(format_number(NAN_V, 2), "NaN");
    EXPECT_EQ(format_number(INF_V, 2), "inf");
    EXPECT_EQ(format_number(-INF_V, 2), "-inf");
    EXPECT_EQ(format_number(12.5, 0), "13");
}

// Each currency sets the symbol and its place, the separators and the decimals. EUR groups with
// dots, uses a comma for decimals and puts € after the number. CHF puts its code after, and JPY
// has no decimals. A minus sign comes before a leading symbol, and -0.005 in USD rounds away to
// -$0.01.
TEST(FormatCurrency, EveryCurrency) {
    struct Case {
        double x;
        Currency c;
        const char *want;
    } cases[] = {
        {1234.5, Currency::EUR, "1.234,50 €"},
        {-1234.5, Currency::EUR, "-1.234,50 €"},
        {1234.5, Currency::CHF, "1,234.50 CHF"},
        {1234.5, Currency::USD, "$1,234.50"},
        {-1234.5, Currency::USD, "-$1,234.50"},
        {-0.005, Currency::USD, "-$0.01"},
        {1234.5, Currency::JPY, "¥1,235"},
        {0.4, Currency::JPY, "¥0"},
        {0.5, Currency::GBP, "£0.50"},
        {1234567, Currency::INR, "₹1,234,567.00"},
        {1, Currency::CAD, "$1.00"},
        {1, Currency::AUD, "$1.00"},
        {1234.5, Currency::CNY, "¥1,234.50"},
        {-0.0, Currency::USD, "$0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_currency(c.x, c.c), c.want) << c.x;
}

// format_percent scales by 100 and shows two decimals. NaN keeps the percent sign, and a tiny
// negative keeps its minus as -0.00%.
TEST(FormatPercent, TiesToEven) {
    EXPECT_EQ(format_percent(0.5), "50.00%");
    EXPECT_EQ(format_percent(0.12345), "12.35%");
    EXPECT_EQ(format_percent(-0.00001), "-0.00%");
    EXPECT_EQ(format_percent(-0.0), "0.00%");
    EXPECT_EQ(format_percent(0.0000125), "0.00%"); // 0.00125 scaled: below the tie in binary
    EXPECT_EQ(format_percent(NAN_V), "NaN%");
}
