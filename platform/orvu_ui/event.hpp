#pragma once
// Input events as widgets receive them, and the keyboard modifiers held at the time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvu_ui::event {

enum class NamedKey : std::uint8_t {
    Escape,
    Enter,
    Tab,
    Space,
    Backspace,
    Delete,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Shift,
    Control,
    Alt,
    Super,
    Other,
};

std::string_view named_key_name(NamedKey key);

// A key press or release. The key is named, or a character: the text the key stands for
// (shifted letters upper case, like the text it types). `text` is what the press typed, if anything.
struct Key {
    std::variant<NamedKey, std::string> key;
    std::optional<std::string> text;
    bool pressed = true;
    bool repeat = false;

    static Key named(NamedKey k, bool pressed = true) { return Key{k, std::nullopt, pressed, false}; }
    static Key character(std::string c, std::optional<std::string> text = std::nullopt, bool pressed = true) {
        return Key{std::move(c), std::move(text), pressed, false};
    }
    // A press that types `s` (its character is `s` too).
    static Key typed(std::string s) { return Key{s, s, true, false}; }

    bool is(NamedKey k) const {
        const auto* n = std::get_if<NamedKey>(&key);
        return n && *n == k;
    }
    const std::string* character_text() const { return std::get_if<std::string>(&key); }
};

// Pointer position in physical pixels.
struct PointerMove {
    double x = 0.0;
    double y = 0.0;
};

// Scrolling: a pixel delta (touchpads) or a line delta (wheels). Positive y scrolls up (the content
// moves down), so a wheel turned towards the user gives a negative y.
struct PixelDelta {
    double x = 0.0;
    double y = 0.0;
};
struct LineDelta {
    float x = 0.0f;
    float y = 0.0f;
};
struct Wheel {
    std::variant<PixelDelta, LineDelta> delta;
};

enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };

struct Button {
    MouseButton button = MouseButton::Left;
    bool pressed = true;
};

// The window gained or lost keyboard focus.
struct Focus {
    bool focused = true;
};

using Event = std::variant<Key, PointerMove, Wheel, Button, Focus>;

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;

    // The shortcut modifier: Control or Super.
    bool command() const { return control || super; }
    static Modifiers none() { return {}; }
    static Modifiers ctrl() { return {false, true, false, false}; }
    static Modifiers shifted() { return {true, false, false, false}; }
    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

} // namespace orvu_ui::event
