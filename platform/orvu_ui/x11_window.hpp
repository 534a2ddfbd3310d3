#pragma once
// What the framework needs from a window's X11 connection, when the window has one.

struct SDL_Window;
struct _XDisplay;

namespace orvu_ui::x11_window {

// The file descriptor of the window's X11 connection, or -1 (another video driver, or no window).
int connection_fd(SDL_Window *window);
// The window's X11 connection (SDL's own), or null.
_XDisplay *display(SDL_Window *window);
// The display's hardware keycode for a keysym, or 0.
unsigned keycode(SDL_Window *window, unsigned long keysym);

} // namespace orvu_ui::x11_window
