#pragma once
// The system clipboard while a window is open. Setting the text goes through SDL. On X11, SDL
// never reads: while SDL's window holds the clipboard the text set is the answer, and text that
// another program holds is read here over a connection of our own, because SDL gives up on a
// selection handed over in parts (INCR), which is how every program hands over more than about a
// megabyte (x11_selection_reader.hpp), waits on the thread that runs SDL, and takes the clipboard
// away (sets it empty) from a holder that keeps it waiting a second. The wait is bounded and
// happens on the caller's thread of choice (begin_read gives it as a pending read): a program
// that stops answering costs a few seconds at most, a program that breaks the transfer off is an
// answer, and the reader says why nothing came. A holder that failed is not asked again for a few
// seconds while it still holds the clipboard; a read broken off counts as no failure of its
// holder. A connection of our own that could not be opened is tried again at the next read; until
// one is had, another program's text is not read, and the read says so.

#include <memory>

#include "platform/orvu_ui/text_selection.hpp"

struct SDL_Window;

namespace orvu_ui::x11_clipboard {

// The clipboard for `window`: SDL's alone when the window has no X11 display (Wayland, others).
std::shared_ptr<text_selection::ClipboardBackend> system_clipboard(SDL_Window *window);

} // namespace orvu_ui::x11_clipboard
