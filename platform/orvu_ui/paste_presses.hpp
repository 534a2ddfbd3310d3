#pragma once
// Which paste presses a read of the clipboard answers.
//
// A read may wait on another program for seconds while the window goes on. Control+V pressed
// again meanwhile, with nothing else in between, asks for what that read is already answering:
// twenty presses in a row during a slow read make one paste. Any other key press, a button press
// or typed text ends the run: a paste pressed after it is a paste of its own, read afresh once
// the read before it is over. Pressing a modifier (Control again, say), releasing keys, moving
// the pointer or turning the wheel ends nothing.

#include "platform/orvu_ui/event.hpp"

namespace orvu_ui::paste_presses {

// Whether the event is a Control+V (or Super+V) press.
bool is_paste_press(const event::Event &e, const event::Modifiers &mods);

// Whether the event ends a run of paste presses.
bool ends_run(const event::Event &e, const event::Modifiers &mods);

// The run of the latest paste that still waits for its answer.
class PasteRun {
  public:
    // Every event, before it is handled.
    void observe(const event::Event &e, const event::Modifiers &mods) {
        if (ends_run(e, mods)) open_ = false;
    }
    // Whether a paste press now asks for a paste of its own; otherwise the paste still waiting
    // answers it.
    bool starts_paste() const { return !open_; }
    // The latest paste waits for its answer: presses right after it join it.
    void waiting() { open_ = true; }
    // No paste waits any more.
    void answered() { open_ = false; }

  private:
    bool open_ = false;
};

} // namespace orvu_ui::paste_presses
