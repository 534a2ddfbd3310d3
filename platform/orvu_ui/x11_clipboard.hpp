#pragma once
// The system clipboard while a window is open. Setting the text, and reading the program's own
// text back, go through SDL. On X11, text that another program holds is read here over a
// connection of our own, because SDL gives up on a selection handed over in parts (INCR), which
// is how every program hands over more than about a megabyte. The wait is bounded: a program that
// stops answering costs a few seconds at most, and the reader says why nothing came.

#include <memory>

#include "platform/orvu_ui/text_selection.hpp"

struct SDL_Window;

namespace orvu_ui::x11_clipboard {

// The clipboard for `window`: SDL's alone when the window has no X11 display (Wayland, others).
std::shared_ptr<text_selection::ClipboardBackend> system_clipboard(SDL_Window* window);

} // namespace orvu_ui::x11_clipboard
