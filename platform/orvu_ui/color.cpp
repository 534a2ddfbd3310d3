/*
 * Blends colours and measures their contrast: channels are clamped and linearized, weighted into a
 * luminance, and two luminances give a ratio.
 */
#include "platform/orvu_ui/color.hpp"

#include <algorithm>
#include <cmath>

namespace orvu_ui {

Rgba mix(const Rgba& a, const Rgba& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

static double channel(float v) {
    const double c = std::clamp(static_cast<double>(v), 0.0, 1.0);
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relative_luminance(const Rgba& c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast_ratio(const Rgba& a, const Rgba& b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    // The lighter luminance goes over the darker, so the ratio is at least 1; white against black
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace orvu_ui
