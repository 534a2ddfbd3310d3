#pragma once
// Screenshot rendering: one update, layout and paint of a fresh application in shot mode.

#include "platform/orvu_ui/launch.hpp"

namespace plenko::launcher {

orvu_ui::launch::ShotOutcome render_shot(const orvu_ui::launch::ShotRequest &request);

} // namespace plenko::launcher
