/*
 * Paints and picks colours for floating-panel chrome from a Theme: a layered shadow, an opaque
 * ground with its matching edge, row highlight colours and a dimming scrim, each drawn into the
 * given Scene under the caller's transform.
 */
#include "platform/orvu_ui/chrome_shell.hpp"

#include <algorithm>
#include <cmath>

#include "platform/orvu_ui/surface.hpp"

namespace orvu_ui::chrome::shell {

void panel_shadow(Scene& scene, const Affine& transform, const Rect& rect, const Theme& theme, double radius,
                  double strength) {
    if (!std::isfinite(strength) || strength <= 0.0)
        return;
    // Per-ring opacity starts from strength capped at 4 times a theme-dependent base: strength 1
    // in a dark theme gives 0.10, so the rings get 0.10, 0.05 and about 0.033.
    const float base = static_cast<float>(std::min(strength, 4.0) * (theme.is_dark() ? 0.10 : 0.05));
    const Rect r = rect.normalized();
    // Three widening rings approximate a blur; each is offset a little downwards.
    for (int i = 1; i <= 3; ++i) {
        const double spread = 2.0 * i;
        const Rect ring{r.x0 - spread, r.y0 - spread + i, r.x1 + spread, r.y1 + spread + 1.5 * i};
        scene.fill(RoundedRect{ring, radius + spread}, Rgba{0, 0, 0, base / static_cast<float>(i)}, transform);
    }
}

Rgba panel_ground(const Theme& theme) {
    Rgba c = theme.colors.surface;
    // Forced opaque whatever the theme's surface alpha, so the panel hides what lies beneath it.
    c.a = 1.0f;
    return c;
}

Rgba panel_border(const Theme& theme) { return surface::edge_on(panel_ground(theme)); }

SelectionTier selection_tier(const Theme& theme, bool selected, bool hovered) {
    if (selected)
        return {theme.colors.accent.multiply_alpha(0.16f), theme.colors.accent.multiply_alpha(0.45f)};
    if (hovered)
        return {theme.colors.text.multiply_alpha(0.07f), std::nullopt};
    return {Rgba::transparent(), std::nullopt};
}

void fill_scrim(Scene& scene, const Affine& transform, const Rect& rect, const Theme& theme, double opacity) {
    if (!std::isfinite(opacity))
        return;
    const float a = static_cast<float>(std::clamp(opacity, 0.0, 1.0));
    Rgba c = theme.is_dark() ? Rgba::black() : Rgba{0.06f, 0.07f, 0.09f, 1.0f};
    scene.fill(rect.normalized(), c.with_alpha(a), transform);
}

} // namespace orvu_ui::chrome::shell
