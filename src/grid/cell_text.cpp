/*
 * Draws one cell's text at the grid's zoom, centred vertically and aligned left or right, inside a
 * layer clipped to the cell less a pixel on each side so the text cannot spill into a neighbour.
 */
#include "src/grid/grid_state.hpp"

namespace plenko::grid {

namespace {
constexpr double kTextInset = 6.0;
} // namespace

void GridState::draw_cell_text(orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                               const orvu_ui::text_render::TextRenderer &renderer, std::string_view text,
                               double line_height, const CellTextStyle &style, const orvu_ui::Rect &cell,
                               bool right_aligned) const {
    const orvu_ui::Rect inner{cell.x0 + 1.0, cell.y0, cell.x1 - 1.0, cell.y1};
    // Cells too narrow to show anything are skipped, and the negated test also skips a NaN width.
    if (!(inner.width() > 2.0)) return;
    const double top = cell.y0 + (cell.height() - line_height) / 2.0;
    // Right-aligned text is measured, so that it ends an inset short of the cell's right edge.
    const double x = right_aligned ? cell.x1 - kTextInset - renderer.measure(text, style.font_size)
                                   : cell.x0 + kTextInset * zoom;
    scene.push_layer(inner, 1.0f, transform);
    renderer.draw_text_visible(scene, text, style.font_size, style.color, transform.pre_translate(x, top),
                               inner.x0 - x, inner.x1 - x);
    scene.pop_layer();
}

} // namespace plenko::grid
