/*
 * Draws filled rounded cards with a hairline border whose colour comes from the fill: `edge_on`
 * mixes toward white or black by luminance, `edge_outline` insets the path by half a pixel, and
 * `card` combines the two.
 */
#include "platform/orvu_ui/surface.hpp"

#include <algorithm>

namespace orvu_ui::surface {

Rgba edge_on(Rgba color) {
    const bool dark = relative_luminance(color) < 0.2;
    Rgba edge = mix(color, dark ? Rgba::white() : Rgba::black(), dark ? 0.16f : 0.12f);
    // The edge is opaque whenever the fill has any alpha; `card` then replaces this with the
    // fill's own alpha.
    edge.a = std::max(color.a, 0.0f) > 0.0f ? 1.0f : 0.0f;
    return edge;
}

Path edge_outline(const Rect& rect, double radius) {
    const Rect r = rect.normalized();
    // The inset is capped at half the size, so a rect under a pixel collapses rather than turns
    // inside out.
    const double dx = std::min(0.5, r.width() / 2.0);
    const double dy = std::min(0.5, r.height() / 2.0);
    return Path::rounded_rect(r.inset(dx, dy, dx, dy), std::max(0.0, radius - 0.5));
}

void card(Scene& scene, const Affine& transform, const Rect& rect, Rgba color, double radius) {
    scene.fill(RoundedRect{rect.normalized(), radius}, color, transform);
    Rgba edge = edge_on(color);
    edge.a = color.a;
    scene.stroke(edge_outline(rect, radius), 1.0, edge, transform);
}

} // namespace orvu_ui::surface
