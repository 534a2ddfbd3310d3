#include "platform/orvu_ui/message_window.hpp"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>

namespace orvu_ui::message_window {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The message window does not wrap its text: lines break between words, so that a long message
// stays a window of reasonable width (a long path stays whole).
std::string wrapped(std::string_view text, std::size_t width = 72) {
    std::string out;
    std::size_t line = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        if (line > 0 && line + 1 + word.size() > width) {
            out += '\n';
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out += word;
        line += word.size();
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    }
    return out;
}

// SDL shows its message window from a process it forks for it, and waits for that one: a signal
// that ends this process would leave the window and its process behind. The forked process is
// told to end with this one. Set only while the message window is being shown.
volatile pid_t g_window_parent = 0;

void end_with_parent() {
    const pid_t parent = g_window_parent;
    if (parent == 0)
        return;
    g_window_parent = 0; // for its own children, if it has any
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above.
    if (::getppid() != parent)
        ::_exit(1);
}

} // namespace

void show_error(std::string_view title, std::string_view text, const std::function<bool()>& stop_requested) {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &dfl, nullptr);
    // A signal caught before the handlers went was only noted: the process is to end, unasked.
    if (stop_requested && stop_requested())
        return;
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, end_with_parent); });
    g_window_parent = ::getpid();
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(title).c_str(), wrapped(text).c_str(), nullptr);
    g_window_parent = 0;
}

} // namespace orvu_ui::message_window
