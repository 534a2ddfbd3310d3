/*
 * Builds the light and dark palettes, and derives contrast-driven colours from a palette.
 */
#include "platform/orvu_ui/tokens.hpp"

namespace orvu_ui::tokens {

namespace colors {

Colors Colors::light() {
    return Colors{
        .background = Rgba::from_hex(0xF6F7F9),
        .surface = Rgba::from_hex(0xFFFFFF),
        .accent = Rgba::from_hex(0x2F6FEB),
        .text = Rgba::from_hex(0x1F2328),
        .text_muted = Rgba::from_hex(0x59636E),
        .text_subtle = Rgba::from_hex(0x8C959F),
        .danger = Rgba::from_hex(0xCF222E),
        .grid_line = Rgba::from_hex(0xDDE1E6),
        .thumb = Rgba::from_rgba8(0x8C, 0x95, 0x9F, 0xB0),
    };
}

Colors Colors::dark() {
    return Colors{
        .background = Rgba::from_hex(0x16181C),
        .surface = Rgba::from_hex(0x22252B),
        .accent = Rgba::from_hex(0x4C8DFF),
        .text = Rgba::from_hex(0xE6E8EB),
        .text_muted = Rgba::from_hex(0xA3ABB5),
        .text_subtle = Rgba::from_hex(0x6E7781),
        .danger = Rgba::from_hex(0xFF6B6B),
        .grid_line = Rgba::from_hex(0x33373E),
        .thumb = Rgba::from_rgba8(0xA3, 0xAB, 0xB5, 0xA0),
    };
}

// Both colours are made opaque, so the mix and the contrast test see solid fills whatever alpha
// the caller passed.
Rgba Colors::accent_chip_on(const Colors& colors, Rgba surface, float min_contrast) {
    surface.a = 1.0f;
    Rgba accent = colors.accent;
    accent.a = 1.0f;
    // From a clear tint down to none, the first amount that keeps the text readable.
    for (float t = 0.22f; t > 0.0f; t -= 0.02f) {
        const Rgba chip = mix(surface, accent, t);
        if (contrast_ratio(colors.text, chip) >= min_contrast)
            return chip;
    }
    return surface;
}

Rgba Colors::on_accent(const Colors& colors, float min_contrast) {
    // Candidates are tried in order, white first. The first to reach min_contrast wins, even if a
    // later one would contrast more.
    const Rgba candidates[] = {Rgba::white(), Rgba::black(), colors.text};
    Rgba best = candidates[0];
    double best_ratio = 0.0;
    for (const Rgba& c : candidates) {
        const double r = contrast_ratio(c, colors.accent);
        if (r >= min_contrast)
            return c;
        if (r > best_ratio) {
            best_ratio = r;
            best = c;
        }
    }
    // When none reaches the threshold, best holds the highest ratio. A tie keeps the earlier
    // candidate, because only a strictly greater ratio replaces it.
    return best;
}

} // namespace colors

// The defaults are the light palette plus the default sizes; dark() changes only the colours.
Theme Theme::light() { return Theme{}; }

Theme Theme::dark() {
    Theme t;
    t.colors = colors::Colors::dark();
    return t;
}

// Luminance below 0.2 counts as dark. The dark background 0x16181C falls well under it, and the
// light 0xF6F7F9 sits far above.
bool Theme::is_dark() const { return relative_luminance(colors.background) < 0.2; }

} // namespace orvu_ui::tokens
