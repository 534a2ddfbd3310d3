#pragma once
// Painting the grid: cells, selection, grid lines, the active cell, the fill handle or fill
// target, the coloured references of the active formula, the header bands, the scrollbars and
// the in-cell editor. Only the visible rows and columns are measured and drawn; the automatic
// column widths come from the populated cells of the visible columns.

#include <cstddef>
#include <limits>
#include <string_view>

#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"
#include "src/grid/grid_state.hpp"

namespace plenko::grid {

// The grid's text metrics under the theme: cell text in type size 3, headers in type size 2.
GridMetrics measure_grid_metrics(const orvu_ui::text_render::TextRenderer &renderer,
                                 const orvu_ui::Theme &theme);

// The colour of a reference colour slot; slots beyond the table wrap around.
orvu_ui::Rgba reference_colour(std::size_t slot);

// Draws `text` from (x, y) (its top-left corner), a formula's references in their colours and
// the rest in `colour`. Answers the x of the caret at character `caret` when `show_caret` is set
// and the caret lies in the text; x otherwise. Only what lies left of `clip_right` is drawn, so
// a long text costs what shows.
double draw_formula_text(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                         const orvu_ui::text_render::TextRenderer &renderer, std::string_view text,
                         float font_size, orvu_ui::Rgba colour, double x, double y, bool show_caret,
                         std::size_t caret, double clip_right = std::numeric_limits<double>::infinity());

// Fits the automatic widths of the visible columns that were not measured since the sheet data,
// zoom or metrics last changed. Writes only the grid's fitted widths, offsets and dirty flag.
void fit_visible_columns(GridState &grid, const orvu_ui::text_render::TextRenderer &renderer);

// Paints the whole grid area (the grid's `viewport`).
void paint_grid(GridState &grid, orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme);

} // namespace plenko::grid
