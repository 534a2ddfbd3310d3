/*
 * Measures the chrome's text with the current renderer and theme, so the chrome layout can work
 * from stored widths and heights. chrome_styles turns the theme's four type sizes into input
 * styles, and measure_theme_metrics measures every label and sample text in those styles.
 */
#include "src/app/theme_metrics.hpp"

#include "src/grid/grid_paint.hpp"

namespace plenko::app {

using orvu_ui::text_render::TextRenderer;
using orvu_ui::text_render::TextStyle;

ThemeMetrics default_theme_metrics() {
    return ThemeMetrics{};
}

ChromeStyles chrome_styles(const TextRenderer &renderer, const orvu_ui::Theme &theme) {
    ChromeStyles s;
    const std::array<float, 4> sizes{theme.type_size_1, theme.type_size_2, theme.type_size_3,
                                     theme.type_size_4};
    for (std::size_t k = 0; k < sizes.size(); ++k)
        s.sized[k] = renderer.renderer_input_style(TextStyle{sizes[k], 1.25f});
    s.label = s.sized[1];
    s.label.weight = 2;
    s.fx = s.sized[2];
    s.fx.style = 1;
    return s;
}

ThemeMetrics measure_theme_metrics(const TextRenderer &renderer, const orvu_ui::Theme &theme,
                                   std::span<const std::string> labels) {
    const ChromeStyles styles = chrome_styles(renderer, theme);
    ThemeMetrics m;
    for (const std::string &label : labels)
        m.label_widths[label] = renderer.measure_style(label, styles.label).width;
    m.text_scale = renderer.text_scale();
    // "Ag" is measured for each line height so that both a tall letter and one with a descender
    // fit.
    m.line_height_small = renderer.measure_style("Ag", styles.sized[0]).height;
    m.line_height_label = renderer.measure_style("Ag", styles.sized[1]).height;
    m.line_height_body = renderer.measure_style("Ag", styles.sized[2]).height;
    m.fx_width = renderer.measure_style("fx", styles.fx).width;
    // The name box is measured on a long range reference, so that such references fit.
    m.name_box_text_width = renderer.measure_style("ZZ999:ZZ999", styles.label).width;
    const auto plus = renderer.measure_style("+", styles.sized[3]);
    m.plus_width = plus.width;
    m.plus_height = plus.height;
    m.spacing = {theme.spacing_1, theme.spacing_2, theme.spacing_3, theme.spacing_4, theme.spacing_5};
    m.grid = grid::measure_grid_metrics(renderer, theme);
    for (std::size_t k = 0; k < 4; ++k)
        m.font_sizes[k] = styles.sized[k].font_size;
    return m;
}

} // namespace plenko::app
