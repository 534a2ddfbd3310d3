#pragma once
// Telling the user why the program stops before its window opened. Started from a desktop menu,
// nobody reads standard error: where a display is there, the reason also shows in a small message
// window of the desktop's kind.

#include <functional>
#include <string_view>

namespace orvu_ui::message_window {

// Shows `text` under `title` in a message window and returns once the user has closed it; at once
// when there is no display (neither DISPLAY nor WAYLAND_DISPLAY) or the window cannot be shown.
// The process is about to end with nothing to keep: while the window shows, SIGTERM, SIGINT and
// SIGHUP end it as they would any program, and the message window goes with it (whatever process
// shows it); one that came before (`stop_requested` says so, looked at once these signals act as by
// default again) shows no window.
void show_error(std::string_view title, std::string_view text,
                const std::function<bool()>& stop_requested = {});

} // namespace orvu_ui::message_window
