#pragma once
// Closing the window loses nothing: the close button, Control+Q (when the widget leaves it) and
// SIGTERM, SIGINT or SIGHUP (the terminal or the session went away) all ask the root widget to
// finish its edit and keep its last changes before the process exits. When the widget can keep
// them nowhere, a close the user asked for leaves the window open (the widget says why there), and
// the next one ends it once the refusal has stood long enough to be read; a signal ends it at once.

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/orvu_ui/clock.hpp"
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

// How long a refusal stands before another close request of the user's counts. A second press
// that comes sooner (a double press, a key repeat the desktop sends as presses, or requests queued
// while the first close waited on a slow save) would otherwise end the window before its reason
// could be read.
inline constexpr std::chrono::milliseconds kRefusalStands{1000};

// The window's closing service: `finish` with the rule above. Requests of the user that come
// within kRefusalStands of the widget's last refusal are dropped without asking the widget; a
// signal is never dropped.
class Closer {
  public:
    using Clock = std::function<clock::Instant()>;
    explicit Closer(Clock now = clock::now, std::chrono::milliseconds wait = kCloseWait);

    // As `finish`; also none when the request was dropped.
    std::optional<int> request(widget::Widget &root, state::State &state, Asker asker);

  private:
    Clock now_;
    std::chrono::milliseconds wait_;
    // When the last refusal was answered: the widget shows it from then on.
    std::optional<clock::Instant> refused_at_;
};

} // namespace orvu_ui::closing
