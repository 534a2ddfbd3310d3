#pragma once
// Painting the window: the formula row, the grid with its headers and cursor, the sheet tabs
// and the status line, and the overlay while the workbook opens.

#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

// Places the chrome rectangles and the grid's viewport inside the bounds.
void layout_chrome(PlenkoApp &app, orvu_ui::Rect bounds);

void paint_window(PlenkoApp &app, orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                  const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme);

} // namespace plenko::app
