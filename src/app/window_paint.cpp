/*
 * Paints the whole app window once per draw. It first re-measures the theme, laying the chrome out
 * again when the metrics or the sheet list changed. It then paints back to front in a fixed order:
 * background, toolbar, the formula row, tabs, grid, annotations, loading overlay, status pill, and
 * then the popups, so each covers what came before. A `Painter` bundles the app, scene, transform,
 * renderer, theme, measured metrics and colours for the private steps. Those steps read rects that
 * layout stored in `app.chrome`, and write back the caret stops, the pill rect and the bubble's
 * hover.
 */
#include "src/app/window_paint.hpp"

#include <algorithm>
#include <string>

#include "platform/orvu_ui/chrome_shell.hpp"
#include "platform/orvu_ui/status_bubble.hpp"
#include "platform/orvu_ui/surface.hpp"
#include "platform/orvu_ui/utf8.hpp"
#include "src/app/annotations_panel.hpp"
#include "src/app/refused_edit.hpp"
#include "src/app/status_line.hpp"
#include "src/grid/grid_paint.hpp"

namespace plenko::app {
namespace {

using orvu_ui::Affine;
using orvu_ui::Line;
using orvu_ui::Rect;
using orvu_ui::Rgba;
using orvu_ui::RoundedRect;
using orvu_ui::Scene;
using orvu_ui::Theme;
using orvu_ui::text_render::TextRenderer;
using Colors = orvu_ui::tokens::colors::Colors;

// Contrast ratio passed to the accent-colour helpers, for text on accent fills and for the AutoSum
// chip.
constexpr float kContrast = 3.0f;
// How much of the background colour shows over the grid while the workbook loads.
constexpr float kOverlayAlpha = 0.88f;
// Opacity of the scrim behind the settings panel.
constexpr float kScrimOpacity = 0.45f;
// Alpha out of 255 of the black dimming laid over the window behind the palette.
constexpr std::uint8_t kPaletteDim = 110;
// Toolbar command code whose button is drawn as an accent chip instead of a plain card.
constexpr std::uint8_t kAutoSum = 19;
// Tab-menu tag whose item is drawn in the danger colour.
constexpr std::uint32_t kDeleteTag = 7;

// Holds only references, so it is built inside one draw call and must not outlive it.
struct Painter {
    PlenkoApp &app;
    Scene &scene;
    const Affine &xf;
    const TextRenderer &renderer;
    const Theme &theme;
    const ThemeMetrics &m;
    const Colors &c;

    // Uses the last pointer position the input state recorded, in the same coordinates as the
    // chrome rects.
    bool pointer_in(const Rect &r) const { return r.contains(app.input.pointer_x, app.input.pointer_y); }
    double centred_top(const Rect &r, double line_height) const {
        // Rect y0 = 10, height 30 and line height 18 give a top of 10 + (30 − 18) / 2 = 16.
        return r.y0 + (r.height() - line_height) / 2.0;
    }
    void text(std::string_view t, float size, Rgba colour, double x, double y) const {
        // The transform is pre-translated to (x, y), so the renderer draws at its own origin.
        renderer.draw_text(scene, t, size, colour, xf.pre_translate(x, y));
    }
    // A 2 px ring just inside a field, marking that it is being edited.
    void editing_ring(const Rect &r) const {
        // Inset by 1 px, so the corner radius shrinks by 1 px as well, never below zero.
        scene.stroke(RoundedRect{r.inset(1.0), std::max(theme.radius_1 - 1.0, 0.0)}, 2.0, c.accent, xf);
    }
};

void paint_toolbar(const Painter &p) {
    const auto &ch = p.app.chrome;
    p.scene.fill(ch.toolbar_rect, p.c.surface, p.xf);
    for (const ToolbarButton &b : ch.toolbar_buttons) {
        // The button whose menu is open is filled with accent. Otherwise the AutoSum button gets
        // an accent chip and every other button a surface card.
        const bool open = b.menu && *b.menu == p.app.popups.open_menu;
        if (open)
            p.scene.fill(RoundedRect{b.rect, p.theme.radius_1}, p.c.accent, p.xf);
        else if (b.command.code == kAutoSum)
            orvu_ui::surface::card(p.scene, p.xf, b.rect, Colors::accent_chip_on(p.c, p.c.surface, kContrast),
                                   p.theme.radius_1);
        else
            orvu_ui::surface::card(p.scene, p.xf, b.rect, p.c.surface, p.theme.radius_1);
        // The label is built with whether the button opens a menu. It is centred horizontally:
        // width 80 and label 30 put it at x0 + 25.
        const std::string label = toolbar_label(b.label, b.menu.has_value());
        const double w = p.renderer.measure(label, p.m.font(2));
        p.text(label, p.m.font(2), open ? Colors::on_accent(p.c, kContrast) : p.c.text,
               b.rect.x0 + (b.rect.width() - w) / 2.0, p.centred_top(b.rect, p.m.line_height_label));
    }
    const Rect &bar = ch.toolbar_rect;
    // A 1 px edge along the toolbar's bottom separates it from the formula row.
    p.scene.fill(Rect{bar.x0, bar.y1 - 1.0, bar.x1, bar.y1}, orvu_ui::surface::edge_on(p.c.surface), p.xf);
}

void paint_name_box(const Painter &p) {
    const Rect box = p.app.chrome.name_box_rect;
    orvu_ui::surface::card(p.scene, p.xf, box, p.c.surface, p.theme.radius_1);
    auto &editor = p.app.popups.name_box;
    if (!editor) {
        // A long reference ("A1:XFD1048576", "12 cells") stays inside the box.
        p.scene.push_layer(box, 1.0f, p.xf);
        p.renderer.draw_text_weighted(
            p.scene, p.app.grid.selection_reference(), p.m.font(2), p.c.text,
            p.xf.pre_translate(box.x0 + p.m.space(2), p.centred_top(box, p.m.line_height_label)), 2);
        p.scene.pop_layer();
        return;
    }
    p.editing_ring(box);
    // The font size is set only when it differs from the theme's, which keeps it in step without
    // resetting it on every paint.
    if (editor->font_size() != p.m.font(2)) editor->set_font_size(p.m.font(2));
    // Inset 2 px top and bottom, space(2) on the left and space(1) on the right, so the editor
    // sits inside the editing ring.
    editor->apply_layout_external(
        Rect{box.x0 + p.m.space(2), box.y0 + 2.0, box.x1 - p.m.space(1), box.y1 - 2.0});
    editor->draw(p.scene, p.xf, p.renderer, p.theme, orvu_ui::presence::PresenceCtx::empty());
}

void paint_fx(const Painter &p) {
    const Rect fx = p.app.chrome.fx_rect;
    // Centred using the `fx_width` stored in the metrics, so it is not measured on every paint.
    p.renderer.draw_text_styled(
        p.scene, "fx", p.m.font(3), p.c.text_muted,
        p.xf.pre_translate(fx.center().x - p.m.fx_width / 2.0, p.centred_top(fx, p.m.line_height_body)), 0,
        1);
}

// The caret stop at index i, or `fallback` past the list.
double stop_at(const std::vector<double> &stops, std::size_t i, double fallback) {
    // With 5 stops, i = 7 returns the fallback.
    return i < stops.size() ? stops[i] : fallback;
}

void paint_formula_bar(const Painter &p) {
    auto &ch = p.app.chrome;
    const auto &g = p.app.grid;
    const Rect bar = ch.formula_bar_rect;
    const bool editing = g.editor.has_value();
    orvu_ui::surface::card(p.scene, p.xf, bar, p.c.background, p.theme.radius_1);
    if (editing) p.editing_ring(bar);

    const std::string full = g.editor_text();
    const double x0 = bar.x0 + p.m.space(2);
    const float size = p.m.font(3);
    // The bar does not scroll: only the start of a long text can show, and only its characters
    // get caret stops (8 bytes each, kept between paints). No character is narrower than half a
    // pixel, so twice the bar's width in characters covers what shows.
    const std::size_t shown_chars = std::max<std::size_t>(256, 2 * static_cast<std::size_t>(bar.width()));
    const std::string_view text =
        std::string_view(full).substr(0, orvu_ui::utf8::byte_offset_of_scalar(full, shown_chars));
    const bool cut_short = text.size() < full.size();
    // Where a caret or selection end past the shown part goes: beyond the bar's right edge.
    const double past = cut_short ? bar.x1 + 2.0 : x0;
    // One layout of the whole text gives every stop: measuring each prefix made a long cell
    // cost the square of its length on every paint.
    const auto stops = p.renderer.caret_stops(text, size);
    // `caret_stops` persists between paints and is resized to this text's count.
    ch.caret_stops.resize(stops->size());
    // Shrinks only when capacity exceeds four times the size plus 1024; 100 stops in a capacity of
    // 2000 (over 1424) shrink. Short texts that follow a long one do not keep its buffer, and
    // small changes do not reallocate.
    if (ch.caret_stops.capacity() > 4 * ch.caret_stops.size() + 1024) ch.caret_stops.shrink_to_fit();
    // The renderer's stops start at the text's origin; adding x0 puts them in bar coordinates.
    std::transform(stops->begin(), stops->end(), ch.caret_stops.begin(),
                   [x0](float x) { return x0 + static_cast<double>(x); });

    // Clips selection, text and caret to the rounded bar.
    p.scene.push_layer(RoundedRect{bar, p.theme.radius_1}, 1.0f, p.xf);
    const double ty = p.centred_top(bar, p.m.line_height_body);
    if (editing) {
        if (auto sel = g.editor_selection_chars()) {
            const double start = stop_at(ch.caret_stops, sel->first, past);
            // When the text is cut short, an end past the stops goes beyond the right edge.
            // Otherwise it falls back to the start, giving an empty highlight.
            const double end = stop_at(ch.caret_stops, sel->second, cut_short ? past : start);
            p.scene.fill(Rect{start, ty, end, ty + p.m.line_height_body}, p.c.accent.multiply_alpha(0.3f),
                         p.xf);
        }
    }
    // Text starting with '=' is drawn by the grid's formula painter. Other text is drawn plainly,
    // limited to the width from x0 to the bar's right edge.
    if (text.starts_with('='))
        grid::draw_formula_text(p.scene, p.xf, p.renderer, text, size, p.c.text, x0, ty, false, 0, bar.x1);
    else if (!text.empty())
        p.renderer.draw_text_visible(p.scene, text, size, p.c.text, p.xf.pre_translate(x0, ty), 0.0,
                                     bar.x1 - x0);
    if (editing) {
        if (auto caret = g.editor_caret_char()) {
            // The caret is a 1.5 px accent line one body-line high, at its character's stop.
            const double x = stop_at(ch.caret_stops, *caret, past);
            p.scene.stroke(Line{{x, ty}, {x, ty + p.m.line_height_body}}, 1.5, p.c.accent, p.xf);
        }
    }
    p.scene.pop_layer();
}

void paint_tabs(const Painter &p) {
    const auto &ch = p.app.chrome;
    const auto &view = p.app.view;
    const Rect strip = ch.tab_strip_rect;
    p.scene.fill(strip, p.c.surface, p.xf);
    // A 1 px edge along the strip's top separates it from the grid.
    p.scene.fill(Rect{strip.x0, strip.y0, strip.x1, strip.y0 + 1.0}, orvu_ui::surface::edge_on(p.c.surface),
                 p.xf);
    for (const SheetTabHit &tab : ch.tab_hits) {
        const Rect r = tab.rect;
        const bool active = tab.sheet == view.active_sheet;
        if (active) p.scene.fill(RoundedRect{r, p.theme.radius_1}, p.c.background, p.xf);
        std::optional<Rgba> strip_colour;
        // A sheet's own colour wins. The active sheet without one gets the accent, and an inactive
        // sheet without one gets no strip. The strip is 3 px high at the tab's bottom, inset
        // space(1) on each side.
        if (tab.sheet < view.sheet_colors.size() && view.sheet_colors[tab.sheet])
            strip_colour = sheet_tab_colour(*view.sheet_colors[tab.sheet]);
        else if (active)
            strip_colour = p.c.accent;
        if (strip_colour)
            p.scene.fill(Rect{r.x0 + p.m.space(1), r.y1 - 3.0, r.x1 - p.m.space(1), r.y1}, *strip_colour,
                         p.xf);
        // A tab whose index is past the name list shows an empty label.
        const std::string_view name = tab.sheet < view.sheet_names.size()
                                          ? std::string_view(view.sheet_names[tab.sheet])
                                          : std::string_view{};
        const std::uint8_t weight = active ? 2 : 0;
        // The label is elided to the tab's width less space(3) on each side, clamped at zero, and
        // measured at the same weight so centring matches what is drawn.
        const std::string label = p.renderer.elide_to_width_weighted(
            name, p.m.font(2), static_cast<float>(std::max(r.width() - 2.0 * p.m.space(3), 0.0)), weight);
        const double w = p.renderer.measure_weighted(label, p.m.font(2), weight);
        p.renderer.draw_text_weighted(
            p.scene, label, p.m.font(2), active ? p.c.text : p.c.text_muted,
            p.xf.pre_translate(r.x0 + (r.width() - w) / 2.0, p.centred_top(r, p.m.line_height_label)),
            weight);
    }
    const Rect add = ch.add_sheet_rect;
    orvu_ui::surface::card(p.scene, p.xf, add, p.c.background, p.theme.radius_1);
    // The '+' is centred using the plus size stored in the metrics.
    p.text("+", p.m.font(4), p.c.text_muted, add.center().x - p.m.plus_width / 2.0,
           add.center().y - p.m.plus_height / 2.0);
}

void paint_loading_overlay(const Painter &p) {
    const auto &life = p.app.life;
    // Shown when the status asks for it, or while a load has started but the workbook is not open
    // yet, except in shot mode.
    const bool shown = p.app.status.loading_overlay ||
                       (p.app.persistence.load_started && !life.workbook_open && !life.shot_mode);
    if (!shown) return;
    const Rect area = p.app.chrome.grid_rect;
    p.scene.fill(area, p.c.background.multiply_alpha(kOverlayAlpha), p.xf);
    const std::string_view text = "Opening workbook…";
    const auto size = p.renderer.measure_style(text, chrome_styles(p.renderer, p.theme).sized[2]);
    // The text is centred on the grid area from its measured size.
    p.text(text, p.m.font(3), p.c.text, area.center().x - size.width / 2.0,
           area.center().y - size.height / 2.0);
}

void paint_status_pill(const Painter &p) {
    std::string_view text = p.app.status.status_line;
    if (text.empty()) {
        p.app.status.pill_rect = Rect{}; // nothing on screen for assistive technology to point at
        return;
    }
    const auto now = orvu_ui::clock::now();
    const auto &ch = p.app.chrome;
    // Measured at the chrome's small font with no width limit.
    auto size = orvu_ui::status_bubble::pill_size(text, p.m.font(2), 0.0f, p.renderer);
    // A line wider than the window is wrapped onto several, so that a long message about the
    // workbook file is read whole; the pill grows upwards.
    std::string wrapped;
    const double room = ch.bounds.width() - 2.0 * p.m.space(3);
    // Wrapping happens only when the room is wider than the pill's two paddings. The room is the
    // window's width less space(3) on each side; a window too narrow for the padding keeps the
    // single line.
    if (size.width > room && room > 2.0 * orvu_ui::status_bubble::kPadX) {
        wrapped = orvu_ui::status_bubble::wrap_to_width(
            text, p.m.font(2), static_cast<float>(room - 2.0 * orvu_ui::status_bubble::kPadX), p.renderer);
        text = wrapped;
        size = orvu_ui::status_bubble::pill_size(text, p.m.font(2), 0.0f, p.renderer);
    }
    // At least space(2) above and below one label line, so the pill keeps its height for short
    // text.
    const double height = std::max<double>(size.height, 2.0 * p.m.space(2) + p.m.line_height_label);
    const double right = ch.bounds.x1 - p.m.space(3);
    // The pill's right edge is space(3) from the window's. Its bottom is 16 px plus space(2) above
    // the grid's bottom, and its top is that bottom less the height.
    const double bottom = ch.grid_rect.y1 - 16.0 - p.m.space(2);
    const double left = right - size.width;
    const double top = bottom - height;
    p.app.status.pill_rect = Rect{left, top, right, bottom};
    const double px = p.app.input.pointer_x, py = p.app.input.pointer_y;
    // A standing warning about the workbook file does not fade, nor does word of unsaved changes.
    const bool pinned = p.app.status.status_pinned || p.app.status.file_warning.has_value() ||
                        unsaved_notice(p.app).has_value() || refused_edit_stands(p.app);
    // A pinned pill counts as hovered. Otherwise the pointer must be no more than 40 px left of
    // the pill, within 24 px above its top, and above the tab strip.
    const bool hovered =
        pinned || (px >= left - 40.0 && px < ch.bounds.x1 && py >= top - 24.0 && py < ch.tab_strip_rect.y0);
    auto &bubble = p.app.status.status_bubble;
    bubble.set_hover(hovered, now);
    float opacity = 1.0f;
    // Under reduced motion there is no fade: the pill is drawn fully opaque while visible.
    // Otherwise the bubble's alpha is used, and `!(opacity > 0)` also skips a NaN alpha.
    if (p.app.input.reduced_motion) {
        if (!bubble.is_visible(now)) return;
    } else {
        opacity = bubble.alpha(now);
        if (!(opacity > 0.0f)) return;
    }
    // The layer reaches 12 px beyond the pill sideways and 14 px above and below, and applies the
    // opacity to everything drawn in it at once.
    p.scene.push_layer(Rect{left - 12.0, top - 14.0, right + 12.0, bottom + 14.0}, opacity, p.xf);
    orvu_ui::status_bubble::draw_pill(p.scene, p.xf, p.renderer, p.theme, p.m.font(2),
                                      Rect{left, top, right, bottom}, text);
    p.scene.pop_layer();
}

void paint_dropdown(const Painter &p) {
    const auto &ch = p.app.chrome;
    // Nothing is drawn without an open menu or without laid-out items.
    if (p.app.popups.open_menu == kNoMenu || ch.menu_items.empty()) return;
    paint_panel(p.scene, p.xf, p.theme, ch.menu_rect, p.theme.radius_2);
    // The item whose command code equals the active cell's format kind is drawn as selected.
    const auto active_kind = static_cast<std::uint8_t>(p.app.view.active_format.kind);
    for (const MenuItem &item : ch.menu_items) {
        paint_menu_hover(p.scene, p.xf, p.theme, item.rect, item.command.code == active_kind,
                         p.pointer_in(item.rect));
        p.text(menu_command_label(item.command), p.m.font(2), p.c.text, item.rect.x0 + p.m.space(2),
               p.centred_top(item.rect, p.m.line_height_label));
    }
}

void paint_settings_panel(const Painter &p) {
    const auto &ch = p.app.chrome;
    if (!p.app.popups.settings_panel_open) return;
    orvu_ui::chrome::shell::fill_scrim(p.scene, p.xf, ch.bounds, p.theme, kScrimOpacity);
    const Rect panel = ch.settings_rect;
    paint_panel(p.scene, p.xf, p.theme, panel, p.theme.radius_3);
    p.renderer.draw_text_weighted(p.scene, "Document settings", p.m.font(3), p.c.text,
                                  p.xf.pre_translate(panel.x0 + p.m.space(5), panel.y0 + p.m.space(5)), 3);
    // Rows are at least 26 px high.
    const double row_h = std::max(p.m.line_height_label + p.m.space(2), 26.0);
    const std::array<std::string_view, 3> rows{"Currency", "Date", "Time"};
    // Bounded by both counts, so a short layout list does not index past its end.
    for (std::size_t i = 0; i < rows.size() && i < ch.settings_row_tops.size(); ++i)
        p.text(rows[i], p.m.font(2), p.c.text_muted, panel.x0 + p.m.space(5),
               ch.settings_row_tops[i] + (row_h - p.m.line_height_label) / 2.0);
    for (const SettingsChip &chip : ch.settings_chips) {
        const std::string label = settings_chip_label(chip.group, chip.value);
        const std::uint8_t choice = settings_panel_choice(p.app, chip.group);
        bool current = chip.value == choice;
        // In group 1, every chip above 3 counts as current when the choice is above 3; choice 5
        // marks chip 4 current.
        if (chip.group == 1 && chip.value > 3) current = choice > 3;
        if (current)
            p.scene.fill(RoundedRect{chip.rect, p.theme.radius_1}, p.c.accent, p.xf);
        else
            orvu_ui::surface::card(p.scene, p.xf, chip.rect, p.c.surface, p.theme.radius_1);
        const double w = p.renderer.measure(label, p.m.font(2));
        p.text(label, p.m.font(2), current ? Colors::on_accent(p.c, kContrast) : p.c.text,
               chip.rect.x0 + (chip.rect.width() - w) / 2.0, p.centred_top(chip.rect, p.m.line_height_label));
    }
    p.text("Applies to this workbook. Active cell: " + model::format_label(p.app.view.active_format),
           p.m.font(1), p.c.text_muted, panel.x0 + p.m.space(5),
           panel.y1 - p.m.space(5) - p.m.line_height_small);
}

void paint_tab_popup(const Painter &p) {
    const auto &ch = p.app.chrome;
    const auto &popup = p.app.popups.popup;
    // Nothing is drawn without a popup or without laid-out items.
    if (!popup || ch.tab_menu_items.empty()) return;
    paint_panel(p.scene, p.xf, p.theme, ch.tab_menu_rect, p.theme.radius_2);
    for (const TabMenuItem &item : ch.tab_menu_items) {
        paint_menu_hover(p.scene, p.xf, p.theme, item.rect, false, p.pointer_in(item.rect));
        p.text(sheet_tab_menu_label(item.command.tag), p.m.font(2),
               item.command.tag == kDeleteTag ? p.c.danger : p.c.text, item.rect.x0 + p.m.space(2),
               p.centred_top(item.rect, p.m.line_height_label));
    }
    // Without swatches, there is no colour section.
    if (ch.swatches.empty()) return;
    p.text("Colour", p.m.font(1), p.c.text_muted, ch.tab_menu_rect.x0 + 2.0 * p.m.space(2),
           ch.swatches.front().rect.y0 - p.m.space(1) - p.m.line_height_small);
    const auto &colours = p.app.view.sheet_colors;
    // -1: the sheet has no colour of its own.
    std::int64_t current = -1;
    if (popup->sheet < colours.size() && colours[popup->sheet]) current = *colours[popup->sheet];
    for (const TabMenuItem &swatch : ch.swatches) {
        const Rect r = swatch.rect;
        const RoundedRect shape{r, p.theme.radius_1};
        // Tag 1 marks a colour swatch. Any other swatch is the no-colour one, drawn as a card with
        // a diagonal stroke.
        const bool coloured = swatch.command.tag == 1;
        if (coloured) {
            p.scene.fill(shape, sheet_tab_colour(swatch.command.value), p.xf);
        } else {
            orvu_ui::surface::card(p.scene, p.xf, r, p.c.background, p.theme.radius_1);
            p.scene.stroke(Line{{r.x0 + 3.0, r.y1 - 3.0}, {r.x1 - 3.0, r.y0 + 3.0}}, 1.0, p.c.text_muted,
                           p.xf);
        }
        // The sheet's current colour gets a text-coloured ring, which takes precedence over the
        // accent hover ring. A current value of -1 matches no swatch.
        if (coloured && current == std::int64_t{swatch.command.value})
            p.scene.stroke(shape, 2.0, p.c.text, p.xf);
        else if (p.pointer_in(r))
            p.scene.stroke(shape, 2.0, p.c.accent, p.xf);
    }
}

void paint_rename(const Painter &p) {
    auto &rename = p.app.popups.rename_label;
    if (!rename) return;
    // Kept at the theme's small font, and the label is laid out into the rect stored for the
    // rename.
    if (rename->label.font_size() != p.m.font(2)) rename->label.set_font_size(p.m.font(2));
    rename->label.apply_layout_external(rename->rect);
    rename->label.draw(p.scene, p.xf, p.renderer, p.theme, orvu_ui::presence::PresenceCtx::empty());
}

void paint_palette(const Painter &p, const orvu_ui::presence::PresenceCtx &presence) {
    auto &palette = p.app.popups.palette;
    if (!palette.is_open()) return;
    const Rect b = p.app.chrome.bounds;
    // Dims the whole window behind the palette.
    p.scene.fill(b, Rgba::from_rgba8(0, 0, 0, kPaletteDim), p.xf);
    const auto size = palette.desired_size();
    const double x0 = b.center().x - size.width / 2.0;
    // Centred horizontally, with its top at 12% of the window height but at least 24 px; an 800 px
    // window puts it at 96. The rect is set on every paint, so the palette follows resizes.
    const double y0 = b.y0 + std::max(0.12 * b.height(), 24.0);
    palette.set_rect(Rect{x0, y0, x0 + size.width, y0 + size.height});
    palette.draw(p.scene, p.xf, p.renderer, p.theme, presence);
}

// Measures the theme; a change lays the chrome out again, as does any change to the sheet list
// (names, order, count, colours, active sheet), which the measured labels alone do not show.
void refresh_metrics(PlenkoApp &app, const TextRenderer &renderer, const Theme &theme) {
    const std::vector<std::string> labels = chrome_labels(app);
    ThemeMetrics fresh = measure_theme_metrics(renderer, theme, labels);
    // With the same metrics, the chrome is laid out again only when the sheet list differs from
    // what the tabs were last laid out for.
    if (fresh == app.chrome.theme_metrics) {
        const auto &laid_out = app.chrome.tabs_laid_out_for;
        if (laid_out.names != app.view.sheet_names || laid_out.colors != app.view.sheet_colors ||
            laid_out.active != app.view.active_sheet)
            layout_chrome(app);
        return;
    }
    // The grid gets the new metrics before the chrome is laid out again with them.
    app.grid.set_metrics(fresh.grid);
    app.chrome.theme_metrics = std::move(fresh);
    layout_chrome(app);
}

} // namespace

void draw_window(PlenkoApp &app, Scene &scene, const Affine &transform, const TextRenderer &renderer,
                 const Theme &theme, const orvu_ui::presence::PresenceCtx &presence) {
    // Cleared at the start of each draw so hits from the last paint do not linger; the annotations
    // are painted later in this same draw.
    app.chrome.annotation_hits.clear();
    // Refreshed before the painter is built, so every step reads this frame's metrics and layout.
    refresh_metrics(app, renderer, theme);
    const Painter p{app, scene, transform, renderer, theme, app.chrome.theme_metrics, theme.colors};
    // Nothing is drawn outside the window, whatever a narrow window does to the chrome.
    scene.push_layer(app.chrome.bounds, 1.0f, transform);
    scene.fill(app.chrome.bounds, p.c.background, transform);
    paint_toolbar(p);
    scene.fill(app.chrome.formula_row_rect, p.c.background, transform);
    paint_name_box(p);
    paint_fx(p);
    paint_formula_bar(p);
    paint_tabs(p);
    // The grid and its annotations come after the chrome, and the overlay, pill and popups after
    // them, so the later ones cover the earlier.
    grid::paint_grid(app.grid, scene, transform, renderer, theme);
    paint_annotations(app, scene, transform, renderer, theme);
    paint_loading_overlay(p);
    paint_status_pill(p);
    paint_dropdown(p);
    paint_settings_panel(p);
    paint_tab_popup(p);
    paint_rename(p);
    paint_palette(p, presence);
    scene.pop_layer();
}

void paint_with_presence(PlenkoApp &app, Scene &scene, const Affine &transform, const TextRenderer &renderer,
                         const Theme &theme, const orvu_ui::presence::PresenceCtx &presence) {
    draw_window(app, scene, transform, renderer, theme, presence);
    // With no peers, the window is painted without any presence marks.
    if (presence.peers().empty()) return;
    for (const SheetTabHit &tab : app.chrome.tab_hits) {
        // Tabs whose index is past the name list are skipped.
        if (tab.sheet >= app.view.sheet_names.size()) continue;
        const auto peers = presence.peers_on(app.view.sheet_names[tab.sheet]);
        if (peers.empty()) continue;
        // Only two corners are mapped to scene coordinates, because the mist is drawn without a
        // transform.
        const auto a = transform.map_point(tab.rect.x0, tab.rect.y0);
        const auto b = transform.map_point(tab.rect.x1, tab.rect.y1);
        for (const auto &peer : peers)
            presence.draw_peer_mist(scene, theme, peer, Rect{a.x, a.y, b.x, b.y});
    }
}

void paint_panel(Scene &scene, const Affine &transform, const Theme &theme, const Rect &rect, double radius) {
    namespace shell = orvu_ui::chrome::shell;
    // Shadow first, then the ground, then the border, so the border sits on top.
    shell::panel_shadow(scene, transform, rect, theme, radius, 1.0);
    scene.fill(RoundedRect{rect, radius}, shell::panel_ground(theme), transform);
    scene.stroke(orvu_ui::surface::edge_outline(rect, radius), 1.0, shell::panel_border(theme), transform);
}

void paint_menu_hover(Scene &scene, const Affine &transform, const Theme &theme, const Rect &rect,
                      bool selected, bool hovered) {
    const auto tier = orvu_ui::chrome::shell::selection_tier(theme, selected, hovered);
    // A transparent fill draws nothing, not even an edge.
    if (!(tier.fill.a > 0.0f)) return;
    // The rect is normalised, then inset 2 px top and bottom so adjacent highlighted rows do not
    // touch.
    const Rect row = rect.normalized().inset(0.0, 2.0, 0.0, 2.0);
    scene.fill(RoundedRect{row, theme.radius_1}, tier.fill, transform);
    if (tier.edge)
        scene.stroke(orvu_ui::surface::edge_outline(row, theme.radius_1), 1.0, *tier.edge, transform);
}

} // namespace plenko::app
