/*
 * Turns an action address into one text and back: each part has its "%" and "#" escaped, the parts
 * are joined by a single "#", and decoding splits at that "#" and undoes the escapes. Because
 * encode always escapes "#", the only unescaped "#" in an encoded text is the separator.
 */
#include "platform/orvu_actions/door.hpp"

namespace orvu_actions::door {

namespace {

void append_escaped(std::string &out, std::string_view part) {
    for (char c : part) {
        if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else
            out += c;
    }
}

std::optional<std::string> unescape(std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] != '%') {
            out += part[i];
            continue;
        }
        // substr clamps at the end of the text, so a "%" with fewer than two characters after it
        // gives a short code that matches neither escape and fails. For example, "ab%" and "ab%2"
        // both fail.
        const std::string_view code = part.substr(i + 1, 2);
        if (code == "25")
            out += '%';
        else if (code == "23")
            out += '#';
        else
            return std::nullopt;
        // Together with the loop's ++i, this skips the "%" and both code characters.
        i += 2;
    }
    return out;
}

} // namespace

std::string ActionAddress::encode() const {
    std::string out;
    out.reserve(resource.size() + action.size() + 1);
    append_escaped(out, resource);
    out += '#';
    append_escaped(out, action);
    return out;
}

std::optional<ActionAddress> ActionAddress::decode(std::string_view text) {
    // Zero "#" or more than one are both rejected. For example, "a#b#c" fails, while "a%23b#c"
    // decodes to resource "a#b" and action "c".
    const std::size_t hash = text.find('#');
    if (hash == std::string_view::npos || text.find('#', hash + 1) != std::string_view::npos)
        return std::nullopt;
    auto resource = unescape(text.substr(0, hash));
    auto action = unescape(text.substr(hash + 1));
    if (!resource || !action) return std::nullopt;
    return ActionAddress{std::move(*resource), std::move(*action)};
}

} // namespace orvu_actions::door
