#pragma once
// Replays a recorded Scene onto a Cairo context (the window's surface or an offscreen image).

#include <cairo.h>

#include "platform/orvu_ui/scene.hpp"

namespace orvu_ui {

// Draws every command of `scene` onto `cr`, each transform composed after `base` (the window's
// scale factor, for example). A command whose numbers are not finite or whose transform cannot
// be inverted is skipped, so one bad command never spoils the rest of the picture; layers left
// open by the scene are closed at the end.
void replay_scene(cairo_t* cr, const Scene& scene, const Affine& base = Affine::identity());

} // namespace orvu_ui
