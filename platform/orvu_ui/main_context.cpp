#include "platform/orvu_ui/main_context.hpp"

#include <SDL.h>
#include <glib.h>

#include <algorithm>

#include "platform/orvu_ui/x11_window.hpp"

namespace orvu_ui::main_context {

namespace {

std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
}

// A GLib source that is ready when the window has input. Only while the loop waits, so that
// pumping GLib never spins on input the loop has yet to take.
struct InputSource {
    GSource base;
    gpointer fd_tag;
};
bool g_waiting = false;

gboolean input_prepare(GSource *, gint *timeout) {
    *timeout = -1;
    if (!g_waiting) return FALSE;
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
gboolean input_check(GSource *s) {
    if (!g_waiting) return FALSE;
    const gpointer tag = reinterpret_cast<InputSource *>(s)->fd_tag;
    return (g_source_query_unix_fd(s, tag) & G_IO_IN) || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
gboolean input_dispatch(GSource *, GSourceFunc, gpointer) {
    return G_SOURCE_CONTINUE;
}
GSourceFuncs input_funcs = {input_prepare, input_check, input_dispatch, nullptr, nullptr, nullptr};

} // namespace

MainContext::MainContext(SDL_Window *window) : window_(window) {}

MainContext::~MainContext() {
    if (input_) {
        g_source_destroy(input_);
        g_source_unref(input_);
    }
}

void MainContext::watch(bool on) {
    watchers_ = std::max(0, watchers_ + (on ? 1 : -1));
    if (watchers_ > 0 && !input_) {
        if (const int fd = x11_window::connection_fd(window_); fd >= 0) {
            input_ = g_source_new(&input_funcs, sizeof(InputSource));
            reinterpret_cast<InputSource *>(input_)->fd_tag = g_source_add_unix_fd(input_, fd, G_IO_IN);
            g_source_attach(input_, nullptr);
        }
    } else if (watchers_ == 0 && input_) {
        g_source_destroy(input_);
        g_source_unref(input_);
        input_ = nullptr;
    }
}

bool MainContext::wait(SDL_Event *event, int ms) {
    if (watchers_ == 0) return SDL_WaitEventTimeout(event, ms) != 0;
    if (!input_) {
        // No display connection to watch: short waits while the watchers' peers are talking.
        return SDL_WaitEventTimeout(event, now_ms() - last_traffic_ms_ < 250 ? std::min(ms, 1) : ms) != 0;
    }
    bool woke = false;
    const guint timer = g_timeout_add(
        static_cast<guint>(std::max(ms, 0)),
        [](gpointer flag) -> gboolean {
            *static_cast<bool *>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &woke);
    g_waiting = true;
    g_main_context_iteration(nullptr, TRUE);
    g_waiting = false;
    if (!woke) g_source_remove(timer);
    return SDL_PollEvent(event) != 0;
}

int MainContext::pump() {
    // One iteration dispatches at most one message per D-Bus connection: drain, within a bound.
    int n = 0;
    while (n < 256 && g_main_context_iteration(nullptr, FALSE))
        ++n;
    if (n > 0) last_traffic_ms_ = now_ms();
    return n;
}

} // namespace orvu_ui::main_context
