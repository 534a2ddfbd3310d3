#include "src/model/number_display.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plenko::model;

namespace {
constexpr double INF_V = std::numeric_limits<double>::infinity();
constexpr double NAN_V = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(FormatGeneral, Cases) {
    struct Case {
        double x;
        const char *want;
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
        {1e15 + 0.5 - 0.5 + 2, "1000000000000002"},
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
        {123456789012345.6, "123456789012345.59375"},
        {1e21, "1000000000000000000000"},
        {0.5, "0.5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(format_general(c.x), c.want) << c.x;
}
