#include "platform/orvu_ui/message_window.hpp"

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace orvu_ui::message_window {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

void show_error(std::string_view title, std::string_view text) {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY"))
        return;
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &dfl, nullptr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, std::string(title).c_str(), std::string(text).c_str(), nullptr);
}

} // namespace orvu_ui::message_window
