/*
 * Turns a run of numbers into a line: the run first takes an equal-step check and, when that
 * fails, an ordinary least-squares fit over the points (i, xi). fill_number_text writes the
 * computed numbers through the general number display.
 */
#include "src/fill/series_value.hpp"

#include <algorithm>
#include <cmath>

#include "src/model/number_display.hpp"

namespace plenko::fill {

namespace {

bool is_arithmetic(std::span<const double> xs, double d) {
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double a = xs[i];
        const double b = xs[i + 1];
        // E.g. for 1000 and 1001 the tolerance is about 1e-6, so a step stored as 0.9999999 still
        // counts as 1.
        const double tolerance = (std::max(std::fabs(a), std::fabs(b)) + 1.0) * 1e-9;
        // Written so that a NaN anywhere makes the run non-arithmetic.
        if (!(std::fabs((b - a) - d) <= tolerance)) return false;
    }
    return true;
}

} // namespace

SeriesLine series_line(std::span<const double> xs) {
    const double d = xs[1] - xs[0];
    // An arithmetic run keeps x0 as intercept, so it continues exactly from the first value and
    // not from a fitted line.
    if (is_arithmetic(xs, d)) return {d, xs[0]};

    const double n = static_cast<double>(xs.size());
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = static_cast<double>(i);
        sx += x;
        sy += xs[i];
        sxx += x * x;
        sxy += x * xs[i];
    }
    const double den = n * sxx - sx * sx;
    if (std::fabs(den) < 1e-12) return {0.0, sy / n};
    // E.g. 1, 2, 4 gives slope 1.5 and intercept 5/6, so position 3 gives about 5.33.
    const double slope = (n * sxy - sx * sy) / den;
    const double intercept = (sy - slope * sx) / n;
    return {slope, intercept};
}

double series_value_at(std::span<const double> xs, double p) {
    return series_line(xs).at(p);
}

std::string fill_number_text(double value) {
    return model::format_general(value);
}

} // namespace plenko::fill
