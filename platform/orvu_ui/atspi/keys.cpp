/*
 * Keeps ATK's key-event listeners in a process-wide map and feeds them the window's SDL keys
 * translated to X11 terms. `install` points ATK's util class at `add_listener` and
 * `remove_listener`. `KeyRouter::route` then turns each SDL press or release into a KeyEvent
 * through `describe` and `x_state`, hands it to `deliver`, and keeps only the events no listener
 * consumed. A consumed press also drops the text input SDL sends after it, even when that arrives
 * in a later batch.
 */
#include "platform/orvu_ui/atspi/keys.hpp"

#include <SDL.h>

#include <map>
#include <utility>

namespace orvu_ui::atspi::keys {

namespace {

struct Listener {
    AtkKeySnoopFunc func;
    gpointer data;
};
// std::map orders by id and ids only grow, so iteration follows the order listeners were added.
std::map<guint, Listener> g_listeners; // by id, in the order added
// Ids start at 1 so that 0, returned for a null function, is never a real id.
guint g_next_id = 1;

guint add_listener(AtkKeySnoopFunc func, gpointer data) {
    if (!func) return 0;
    const guint id = g_next_id++;
    g_listeners.emplace(id, Listener{func, data});
    return id;
}

void remove_listener(guint id) {
    g_listeners.erase(id);
}

struct Named {
    SDL_Keycode sym;
    unsigned keysym;
    const char *name;
};
// The keys that type nothing, with their X11 keysyms and names. The keypad's digits and point
// name their second meaning while Num Lock is off (below).
constexpr Named kNamed[] = {
    {SDLK_RETURN, 0xff0d, "Return"},       {SDLK_ESCAPE, 0xff1b, "Escape"},
    {SDLK_BACKSPACE, 0xff08, "BackSpace"}, {SDLK_TAB, 0xff09, "Tab"},
    {SDLK_DELETE, 0xffff, "Delete"},       {SDLK_INSERT, 0xff63, "Insert"},
    {SDLK_HOME, 0xff50, "Home"},           {SDLK_LEFT, 0xff51, "Left"},
    {SDLK_UP, 0xff52, "Up"},               {SDLK_RIGHT, 0xff53, "Right"},
    {SDLK_DOWN, 0xff54, "Down"},           {SDLK_PAGEUP, 0xff55, "Prior"},
    {SDLK_PAGEDOWN, 0xff56, "Next"},       {SDLK_END, 0xff57, "End"},
    {SDLK_LSHIFT, 0xffe1, "Shift_L"},      {SDLK_RSHIFT, 0xffe2, "Shift_R"},
    {SDLK_LCTRL, 0xffe3, "Control_L"},     {SDLK_RCTRL, 0xffe4, "Control_R"},
    {SDLK_CAPSLOCK, 0xffe5, "Caps_Lock"},  {SDLK_LALT, 0xffe9, "Alt_L"},
    {SDLK_RALT, 0xffea, "Alt_R"},          {SDLK_LGUI, 0xffeb, "Super_L"},
    {SDLK_RGUI, 0xffec, "Super_R"},        {SDLK_NUMLOCKCLEAR, 0xff7f, "Num_Lock"},
    {SDLK_APPLICATION, 0xff67, "Menu"},    {SDLK_PRINTSCREEN, 0xff61, "Print"},
    {SDLK_PAUSE, 0xff13, "Pause"},         {SDLK_SCROLLLOCK, 0xff14, "Scroll_Lock"},
    {SDLK_KP_ENTER, 0xff8d, "KP_Enter"},   {SDLK_KP_DIVIDE, 0xffaf, "KP_Divide"},
    {SDLK_KP_MULTIPLY, 0xffaa, "KP_Multiply"}, {SDLK_KP_MINUS, 0xffad, "KP_Subtract"},
    {SDLK_KP_PLUS, 0xffab, "KP_Add"},      {SDLK_F1, 0xffbe, "F1"},
    {SDLK_F2, 0xffbf, "F2"},               {SDLK_F3, 0xffc0, "F3"},
    {SDLK_F4, 0xffc1, "F4"},               {SDLK_F5, 0xffc2, "F5"},
    {SDLK_F6, 0xffc3, "F6"},               {SDLK_F7, 0xffc4, "F7"},
    {SDLK_F8, 0xffc5, "F8"},               {SDLK_F9, 0xffc6, "F9"},
    {SDLK_F10, 0xffc7, "F10"},             {SDLK_F11, 0xffc8, "F11"},
    {SDLK_F12, 0xffc9, "F12"},
};
struct Keypad {
    SDL_Keycode sym;
    unsigned on, off; // keysyms with Num Lock on and off
    const char *on_name, *off_name;
};
constexpr Keypad kKeypad[] = {
    {SDLK_KP_0, 0xffb0, 0xff9e, "KP_0", "KP_Insert"}, {SDLK_KP_1, 0xffb1, 0xff9c, "KP_1", "KP_End"},
    {SDLK_KP_2, 0xffb2, 0xff99, "KP_2", "KP_Down"},   {SDLK_KP_3, 0xffb3, 0xff9b, "KP_3", "KP_Next"},
    {SDLK_KP_4, 0xffb4, 0xff96, "KP_4", "KP_Left"},   {SDLK_KP_5, 0xffb5, 0xff9d, "KP_5", "KP_Begin"},
    {SDLK_KP_6, 0xffb6, 0xff98, "KP_6", "KP_Right"},  {SDLK_KP_7, 0xffb7, 0xff95, "KP_7", "KP_Home"},
    {SDLK_KP_8, 0xffb8, 0xff97, "KP_8", "KP_Up"},     {SDLK_KP_9, 0xffb9, 0xff9a, "KP_9", "KP_Prior"},
    {SDLK_KP_PERIOD, 0xffae, 0xff9f, "KP_Decimal", "KP_Delete"},
};

// Printable Latin-1 characters are their own keysym; others, control characters and DEL included,
// get the code point with the 0x01000000 bit set, so "é" (0xE9) stays 0xE9 while "€" (U+20AC)
// becomes 0x010020AC.
unsigned char_keysym(gunichar c) {
    return c >= 0x20 && c < 0x100 && c != 0x7f ? c : 0x01000000u | c;
}

// The keysym and name for a key, or {0, nullptr}; `text` is what it typed (may be empty).
std::pair<unsigned, std::string> describe(SDL_Keycode sym, unsigned mods, const std::string &text) {
    // Named keys are matched first, so the table's name wins over any text SDL reports for them.
    for (const Named &n : kNamed)
        if (n.sym == sym) {
            // Shift+Tab is the left tab, as X11 tells it.
            if (sym == SDLK_TAB && (mods & KMOD_SHIFT)) return {0xfe20, "ISO_Left_Tab"};
            return {n.keysym, n.name};
        }
    for (const Keypad &k : kKeypad)
        if (k.sym == sym) {
            const bool num = (mods & KMOD_NUM) != 0;
            // The keysym follows Num Lock and the name is the typed text when there is one: keypad
            // 7 with Num Lock on and text "7" gives KP_7's keysym and "7"; with it off and no
            // text, KP_Home's keysym and name.
            return {num ? k.on : k.off, text.empty() ? (num ? k.on_name : k.off_name) : text};
        }
    // A key that types: its text's character, else its own (unshifted) character.
    gunichar c = 0;
    // Only text that is exactly one valid character is used; otherwise the SDL keycode serves when
    // it is a code point rather than a scancode-masked value, so Ctrl+A typing nothing yields "a".
    if (!text.empty() && g_utf8_validate(text.c_str(), -1, nullptr) && g_utf8_strlen(text.c_str(), -1) == 1)
        c = g_utf8_get_char(text.c_str());
    else if (sym > 0 && sym < 0x110000 && !(sym & SDLK_SCANCODE_MASK))
        c = static_cast<gunichar>(sym);
    if (c == 0) return {0, {}};
    // Space always reports the name "space", whatever text it typed.
    if (c == ' ') return {0x20, "space"};
    char buf[8] = {};
    g_unichar_to_utf8(c, buf);
    // Shift+A with text "A" gives keysym 0x41 and text "A"; with no text the character itself
    // becomes the name.
    return {char_keysym(c), text.empty() ? std::string(buf) : text};
}

// Each SDL modifier group, either side, sets one X11 mask bit as listed on KeyEvent::state;
// Ctrl+Shift gives 5.
unsigned x_state(unsigned mods) {
    unsigned s = 0;
    if (mods & KMOD_SHIFT) s |= 1;
    if (mods & KMOD_CAPS) s |= 2;
    if (mods & KMOD_CTRL) s |= 4;
    if (mods & KMOD_ALT) s |= 8;
    if (mods & KMOD_NUM) s |= 16;
    if (mods & KMOD_GUI) s |= 64;
    return s;
}

} // namespace

// Only the two listener hooks of the class are replaced; calling again assigns the same functions.
void install(AtkUtilClass *util) {
    util->add_key_event_listener = add_listener;
    util->remove_key_event_listener = remove_listener;
}

bool listening() {
    return !g_listeners.empty();
}

bool deliver(const KeyEvent &key) {
    AtkKeyEventStruct e{};
    e.type = key.press ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    e.state = key.state;
    e.keyval = key.keyval;
    e.length = static_cast<gint>(key.text.size());
    // A local copy gives the event's non-const string field a writable buffer that lives through
    // all the calls below.
    std::string text = key.text;
    e.string = text.data();
    e.keycode = static_cast<guint16>(key.keycode);
    e.timestamp = key.time;
    bool consumed = false;
    // A listener may remove itself (or another) while called: walk a copy of the ids.
    std::vector<guint> ids;
    for (const auto &[id, l] : g_listeners)
        ids.push_back(id);
    // Every remaining listener is called even after one has consumed the key; an id removed
    // meanwhile fails the lookup and is skipped.
    for (guint id : ids) {
        const auto it = g_listeners.find(id);
        if (it != g_listeners.end() && it->second.func(&e, it->second.data)) consumed = true;
    }
    return consumed;
}

unsigned keysym_for(int sym, unsigned mods, const std::string &text) {
    return describe(sym, mods, text).first;
}

std::vector<SDL_Event> KeyRouter::route(std::vector<SDL_Event> batch) {
    // Without listeners nothing is translated, and a pending drop is forgotten so that text is not
    // lost once listeners come back.
    if (!listening()) {
        dropping_text_ = false;
        return batch;
    }
    std::vector<SDL_Event> out;
    out.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const SDL_Event &ev = batch[i];
        // Text input after a consumed press is dropped until the next press decides again; the
        // flag carries across batches.
        if (ev.type == SDL_TEXTINPUT && dropping_text_) continue;
        if (ev.type != SDL_KEYDOWN && ev.type != SDL_KEYUP) {
            out.push_back(ev);
            continue;
        }
        const bool press = ev.type == SDL_KEYDOWN;
        // SDL reports what a press typed as the text input that follows it.
        std::string typed;
        // Only a text input right after the press in the same batch counts as its text; releases
        // never carry text.
        if (press && i + 1 < batch.size() && batch[i + 1].type == SDL_TEXTINPUT) typed = batch[i + 1].text.text;
        const unsigned mods = ev.key.keysym.mod;
        auto [keyval, name] = describe(ev.key.keysym.sym, mods, typed);
        // The hardware keycode is the key's, whatever the modifiers make it type.
        const unsigned base = describe(ev.key.keysym.sym, mods & ~unsigned(KMOD_SHIFT | KMOD_CAPS), {}).first;
        KeyEvent key;
        key.press = press;
        key.state = x_state(mods);
        key.keyval = keyval;
        // A key without a keysym, or a router without a mapping, reports keycode 0.
        key.keycode = base && keycode_of_ ? keycode_of_(base) : 0;
        key.text = std::move(name);
        key.time = ev.key.timestamp;
        const bool consumed = deliver(key);
        // Only presses set the flag, since releases are not followed by text.
        if (press) dropping_text_ = consumed;
        if (!consumed) out.push_back(ev);
    }
    return out;
}

} // namespace orvu_ui::atspi::keys
