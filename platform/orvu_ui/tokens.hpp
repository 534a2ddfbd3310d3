#pragma once
// Design tokens: the theme's type sizes, spacing, radii, text scale and colour roles.

#include "platform/orvu_ui/color.hpp"

namespace orvu_ui::tokens {

namespace colors {

struct Colors {
    Rgba background;
    Rgba surface;
    Rgba accent;
    Rgba text;
    Rgba text_muted;
    Rgba text_subtle;
    Rgba danger;
    Rgba grid_line;
    Rgba thumb;

    static Colors light();
    static Colors dark();

    // The fill of an accent-tinted chip on `surface`: as much accent as keeps `text` readable on
    // it with at least `min_contrast` (a WCAG contrast ratio), opaque.
    static Rgba accent_chip_on(const Colors& colors, Rgba surface, float min_contrast);
    // Text colour on an `accent` fill: white, black or the theme's text colour, whichever first
    // reaches `min_contrast` (else the one with the most contrast).
    static Rgba on_accent(const Colors& colors, float min_contrast);
};

} // namespace colors

struct Theme {
    float type_size_1 = 10.0f;
    float type_size_2 = 12.0f;
    float type_size_3 = 14.0f;
    float type_size_4 = 16.0f;
    float spacing_1 = 4.0f;
    float spacing_2 = 8.0f;
    float spacing_3 = 12.0f;
    float spacing_4 = 16.0f;
    float spacing_5 = 24.0f;
    float radius_1 = 4.0f;
    float radius_2 = 8.0f;
    float radius_3 = 12.0f;
    float text_scale = 1.0f;
    colors::Colors colors = colors::Colors::light();

    static Theme light();
    static Theme dark();
    // True when the background is dark (drives edge and shadow choices).
    bool is_dark() const;
};

} // namespace orvu_ui::tokens

namespace orvu_ui {
using tokens::Theme;
}
