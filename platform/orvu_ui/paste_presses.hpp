#pragma once
// Paste presses that queued up while the clipboard was read.
//
// A read may wait on another program for seconds. Control+V pressed again meanwhile asks for what
// that read is already answering, and each such press would wait as long again: twenty presses on
// a holder answering in two seconds would freeze the window for forty. Once a read is over, the
// window loop drops the paste presses that waited behind it: those of the frame's batch not yet
// handled, and those that arrived during it. Every other event stays, in order.

#include "platform/orvu_ui/event.hpp"

namespace orvu_ui::paste_presses {

// Whether the event is a Control+V (or Super+V) press.
bool is_paste_press(const event::Event &e, const event::Modifiers &mods);

// Removes every Control+V (or Super+V) press waiting in the window's event queue.
void drop_queued();

} // namespace orvu_ui::paste_presses
