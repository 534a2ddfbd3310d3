#pragma once
// GLib's default main context as a service of the window loop. The accessibility bridge's D-Bus
// connections and the Settings portal's answers are delivered to it; the loop waits through it
// and pumps it once a frame, and nothing else iterates it.
//
// A user that is answered in round trips (assistive technology) asks for `watch`: the loop's wait
// then lets GLib wait on the window's display connection, GLib's sources and the frame deadline
// at once, so that a request is answered at once rather than at the next frame.

#include <cstdint>

struct SDL_Window;
union SDL_Event;
struct _GSource;

namespace orvu_ui::main_context {

class MainContext {
  public:
    // `window` may be null (no display connection to watch).
    explicit MainContext(SDL_Window *window = nullptr);
    ~MainContext();
    MainContext(const MainContext &) = delete;
    MainContext &operator=(const MainContext &) = delete;

    // Waits up to `ms` for input, as SDL_WaitEventTimeout does (an event taken goes to `event`);
    // while watched, GLib's sources wake it too.
    bool wait(SDL_Event *event, int ms);
    // Dispatches what is ready, within a bound; the number of dispatches.
    int pump();
    // Asks the wait to wake for GLib's sources (while `on`; the watchers are counted).
    void watch(bool on);
    bool watched() const { return watchers_ > 0; }

  private:
    SDL_Window *window_;
    _GSource *input_ = nullptr; // ready when the window has input (X11)
    int watchers_ = 0;
    std::uint64_t last_traffic_ms_ = 0;
};

} // namespace orvu_ui::main_context
