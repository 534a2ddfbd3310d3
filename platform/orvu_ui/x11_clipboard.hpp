#pragma once
// The system clipboard while a window is open. Setting the text, and reading the program's own
// text back, go through SDL. On X11, text that another program holds is read here over a
// connection of our own, because SDL gives up on a selection handed over in parts (INCR), which
// is how every program hands over more than about a megabyte (x11_selection_reader.hpp). The wait
// is bounded and happens on the caller's thread of choice (begin_read gives it as a pending read),
// never on the one running SDL: a program that stops answering costs a few seconds at most, a
// program that breaks the transfer off is an answer, and the reader says why nothing came. A holder that
// failed is not asked again for a few seconds while it still holds the clipboard.

#include <memory>

#include "platform/orvu_ui/text_selection.hpp"

struct SDL_Window;

namespace orvu_ui::x11_clipboard {

// The clipboard for `window`: SDL's alone when the window has no X11 display (Wayland, others).
std::shared_ptr<text_selection::ClipboardBackend> system_clipboard(SDL_Window *window);

} // namespace orvu_ui::x11_clipboard
