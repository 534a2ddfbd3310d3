/*
 * Builds application state for the paint tests without a document behind it. open_app marks a
 * workbook open, installs sheet names with no colours and lays out the chrome for a window size.
 * install_cells writes inputs and values straight into the grid and a fresh sheet cache. draw
 * paints the whole window into a Scene, and texts, find_text and fills_of read that scene back so
 * tests can assert on exact strings, colours and rectangles.
 */
#pragma once
// Shared set-up for the painting tests: an open application with a sheet installed straight
// into the grid and the sheet cache (no document), laid out in a window.

#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "src/app/window_paint.hpp"
#include "src/model/cell_coord.hpp"

namespace plenko::app::testing {

using Cell = std::pair<const char *, formula::CellValue>;

inline model::CellCoord at(const char *ref) {
    // The parsed coordinate is dereferenced without a check, so every ref passed here must be a
    // valid A1 name.
    return *model::parse_a1(ref);
}

// Inputs follow the values: numbers and texts as typed.
inline void install_cells(PlenkoApp &app, std::initializer_list<Cell> cells,
                          std::initializer_list<std::pair<const char *, std::string>> formulas = {}) {
    grid::InputMap inputs;
    formula::ValueMap values;
    for (const auto &[ref, value] : cells) {
        values[at(ref)] = value;
        if (const double *n = formula::as_number(value)) {
            // std::to_string prints six decimals, so a value of 1.0 gets the input text
            // "1.000000".
            std::string text = std::to_string(*n);
            inputs[at(ref)] = text;
        } else if (const auto *s = formula::as_text(value)) {
            inputs[at(ref)] = *s;
        } else {
            // A value that is neither a number nor text still gets an input, the placeholder "x",
            // so the cell counts as filled.
            inputs[at(ref)] = "x";
        }
    }
    // Formulas are written after the values, so a formula on the same ref replaces that cell's
    // typed input while its value stays. C1 in the formula bar test relies on this.
    for (const auto &[ref, text] : formulas)
        inputs[at(ref)] = text;
    app.grid.resize_grid(inputs, {}, values);
    // The cache is replaced rather than merged, so values from an earlier install do not linger.
    app.view.sheet_cache = SheetCache{};
    app.view.sheet_cache->values = values;
}

inline void open_app(PlenkoApp &app, std::vector<std::string> sheets, double width = 1280,
                     double height = 800) {
    app.life.workbook_open = true;
    app.status.status_line.clear();
    app.view.sheet_names = std::move(sheets);
    app.view.sheet_colors.assign(app.view.sheet_names.size(), std::nullopt);
    // Lays out from the origin at the given size. The defaults match the 1280 by 800 frame that
    // most tests assume.
    layout_chrome(app, orvu_ui::Rect{0, 0, width, height});
}

inline orvu_ui::Scene draw(PlenkoApp &app, const orvu_ui::text_render::TextRenderer &renderer,
                           const orvu_ui::Theme &theme = orvu_ui::Theme::light()) {
    orvu_ui::Scene scene;
    draw_window(app, scene, orvu_ui::Affine::identity(), renderer, theme,
                orvu_ui::presence::PresenceCtx::empty());
    return scene;
}

struct DrawnText {
    std::string text;
    orvu_ui::Rgba colour;
    orvu_ui::Point origin;
    float size;
    std::size_t index; // position in the scene's commands
};

// Keeps each Text command's index in the scene so tests can compare drawing order. The origin is
// where the run's transform maps (0, 0).
inline std::vector<DrawnText> texts(const orvu_ui::Scene &scene) {
    std::vector<DrawnText> out;
    const auto &cmds = scene.commands();
    for (std::size_t i = 0; i < cmds.size(); ++i)
        if (const auto *t = std::get_if<orvu_ui::scene_cmd::Text>(&cmds[i]))
            out.push_back({t->run.text, t->color, t->transform.map_point(0, 0), t->run.font_size, i});
    return out;
}

// Returns the first match, so with repeated texts the earliest drawn one wins. The pointer is into
// the vector passed in, and is nullptr when nothing matches.
inline const DrawnText *find_text(const std::vector<DrawnText> &all, std::string_view text) {
    for (const auto &t : all)
        if (t.text == text) return &t;
    return nullptr;
}

// Fills of exactly this rectangle.
inline std::vector<orvu_ui::Rgba> fills_of(const orvu_ui::Scene &scene, const orvu_ui::Rect &rect) {
    std::vector<orvu_ui::Rgba> out;
    for (const auto &c : scene.commands())
        if (const auto *f = std::get_if<orvu_ui::scene_cmd::Fill>(&c)) {
            // Plain and rounded rectangles both count, but only on exact equality, so a shape off
            // by a fraction of a pixel is not returned.
            if (const auto *r = std::get_if<orvu_ui::Rect>(&f->shape); r && *r == rect)
                out.push_back(f->color);
            if (const auto *r = std::get_if<orvu_ui::RoundedRect>(&f->shape); r && r->rect == rect)
                out.push_back(f->color);
        }
    return out;
}

} // namespace plenko::app::testing
