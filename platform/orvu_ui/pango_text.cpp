/*
 * Sets Pango up so that measuring and drawing text agree: greyscale antialiasing, no hinting and
 * unrounded glyph positions on every context, and one font description built the same way from
 * each TextRun. new_layout, layout_width and layout_lines serve measuring. RunPainter keeps one
 * Pango context, layout and description for a Cairo context, refreshing them for each run, and
 * centres the first line vertically in the run's line box.
 */
#include "platform/orvu_ui/pango_text.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::pango_text {

namespace {
// Weight codes: 0 normal, 1 medium, 2 semibold, and any other value bold.
PangoWeight weight_of(std::uint8_t w) {
    switch (w) {
    case 0:
        return PANGO_WEIGHT_NORMAL;
    case 1:
        return PANGO_WEIGHT_MEDIUM;
    case 2:
        return PANGO_WEIGHT_SEMIBOLD;
    default:
        return PANGO_WEIGHT_BOLD;
    }
}
} // namespace

void configure_context(PangoContext* context) {
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context, opts);
    cairo_font_options_destroy(opts);
    // Without rounding, glyphs keep fractional positions, so widths grow smoothly with the font
    // size.
    pango_context_set_round_glyph_positions(context, FALSE);
}

namespace {
// The description of the run's face: the pinned family at the run's pixel size.
void describe(PangoFontDescription* desc, const TextRun& run) {
    pango_font_description_set_family_static(desc, kFamily);
    // A non-finite size falls back to 12 pixels; a finite one is clamped, so 0 becomes 0.1 and
    // 10000 becomes 4096.
    const double size = std::isfinite(run.font_size) ? std::clamp<double>(run.font_size, 0.1, 4096.0) : 12.0;
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_font_description_set_weight(desc, weight_of(run.weight));
    pango_font_description_set_style(desc, run.style == 1 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
}

void set_text(PangoLayout* layout, std::string_view text) {
    // Pango warns on stderr about ill-formed UTF-8; hand it only well-formed text.
    if (utf8::is_valid(text)) {
        // The length is capped at 2^30 so the cast to int cannot overflow.
        pango_layout_set_text(layout, text.data(), static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30)));
        return;
    }
    const std::string clean = utf8::sanitize(text);
    pango_layout_set_text(layout, clean.data(), static_cast<int>(std::min<std::size_t>(clean.size(), 1u << 30)));
}
} // namespace

// The caller owns the returned layout and releases it with g_object_unref.
PangoLayout* new_layout(PangoContext* context, const TextRun& run) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* desc = pango_font_description_new();
    describe(desc, run);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    set_text(layout, run.text);
    return layout;
}

double layout_width(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Pango extents are in Pango units, so they are divided by PANGO_SCALE to give pixels.
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

// The result is never below one.
int layout_lines(PangoLayout* layout) { return std::max(1, pango_layout_get_line_count(layout)); }

RunPainter::RunPainter(cairo_t* cr)
    : cr_(cr), context_(pango_cairo_create_context(cr)), layout_(nullptr), desc_(pango_font_description_new()) {
    configure_context(context_);
    layout_ = pango_layout_new(context_);
}

RunPainter::~RunPainter() {
    pango_font_description_free(desc_);
    g_object_unref(layout_);
    g_object_unref(context_);
}

void RunPainter::draw(const TextRun& run) {
    // The context follows the transform and target of `cr` as a new one made here would.
    pango_cairo_update_context(cr_, context_);
    // The layout caches its measurements, so it is told the context changed before it is used
    // again.
    pango_layout_context_changed(layout_);
    describe(desc_, run);
    pango_layout_set_font_description(layout_, desc_);
    set_text(layout_, run.text);
    // Centre Pango's own first line box inside the line box of `line_height` × size.
    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    PangoRectangle line_logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &line_logical);
    pango_layout_iter_free(iter);
    const double pango_line = static_cast<double>(line_logical.height) / PANGO_SCALE;
    const double box = static_cast<double>(run.font_size) * static_cast<double>(run.line_height);
    // For font_size 16 and line_height 1.5 the box is 24; with a Pango line of 19 the text moves
    // down 2.5. A non-finite box gives no shift.
    const double dy = std::isfinite(box) ? (box - pango_line) / 2.0 : 0.0;
    cairo_move_to(cr_, 0.0, dy);
    pango_cairo_show_layout(cr_, layout_);
}

} // namespace orvu_ui::pango_text
