#pragma once
// Turns SDL events into the framework's input events.

#include <SDL.h>

#include <optional>
#include <vector>

#include "platform/orvu_ui/event.hpp"

namespace orvu_ui::sdl_input {

struct Converted {
    event::Event event;
    event::Modifiers modifiers;
};

event::Modifiers modifiers_of(Uint16 sdl_mod);

// The key event for an SDL key press or release; `typed` is the text that SDL reported for the
// same press (SDL sends it as a separate event right after).
event::Key key_of(const SDL_KeyboardEvent &key, std::optional<std::string> typed);

// Converts a batch of SDL events in order: a key press that can type absorbs the text event that
// follows it as its `text` (the only text a key types; a press without one typed nothing), text
// typed without a key (input methods, dead-key compositions) becomes a key press of its own, and a
// button carries the pointer position first. `pixel_ratio` turns window coordinates into physical
// pixels.
std::vector<Converted> convert(const std::vector<SDL_Event> &events, double pixel_ratio);

} // namespace orvu_ui::sdl_input
