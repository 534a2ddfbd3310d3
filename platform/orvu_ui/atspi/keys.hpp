#pragma once
// Keys for assistive technology. ATK's key-event listeners (the AT-SPI bridge registers one, and
// through it a screen reader hears every key and takes its own commands) are kept here, and the
// frame's key presses and releases are handed to them before the window sees them: a key a
// listener consumes never reaches the window, and neither does the text it typed.

#include <atk/atk.h>

#include <functional>
#include <string>
#include <vector>

union SDL_Event;

namespace orvu_ui::atspi::keys {

// Makes ATK's add/remove_key_event_listener keep their listeners here (once; idempotent).
void install(AtkUtilClass *util);
// Whether any listener is registered.
bool listening();

// One key as the listeners see it: X11 keysym and modifier mask, the key's text, SDL's timestamp.
struct KeyEvent {
    bool press = true;
    unsigned state = 0;   // X11 modifier mask: Shift 1, Lock 2, Control 4, Mod1 (Alt) 8, Mod2 (Num Lock) 16, Mod4 (Super) 64
    unsigned keyval = 0;  // X11 keysym of what the key gives (KP_Enter, A, Return, ...)
    unsigned keycode = 0; // hardware keycode, 0 when unknown
    std::string text;     // what the key types, else its name
    unsigned time = 0;
};
// Hands the key to every listener in turn (all of them, as ATK does); true when one consumed it.
bool deliver(const KeyEvent &key);

// The X11 keysym for an SDL key: `sym` (SDL_Keycode) with `mods` (SDL_Keymod) and the text the
// key typed, if known. 0 for keys without one.
unsigned keysym_for(int sym, unsigned mods, const std::string &text);

class KeyRouter {
  public:
    // `keycode_of` maps a keysym to the display's hardware keycode (0 when unknown).
    explicit KeyRouter(std::function<unsigned(unsigned)> keycode_of) : keycode_of_(std::move(keycode_of)) {}

    // Hands each key press and release of `batch` to the listeners, in order, and gives back the
    // batch without the keys they consumed and the text those keys typed. Without listeners the
    // batch comes back untouched.
    std::vector<SDL_Event> route(std::vector<SDL_Event> batch);

  private:
    std::function<unsigned(unsigned)> keycode_of_;
    bool dropping_text_ = false; // the last key press was consumed: its text input goes too
};

} // namespace orvu_ui::atspi::keys
