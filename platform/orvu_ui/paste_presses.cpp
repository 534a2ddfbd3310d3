#include "platform/orvu_ui/paste_presses.hpp"

#include <string>
#include <variant>

namespace orvu_ui::paste_presses {

using namespace event;

bool is_paste_press(const Event &e, const Modifiers &mods) {
    const auto *key = std::get_if<Key>(&e);
    if (!key || !key->pressed || !mods.command()) return false;
    const std::string *ch = key->character_text();
    return ch && (*ch == "v" || *ch == "V");
}

bool ends_run(const Event &e, const Modifiers &mods) {
    if (const auto *button = std::get_if<Button>(&e)) return button->pressed;
    const auto *key = std::get_if<Key>(&e);
    if (!key || !key->pressed) return false;
    if (is_paste_press(e, mods)) return false;
    // A modifier pressed on its own is the start of a combination, not a key of its own.
    for (NamedKey modifier : {NamedKey::Shift, NamedKey::Control, NamedKey::Alt, NamedKey::Super})
        if (key->is(modifier)) return false;
    return true;
}

} // namespace orvu_ui::paste_presses
