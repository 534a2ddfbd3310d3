#pragma once
// The numeric core shared by every counting fill: where a run of values goes next, and the text
// a computed number is written as.

#include <span>
#include <string>

namespace plenko::fill {

// The value at position `p` (0-based, p >= the run's length for a continuation) of the series
// that the run x0 ... x(m-1) starts; m must be at least 2.
//
// A run whose steps all agree with the first one (within (max(|a|, |b|) + 1) * 1e-9 per pair,
// so float noise in typed decimals does not break it) continues arithmetically from x0.
// Any other run follows its least-squares line through the points (i, xi); a degenerate line
// gives the mean.
double series_value_at(std::span<const double> xs, double p);

// The same series worked out once, so a long fill costs one pass over the run rather than one
// per filled cell: the value at p is p * slope + intercept (an arithmetic run has its step as
// slope and x0 as intercept, a degenerate line slope 0 and the mean).
struct SeriesLine {
    double slope = 0.0;
    double intercept = 0.0;
    double at(double p) const { return p * slope + intercept; }
};
SeriesLine series_line(std::span<const double> xs);

// The text written for a computed number: the general number display ("0" for either zero,
// whole numbers below 1e15 as integers, anything else with at most 15 significant digits and
// at most 10 decimals). A non-finite
// value, which only runs near the largest doubles produce, is written as that display shows
// it ("#NUM!", "∞", "-∞"), so the filled cell looks like what the series computed.
std::string fill_number_text(double value);

} // namespace plenko::fill
