#pragma once
// Painting the whole window: toolbar, formula row, sheet tabs, the grid, the annotation cards,
// the loading overlay and the status pill, then the floating panels on top. Every frame measures
// the theme first and lays the chrome out again when the measurements changed.

#include "platform/orvu_ui/presence.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"
#include "src/app/chrome_layout.hpp"
#include "src/app/plenko_app.hpp"

namespace plenko::app {

void draw_window(PlenkoApp &app, orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                 const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme,
                 const orvu_ui::presence::PresenceCtx &presence);

// draw_window, then a mark over the tab of the sheet each collaborator is on.
void paint_with_presence(PlenkoApp &app, orvu_ui::Scene &scene, const orvu_ui::Affine &transform,
                         const orvu_ui::text_render::TextRenderer &renderer, const orvu_ui::Theme &theme,
                         const orvu_ui::presence::PresenceCtx &presence);

// The ground of a floating panel: shadow, fill and a 1 px border.
void paint_panel(orvu_ui::Scene &scene, const orvu_ui::Affine &transform, const orvu_ui::Theme &theme,
                 const orvu_ui::Rect &rect, double radius);
// The highlight of a menu row; nothing for a row neither selected nor hovered.
void paint_menu_hover(orvu_ui::Scene &scene, const orvu_ui::Affine &transform, const orvu_ui::Theme &theme,
                      const orvu_ui::Rect &rect, bool selected, bool hovered);

} // namespace plenko::app
