#include "src/app/window_paint.hpp"

#include <algorithm>
#include <string>

#include "src/formula/cell_display.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app {
namespace {

using orvu_ui::Affine;
using orvu_ui::Line;
using orvu_ui::Rect;
using orvu_ui::Rgba;

constexpr double kFormulaRowHeight = 36.0;
constexpr double kTabStripHeight = 32.0;
constexpr float kFontSize = 14.0f;
constexpr float kSmallFontSize = 12.0f;

void text_at(orvu_ui::Scene &scene, const orvu_ui::text_render::TextRenderer &renderer, const Affine &xf,
             std::string_view text, float size, Rgba color, double x, double y, const Rect &clip) {
    scene.push_layer(clip, 1.0f, xf);
    renderer.draw_text(scene, text, size, color, xf.pre_translate(x, y));
    scene.pop_layer();
}

std::string shown_text(const PlenkoApp &app, std::uint32_t col, std::uint32_t row) {
    if (app.grid.formula_view) return std::string(app.grid.cell_input(col, row));
    auto value = app.grid.cell_value(col, row);
    if (formula::is_empty(value)) return {};
    return formula::cell_display_text(value, app.grid.cell_format(col, row));
}

void paint_formula_row(PlenkoApp &app, orvu_ui::Scene &scene, const Affine &xf,
                       const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme) {
    const auto &c = theme.colors;
    scene.fill(app.chrome.formula_row_rect, c.surface, xf);
    scene.stroke(Line{{app.chrome.formula_row_rect.x0, app.chrome.formula_row_rect.y1},
                      {app.chrome.formula_row_rect.x1, app.chrome.formula_row_rect.y1}},
                 1.0, c.grid_line, xf);
    auto reference = app.grid.selection_reference();
    auto box = app.chrome.name_box_rect;
    text_at(scene, renderer, xf, reference, kFontSize, c.text, box.x0 + 8, box.y0 + 9, box);
    auto bar = app.chrome.formula_bar_rect;
    text_at(scene, renderer, xf, app.grid.editor_text(), kFontSize, c.text, bar.x0 + 8, bar.y0 + 9, bar);
}

void paint_grid(PlenkoApp &app, orvu_ui::Scene &scene, const Affine &xf,
                const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme) {
    const auto &c = theme.colors;
    auto &g = app.grid;
    Rect area = g.grid_viewport();
    Rect whole = g.viewport;
    scene.fill(whole, c.background, xf);
    if (!g.grid_has_room()) return;
    auto [col0, col1] = g.visible_columns();
    auto [row0, row1] = g.visible_rows();
    if (col0 >= col1 || row0 >= row1) return;

    scene.push_layer(area, 1.0f, xf);
    for (auto row = row0; row < row1; ++row) {
        for (auto col = col0; col < col1; ++col) {
            auto text = shown_text(app, col, row);
            if (text.empty()) continue;
            Rect cell = g.cell_rect(col, row);
            bool right = !app.grid.formula_view && formula::as_number(g.cell_value(col, row)) != nullptr;
            double width = renderer.measure(text, kFontSize);
            double x = right ? cell.x1 - 6 - width : cell.x0 + 6;
            double y = cell.y0 + (cell.height() - kFontSize * 1.25) / 2;
            text_at(scene, renderer, xf, text, kFontSize, c.text, x, y, cell.inset(1, 0, 1, 0));
        }
    }
    for (auto col = col0; col <= col1; ++col) {
        double x = g.cell_rect(col, row0).x0;
        scene.stroke(Line{{x, area.y0}, {x, area.y1}}, 1.0, c.grid_line, xf);
    }
    for (auto row = row0; row <= row1; ++row) {
        double y = g.cell_rect(col0, row).y0;
        scene.stroke(Line{{area.x0, y}, {area.x1, y}}, 1.0, c.grid_line, xf);
    }
    Rect cursor = g.cell_rect(g.cursor.col, g.cursor.row);
    scene.stroke(cursor, 2.0, c.accent, xf);
    if (g.editor) {
        scene.fill(cursor.inset(1), c.background, xf);
        text_at(scene, renderer, xf, g.editor->text, kFontSize, c.text, cursor.x0 + 6,
                cursor.y0 + (cursor.height() - kFontSize * 1.25) / 2, cursor.inset(1));
        scene.stroke(cursor, 2.0, c.accent, xf);
    }
    scene.pop_layer();

    Rect col_band{area.x0, whole.y0, area.x1, area.y0};
    Rect row_band{whole.x0, area.y0, area.x0, area.y1};
    scene.fill(col_band, c.surface, xf);
    scene.fill(row_band, c.surface, xf);
    for (auto col = col0; col < col1; ++col) {
        Rect cell = g.cell_rect(col, row0);
        Rect head{std::max(cell.x0, area.x0), col_band.y0, std::min(cell.x1, area.x1), col_band.y1};
        if (head.is_empty()) continue;
        auto label = model::column_letters(col);
        double w = renderer.measure(label, kSmallFontSize);
        text_at(scene, renderer, xf, label, kSmallFontSize, c.text_muted, (cell.x0 + cell.x1 - w) / 2,
                head.y0 + 6, head);
    }
    for (auto row = row0; row < row1; ++row) {
        Rect cell = g.cell_rect(col0, row);
        Rect head{row_band.x0, std::max(cell.y0, area.y0), row_band.x1, std::min(cell.y1, area.y1)};
        if (head.is_empty()) continue;
        auto label = std::to_string(static_cast<std::uint64_t>(row) + 1);
        double w = renderer.measure(label, kSmallFontSize);
        text_at(scene, renderer, xf, label, kSmallFontSize, c.text_muted, head.x1 - 6 - w,
                cell.y0 + (cell.height() - kSmallFontSize * 1.25) / 2, head);
    }
}

void paint_tabs_and_status(PlenkoApp &app, orvu_ui::Scene &scene, const Affine &xf,
                           const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme) {
    const auto &c = theme.colors;
    Rect strip = app.chrome.tab_strip_rect;
    scene.fill(strip, c.surface, xf);
    scene.stroke(Line{{strip.x0, strip.y0}, {strip.x1, strip.y0}}, 1.0, c.grid_line, xf);
    double x = strip.x0 + 8;
    for (std::size_t i = 0; i < app.view.sheet_names.size(); ++i) {
        const auto &name = app.view.sheet_names[i];
        double w = renderer.measure(name, kFontSize) + 24;
        Rect tab{x, strip.y0 + 2, x + w, strip.y1 - 2};
        if (i == app.view.active_sheet) scene.fill(tab, c.background, xf);
        text_at(scene, renderer, xf, name, kFontSize, i == app.view.active_sheet ? c.text : c.text_muted,
                x + 12, strip.y0 + 7, tab);
        x += w + 4;
    }
    const auto &line = app.status.status_line;
    if (!line.empty()) {
        double w = renderer.measure(line, kSmallFontSize);
        double left = std::max(x + 16, strip.x1 - 12 - w);
        text_at(scene, renderer, xf, line, kSmallFontSize, c.text_muted, left, strip.y0 + 9,
                Rect{left, strip.y0, strip.x1, strip.y1});
    }
}

void paint_opening_overlay(PlenkoApp &app, orvu_ui::Scene &scene, const Affine &xf,
                           const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme) {
    const auto &c = theme.colors;
    Rect b = app.chrome.bounds;
    scene.fill(b, c.background, xf);
    const std::string text = "Opening workbook…";
    double w = renderer.measure(text, kFontSize);
    text_at(scene, renderer, xf, text, kFontSize, c.text_muted, (b.x0 + b.x1 - w) / 2, (b.y0 + b.y1) / 2 - 9,
            b);
}

} // namespace

void layout_chrome(PlenkoApp &app, Rect bounds) {
    auto &ch = app.chrome;
    ch.bounds = bounds;
    ch.formula_row_rect = {bounds.x0, bounds.y0, bounds.x1, bounds.y0 + kFormulaRowHeight};
    ch.name_box_rect = {bounds.x0, bounds.y0, bounds.x0 + 96, bounds.y0 + kFormulaRowHeight};
    ch.fx_rect = {ch.name_box_rect.x1, bounds.y0, ch.name_box_rect.x1 + 32, bounds.y0 + kFormulaRowHeight};
    ch.formula_bar_rect = {ch.fx_rect.x1, bounds.y0, bounds.x1, bounds.y0 + kFormulaRowHeight};
    ch.tab_strip_rect = {bounds.x0, std::max(ch.formula_row_rect.y1, bounds.y1 - kTabStripHeight), bounds.x1,
                         bounds.y1};
    ch.grid_rect = {bounds.x0, ch.formula_row_rect.y1, bounds.x1, ch.tab_strip_rect.y0};
    if (app.grid.viewport != ch.grid_rect) {
        app.grid.viewport = ch.grid_rect;
        app.grid.clamp_scroll();
        app.grid.redraw = true;
    }
}

void paint_window(PlenkoApp &app, orvu_ui::Scene &scene, const Affine &transform,
                  const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme) {
    if (!app.life.workbook_open || app.status.loading_overlay) {
        paint_opening_overlay(app, scene, transform, renderer, theme);
        return;
    }
    paint_grid(app, scene, transform, renderer, theme);
    paint_formula_row(app, scene, transform, renderer, theme);
    paint_tabs_and_status(app, scene, transform, renderer, theme);
}

} // namespace plenko::app
