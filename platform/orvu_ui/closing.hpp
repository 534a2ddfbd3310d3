#pragma once
// Closing the window loses nothing: the close button, Control+Q (when the widget leaves it) and
// SIGTERM, SIGINT or SIGHUP (the terminal or the session went away) all ask the root widget to
// finish its edit and keep its last changes before the process exits. When the widget can keep
// them nowhere, a close the user asked for leaves the window open (the widget says why there), and
// the next one ends it; a signal ends it at once.

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::closing {

// How long closing waits for the widget's background work (its last save).
inline constexpr std::chrono::milliseconds kCloseWait{5000};

// While alive, SIGTERM, SIGINT and SIGHUP only record that closing was asked for; the loop reads it at
// its next turn (it never sleeps long). The earlier handlers come back when it ends.
class SignalWatch {
  public:
    SignalWatch();
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    bool requested() const;
};

// Control+Q pressed: the desktop's usual quit key.
bool is_quit_key(const event::Event& event, event::Modifiers modifiers);

// Who asked the window to close: the user (close button, Control+Q) can be answered by a window
// that stays open and says why; a signal cannot.
enum class Asker { User, Signal };

// Asks the root widget to finish and keep its changes. None when the user asked and the widget
// stays open (it could not keep its changes and says so in its window). Otherwise writes its
// message (if any) to standard error and answers the process's exit status: 0, or 1 when changes
// were lost.
std::optional<int> finish(widget::Widget& root, state::State& state, Asker asker,
                          std::chrono::milliseconds wait = kCloseWait);

} // namespace orvu_ui::closing
