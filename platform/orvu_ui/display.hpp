#pragma once
// Connecting to the user's display before anything else happens. Without one, SDL would fall back
// to a driver that draws nowhere and the program would run unseen; the window must instead fail
// to open, and say why, before the program touches its files.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvu_ui::display {

// Why no display can be asked for, from the environment's values (none = unset): neither
// DISPLAY nor WAYLAND_DISPLAY names one and no SDL_VIDEODRIVER was chosen.
std::optional<std::string> missing_display(std::optional<std::string_view> display,
                                           std::optional<std::string_view> wayland_display,
                                           std::optional<std::string_view> video_driver);

// Starts SDL's video and events on X11 or Wayland (or the SDL_VIDEODRIVER the user chose); the
// reason when it cannot.
std::expected<void, std::string> open_display();

} // namespace orvu_ui::display
