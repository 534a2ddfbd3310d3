/*
 * Gets the X11 Display from an SDL window through SDL_GetWindowWMInfo and derives the connection's
 * file descriptor and keycodes from it. Each answer falls back to null, -1 or 0 when there is no
 * window or it is not on X11.
 */
#include "platform/orvu_ui/x11_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

namespace orvu_ui::x11_window {

namespace {

Display *display_of(SDL_Window *window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the caller's compiled SDL version, so the version must be filled
    // in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

} // namespace

Display *display(SDL_Window *window) { return display_of(window); }

int connection_fd(SDL_Window *window) {
    Display *d = display_of(window);
    return d ? ConnectionNumber(d) : -1;
}

unsigned keycode(SDL_Window *window, unsigned long keysym) {
    Display *d = display_of(window);
    return d ? XKeysymToKeycode(d, keysym) : 0;
}

} // namespace orvu_ui::x11_window
