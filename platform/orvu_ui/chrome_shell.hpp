#pragma once
// Shell chrome shared by floating panels, menus and scrims.

#include <optional>

#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/tokens.hpp"

namespace orvu_ui::chrome::shell {

struct SelectionTier {
    Rgba fill;                 // alpha 0 when there is nothing to draw
    std::optional<Rgba> edge;  // an outline colour for the selected row
};

// A soft drop shadow under a floating panel; `strength` scales its opacity (1.0 is the norm).
void panel_shadow(Scene& scene, const Affine& transform, const Rect& rect, const Theme& theme, double radius,
                  double strength);
Rgba panel_ground(const Theme& theme);
Rgba panel_border(const Theme& theme);
// Row highlight for menus and lists: selected wins over hovered; neither gives a clear fill.
SelectionTier selection_tier(const Theme& theme, bool selected, bool hovered);
// Dims what lies under `rect` (modal backdrops); `opacity` in [0, 1].
void fill_scrim(Scene& scene, const Affine& transform, const Rect& rect, const Theme& theme, double opacity);

} // namespace orvu_ui::chrome::shell
