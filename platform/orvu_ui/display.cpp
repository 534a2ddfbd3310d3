/*
 * Reads DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER, refuses early through missing_display when
 * none is set, then steers SDL to the drivers those variables name and starts video and events. On
 * failure the message names the variables tried, followed by SDL's own error text.
 */
#include "platform/orvu_ui/display.hpp"

#include <SDL.h>

#include <cstdlib>

namespace orvu_ui::display {

namespace {

// An empty value counts as unset, so DISPLAY= behaves like no DISPLAY at all.
std::optional<std::string_view> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v)
        return std::nullopt;
    return std::string_view(v);
}

} // namespace

std::optional<std::string> missing_display(std::optional<std::string_view> display,
                                           std::optional<std::string_view> wayland_display,
                                           std::optional<std::string_view> video_driver) {
    const auto set = [](std::optional<std::string_view> v) { return v && !v->empty(); };
    if (set(display) || set(wayland_display) || set(video_driver))
        return std::nullopt;
    return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

std::expected<void, std::string> open_display() {
    const auto display = env("DISPLAY");
    const auto wayland = env("WAYLAND_DISPLAY");
    const auto driver = env("SDL_VIDEODRIVER");
    if (auto missing = missing_display(display, wayland, driver))
        return std::unexpected(*missing);
    // Only the drivers that show a window to a person, and only those the environment names (an
    // unnamed Wayland display would be looked for and complained about), unless the user chose.
    if (!driver)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, display && wayland ? "x11,wayland" : display ? "x11" : "wayland");
    // SDL_Init returns 0 on success; any other value falls through to the error message.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0)
        return {};
    std::string where;
    if (display)
        where += "DISPLAY=" + std::string(*display);
    if (wayland)
        where += std::string(where.empty() ? "" : ", ") + "WAYLAND_DISPLAY=" + std::string(*wayland);
    // Reached only with neither display variable set, which missing_display allows only when a
    // driver was named, so driver holds a value here.
    if (where.empty())
        where = "SDL_VIDEODRIVER=" + std::string(*driver);
    return std::unexpected("the display cannot be opened (" + where + "): " + SDL_GetError());
}

} // namespace orvu_ui::display
