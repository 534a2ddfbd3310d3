#pragma once
// The interactive window: SDL for the window, input and clipboard, Cairo for painting.

#include "platform/orvu_ui/launch.hpp"

namespace orvu_ui::window_loop {

// Opens the window and runs the frame loop until the window closes; answers an exit status.
int run_window(const launch::LaunchDescriptor& descriptor);

} // namespace orvu_ui::window_loop
