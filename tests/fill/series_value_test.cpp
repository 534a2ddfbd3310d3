/*
 * Tests series_value_at, which gives the value at zero-based position p past a numeric run, and
 * fill_number_text, which turns such values into fill text. The value continues from the first
 * element when steps agree within tolerance, and lies on the least-squares line otherwise. A
 * long-double reference with centred sums checks random runs for agreement.
 */
#include "src/fill/series_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using plenko::fill::fill_number_text;
using plenko::fill::series_value_at;

// The least-squares line by the textbook centred formulas, in long double.
long double reference_line(const std::vector<double> &xs, long double p) {
    // The slope is Σ(i−mean_i)(x−mean_x) over Σ(i−mean_i)², and the value is mean_x +
    // slope·(p−mean_i). For {1,2,4} with p=3 this gives 7/3 + 1.5·2 = 16/3.
    const long double n = xs.size();
    long double mean_i = 0, mean_x = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        mean_i += i;
        mean_x += xs[i];
    }
    mean_i /= n;
    mean_x /= n;
    long double num = 0, den = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        num += (i - mean_i) * (xs[i] - mean_x);
        den += (i - mean_i) * (i - mean_i);
    }
    const long double slope = num / den;
    return mean_x + slope * (p - mean_i);
}

TEST(SeriesValue, ArithmeticRunsContinueFromTheFirstValue) {
    const std::vector<double> xs = {1, 2};
    EXPECT_EQ(series_value_at(xs, 2), 3);
    EXPECT_EQ(series_value_at(xs, 4), 5);
    // The noise stays within tolerance, so the exact arithmetic value 40 is expected rather than a
    // fitted one.
    const std::vector<double> noisy = {10, 20, 30.000000001};
    EXPECT_EQ(series_value_at(noisy, 3), 40);
}

TEST(SeriesValue, LeastSquaresOfTheExample) {
    const std::vector<double> xs = {1, 2, 4};
    // Slope 1.5, intercept 5/6.
    EXPECT_DOUBLE_EQ(series_value_at(xs, 3), 3 * 1.5 + 5.0 / 6.0);
    EXPECT_EQ(fill_number_text(series_value_at(xs, 3)), "5.3333333333");
}

TEST(SeriesValue, LeastSquaresAgreesWithAReferenceComputation) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> len_d(3, 40);
    std::uniform_real_distribution<double> val_d(-1e6, 1e6);
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<double> xs(static_cast<std::size_t>(len_d(rng)));
        for (double &x : xs)
            x = val_d(rng);
        // Positions range from one past the run to seven past it, which tests extrapolation.
        const double p = static_cast<double>(xs.size() + static_cast<std::size_t>(trial % 7));
        const long double expect = reference_line(xs, p);
        const double got = series_value_at(xs, p);
        // The tolerance is relative, scaled by 1+|expected|, since values reach about 1e6.
        EXPECT_NEAR(got, static_cast<double>(expect), 1e-6 * (1 + std::fabs(static_cast<double>(expect))))
            << "trial " << trial;
    }
}

// Texts keep at most ten decimals and fifteen significant digits. Negative zero prints "0", but
// −1e-11 rounds to "-0".
TEST(SeriesValue, NumberTexts) {
    struct Case {
        double x;
        const char *text;
    } cases[] = {
        {-0.0, "0"},
        {0.0, "0"},
        {42, "42"},
        {-7, "-7"},
        {2.5, "2.5"},
        {1e15, "1000000000000000"},
        {0.30000000000000004, "0.3"},
        {123456789012345678.0, "123456789012346000"}, // 15 significant digits
        {1.0 / 3.0, "0.3333333333"},
        {-1e-11, "-0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fill_number_text(c.x), c.text) << c.x;
    // A non-finite series value is written as its display shows it.
    EXPECT_EQ(fill_number_text(std::numeric_limits<double>::quiet_NaN()), "#NUM!");
    EXPECT_EQ(fill_number_text(std::numeric_limits<double>::infinity()), "∞");
}

} // namespace
