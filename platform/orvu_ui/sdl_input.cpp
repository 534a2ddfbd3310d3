#include "platform/orvu_ui/sdl_input.hpp"

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::sdl_input {

using event::NamedKey;

event::Modifiers modifiers_of(Uint16 m) {
    return {(m & KMOD_SHIFT) != 0, (m & KMOD_CTRL) != 0, (m & KMOD_ALT) != 0, (m & KMOD_GUI) != 0};
}

namespace {

std::optional<NamedKey> named_of(SDL_Keycode k) {
    switch (k) {
    case SDLK_ESCAPE:
        return NamedKey::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2:
        return NamedKey::Enter;
    case SDLK_TAB:
        return NamedKey::Tab;
    case SDLK_SPACE:
        return NamedKey::Space;
    case SDLK_BACKSPACE:
        return NamedKey::Backspace;
    case SDLK_DELETE:
        return NamedKey::Delete;
    case SDLK_LEFT:
        return NamedKey::ArrowLeft;
    case SDLK_RIGHT:
        return NamedKey::ArrowRight;
    case SDLK_UP:
        return NamedKey::ArrowUp;
    case SDLK_DOWN:
        return NamedKey::ArrowDown;
    case SDLK_HOME:
        return NamedKey::Home;
    case SDLK_END:
        return NamedKey::End;
    case SDLK_PAGEUP:
        return NamedKey::PageUp;
    case SDLK_PAGEDOWN:
        return NamedKey::PageDown;
    case SDLK_INSERT:
        return NamedKey::Insert;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return NamedKey::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return NamedKey::Control;
    case SDLK_LALT:
    case SDLK_RALT:
        return NamedKey::Alt;
    case SDLK_LGUI:
    case SDLK_RGUI:
        return NamedKey::Super;
    default:
        break;
    }
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (k - SDLK_F1));
    return std::nullopt;
}

} // namespace

event::Key key_of(const SDL_KeyboardEvent &key, std::optional<std::string> typed) {
    event::Key out;
    out.pressed = key.state == SDL_PRESSED;
    out.repeat = key.repeat != 0;
    out.text = std::move(typed);
    const SDL_Keycode k = key.keysym.sym;
    if (auto named = named_of(k)) {
        out.key = *named;
    } else if (k >= 0x20 && k < 0x110000 && (k & SDLK_SCANCODE_MASK) == 0) {
        char32_t c = static_cast<char32_t>(k);
        const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
        const bool caps = (key.keysym.mod & KMOD_CAPS) != 0;
        // The character a key stands for follows Shift like its typed text does.
        if (c >= 'a' && c <= 'z' && (shift != caps)) c = c - 'a' + 'A';
        out.key = utf8::encode(c);
    } else {
        out.key = NamedKey::Other;
    }
    return out;
}

namespace {

// Keys whose press acts rather than types: a text event that follows one of them is not its text
// (an input method committing late), so it types on its own.
bool never_types(SDL_Keycode k) {
    const auto named = named_of(k);
    return named && *named != NamedKey::Space && *named != NamedKey::Other;
}

} // namespace

std::vector<Converted> convert(const std::vector<SDL_Event> &events, double ratio) {
    std::vector<Converted> out;
    const event::Modifiers current = modifiers_of(static_cast<Uint16>(SDL_GetModState()));
    for (std::size_t i = 0; i < events.size(); ++i) {
        const SDL_Event &e = events[i];
        switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // What a press typed is the text event SDL sends right after it: what the layout and
            // the input method made of it (Space after a dead key types an apostrophe), never the
            // key's own symbol. A press without one (a dead key, a key an input method is still
            // composing with) typed nothing.
            std::optional<std::string> typed;
            if (e.type == SDL_KEYDOWN && i + 1 < events.size() && events[i + 1].type == SDL_TEXTINPUT &&
                !never_types(e.key.keysym.sym)) {
                // A press with Control or Super held is a shortcut and types nothing, whatever
                // text the layout gives it (Control+1 gives "1"). AltGr is neither: its
                // characters still type.
                if ((e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) == 0)
                    typed = utf8::sanitize(events[i + 1].text.text);
                ++i;
            }
            out.push_back({key_of(e.key, std::move(typed)), modifiers_of(e.key.keysym.mod)});
            break;
        }
        case SDL_TEXTINPUT: {
            // Text without a key press of its own (an input method committing, a dead key's
            // composition finished by a second dead key). It is text, never a shortcut, whatever
            // modifiers are held when it arrives.
            const std::string t = utf8::sanitize(e.text.text);
            event::Modifiers mods = current;
            mods.control = mods.super = false;
            if (!t.empty()) out.push_back({event::Key::typed(t), mods});
            break;
        }
        case SDL_MOUSEMOTION:
            out.push_back({event::PointerMove{e.motion.x * ratio, e.motion.y * ratio}, current});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            out.push_back({event::PointerMove{e.button.x * ratio, e.button.y * ratio}, current});
            event::MouseButton b = event::MouseButton::Other;
            if (e.button.button == SDL_BUTTON_LEFT)
                b = event::MouseButton::Left;
            else if (e.button.button == SDL_BUTTON_RIGHT)
                b = event::MouseButton::Right;
            else if (e.button.button == SDL_BUTTON_MIDDLE)
                b = event::MouseButton::Middle;
            out.push_back({event::Button{b, e.type == SDL_MOUSEBUTTONDOWN}, current});
            break;
        }
        case SDL_MOUSEWHEEL: {
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // SDL: positive y is away from the user, positive x to the right. Ours: positive y
            // scrolls up, positive x scrolls left.
            const float dx = e.wheel.preciseX * flip;
            out.push_back(
                {event::Wheel{event::LineDelta{dx == 0.0f ? 0.0f : -dx, e.wheel.preciseY * flip}}, current});
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                out.push_back({event::Focus{true}, current});
            else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                out.push_back({event::Focus{false}, current});
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace orvu_ui::sdl_input
