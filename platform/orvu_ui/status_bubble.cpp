#include "platform/orvu_ui/status_bubble.hpp"

#include <algorithm>
#include <cmath>

namespace orvu_ui::status_bubble {

void StatusBubble::poke(clock::Instant now) { shown_at_ = now; }

void StatusBubble::set_hover(bool hovered, clock::Instant now) {
    if (hovered_ && !hovered)
        shown_at_ = now; // leaving restarts the display time
    if (hovered && !shown_at_)
        shown_at_ = now;
    hovered_ = hovered;
}

float StatusBubble::alpha(clock::Instant now) const {
    if (hovered_)
        return 1.0f;
    if (!shown_at_)
        return 0.0f;
    const auto elapsed = now - *shown_at_;
    if (elapsed < display_)
        return 1.0f;
    const auto into_fade = elapsed - display_;
    if (into_fade >= kFadeTime)
        return 0.0f;
    const double f = std::chrono::duration<double>(into_fade) / std::chrono::duration<double>(kFadeTime);
    return static_cast<float>(std::clamp(1.0 - f, 0.0, 1.0));
}

bool StatusBubble::needs_frame(clock::Instant now) const { return !hovered_ && alpha(now) > 0.0f; }

text_render::TextSize pill_size(std::string_view text, float font_size, float extra_width,
                                const text_render::TextRenderer& renderer) {
    text_render::InputStyle style;
    style.font_size = font_size;
    const auto measured = renderer.measure_style(text, style);
    const float extra = std::isfinite(extra_width) ? std::max(extra_width, 0.0f) : 0.0f;
    return {measured.width + 2.0f * kPadX + extra, measured.height + 2.0f * kPadY};
}

void draw_pill(Scene& scene, const Affine& transform, const text_render::TextRenderer& renderer, const Theme& theme,
               float font_size, const Rect& rect, std::string_view text) {
    const Rect r = rect.normalized();
    Rgba ground = theme.colors.text;
    ground.a = 0.92f;
    scene.fill(RoundedRect{r, r.height() / 2.0}, ground, transform);
    text_render::InputStyle style;
    style.font_size = font_size;
    const auto size = renderer.measure_style(text, style);
    const double x = r.x0 + (r.width() - size.width) / 2.0;
    const double y = r.y0 + (r.height() - size.height) / 2.0;
    Rgba ink = theme.colors.background;
    ink.a = 1.0f;
    renderer.draw_text(scene, text, font_size, ink, transform.pre_translate(x, y));
}

} // namespace orvu_ui::status_bubble
