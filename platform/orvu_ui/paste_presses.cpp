#include "platform/orvu_ui/paste_presses.hpp"

#include <SDL.h>

#include <string>
#include <variant>
#include <vector>

namespace orvu_ui::paste_presses {

namespace {

bool is_paste_press(const SDL_Event &e) {
    return e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_v &&
           (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
}

} // namespace

bool is_paste_press(const event::Event &e, const event::Modifiers &mods) {
    const auto *key = std::get_if<event::Key>(&e);
    if (!key || !key->pressed || !mods.command()) return false;
    const std::string *ch = key->character_text();
    return ch && (*ch == "v" || *ch == "V");
}

void drop_queued() {
    // What the display sent during the read is still on its connection: into the queue first.
    SDL_PumpEvents();
    // Taken out whole, a slice at a time (a null buffer only tells whether there is any).
    std::vector<SDL_Event> queued;
    SDL_Event slice[256];
    for (;;) {
        const int n = SDL_PeepEvents(slice, 256, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) break;
        queued.insert(queued.end(), slice, slice + n);
        if (n < 256) break;
    }
    std::vector<SDL_Event> kept;
    kept.reserve(queued.size());
    for (const SDL_Event &e : queued)
        if (!is_paste_press(e)) kept.push_back(e);
    // Only this thread adds to the queue, and it was emptied above: put back, the order stands.
    if (!kept.empty())
        SDL_PeepEvents(kept.data(), static_cast<int>(kept.size()), SDL_ADDEVENT, SDL_FIRSTEVENT,
                       SDL_LASTEVENT);
}

} // namespace orvu_ui::paste_presses
