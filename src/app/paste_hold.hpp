#pragma once
// Input held behind a paste into an edit. While a paste aimed at an open cell edit (in the cell or
// the formula bar) or a one-line field waits for the clipboard's answer, the keys, typed text and
// presses that come after it are held here and replayed, in order, once it has landed (or failed,
// or was cancelled): "ab", Control+V, "cd", Return commits "ab", the pasted text, then "cd",
// however slow the holder. Pastes aimed at the grid hold nothing: the keys after them stay live
// (pending_paste.hpp). A read always ends by its own deadline, so nothing is held for longer.

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "platform/crdt/document.hpp"
#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace plenko::app {

class PlenkoApp;

struct HeldEvent {
    orvu_ui::event::Event event;
    orvu_ui::event::Modifiers modifiers;
    double scale = 1.0;
    // When it came: a replayed press is timed by it (two presses held apart are no double click).
    orvu_ui::clock::Instant at{};
};

struct HeldInput {
    std::deque<HeldEvent> events;
    // A replayed event that the window left to the shell (an undo key once the edit it was aimed
    // at had closed): the replay goes on after the shell has served it.
    std::optional<orvu_ui::widget::LeftEvent> for_shell;
    bool replaying = false;
};

// What becomes of an event that comes while a paste may wait.
enum class Hold {
    // Routed as usual.
    Route,
    // Held for later; taken.
    Held,
    // Left to the shell untouched (the quit key, which first lets the paste land).
    Shell,
};

// Every event first: holds it when a paste into an edit or field waits, or while earlier events
// are still held. A key right after the press gives a holder that answers at once the rest of a
// moment (kQuickAnswer) first, so that nothing is held behind a quick paste. Escape cancels the
// waiting pastes, lets the held events go, and is then routed as usual, doing what it does there.
Hold hold_event(PlenkoApp &app, crdt::Document &doc, const orvu_ui::event::Event &event,
                orvu_ui::event::Modifiers modifiers, double scale, orvu_ui::clock::Instant now);

// Replays the held events, in order, while no paste into an edit or field waits before them.
// Called once a frame after the pastes are collected, and when a paste ends otherwise.
void release_held_events(PlenkoApp &app, crdt::Document &doc);

// The event a replay left to the shell, once.
std::optional<orvu_ui::widget::LeftEvent> take_event_for_shell(PlenkoApp &app);

// How long a close waits for the pastes still under way: a little beyond the longest a read takes
// before it answers by itself (a holder has 2 s to answer and 8 s to hand a text over in parts).
inline constexpr auto kCloseWaitsForPastes = std::chrono::milliseconds(8500);

// Before a close commits and saves: lets every waiting paste land (each read until it answers, at
// most until `until`) and replays the held events. Answers a line for the quit's report naming each
// paste that could not land, and why; none when all landed.
std::optional<std::string> land_pastes_for_close(PlenkoApp &app, crdt::Document &doc,
                                                 orvu_ui::clock::Instant until);

} // namespace plenko::app
