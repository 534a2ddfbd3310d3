#pragma once
// The measured text sizes the chrome layout works with. Painting measures them every frame and
// lays the chrome out again only when they changed, so the layout itself never measures text.

#include <array>
#include <map>
#include <span>
#include <string>

#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"
#include "src/grid/grid_records.hpp"

namespace plenko::app {

struct ThemeMetrics {
    std::map<std::string, double> label_widths; // measured chrome labels, in the label style
    double text_scale = 1.0;
    double line_height_small = 12.5;
    double line_height_label = 15.0;
    double line_height_body = 17.5;
    double fx_width = 13.0;
    double name_box_text_width = 70.0;
    double plus_width = 10.0;
    double plus_height = 20.0;
    std::array<double, 5> spacing{4.0, 8.0, 12.0, 16.0, 24.0};
    grid::GridMetrics grid{};
    std::array<float, 4> font_sizes{10.0f, 12.0f, 14.0f, 16.0f};

    // The theme's spacing k, 1 to 5.
    double space(int k) const { return spacing[static_cast<std::size_t>(k - 1)]; }
    // The font size of type size k, 1 to 4.
    float font(int k) const { return font_sizes[static_cast<std::size_t>(k - 1)]; }

    friend bool operator==(const ThemeMetrics &, const ThemeMetrics &) = default;
};

ThemeMetrics default_theme_metrics();

// The text styles of the chrome: style k in type size k (1.25 line height); the label style is
// style 2 in semibold, the fx style style 3 in italics.
struct ChromeStyles {
    std::array<orvu_ui::text_render::InputStyle, 4> sized;
    orvu_ui::text_render::InputStyle label;
    orvu_ui::text_render::InputStyle fx;
};
ChromeStyles chrome_styles(const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme);

// Measures the theme and every label in `labels` (a later equal text overwrites an earlier one).
ThemeMetrics measure_theme_metrics(const orvu_ui::text_render::TextRenderer &renderer,
                                   const orvu_ui::Theme &theme, std::span<const std::string> labels);

} // namespace plenko::app
