/*
 * Gives each NamedKey its name by indexing a table laid out in the enum's order.
 */
#include "platform/orvu_ui/event.hpp"

namespace orvu_ui::event {

std::string_view named_key_name(NamedKey key) {
    static constexpr std::string_view names[] = {
        "Escape", "Enter", "Tab",   "Space", "Backspace", "Delete", "ArrowLeft", "ArrowRight", "ArrowUp",
        "ArrowDown", "Home", "End", "PageUp", "PageDown", "Insert", "F1",        "F2",         "F3",
        "F4",     "F5",     "F6",   "F7",     "F8",       "F9",     "F10",       "F11",        "F12",
        "Shift",  "Control", "Alt", "Super",  "Other"};
    const auto i = static_cast<std::size_t>(key);
    // A value outside the table, cast into the enum, reads as "Other" instead of indexing out of
    // bounds.
    return i < std::size(names) ? names[i] : "Other";
}

} // namespace orvu_ui::event
