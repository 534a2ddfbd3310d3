#pragma once
// Surfaces: filled cards and the hairline edges drawn on them.

#include "platform/orvu_ui/scene.hpp"

namespace orvu_ui::surface {

// A filled rounded card with a hairline edge in `edge_on(color)`.
void card(Scene& scene, const Affine& transform, const Rect& rect, Rgba color, double radius);
// The colour of a 1 px divider on a surface of `color` (darker on light surfaces, lighter on dark).
Rgba edge_on(Rgba color);
// The outline of a rounded rectangle, inset by half a pixel so a 1 px stroke lands on whole pixels.
Path edge_outline(const Rect& rect, double radius);

} // namespace orvu_ui::surface
