/*
 * Prepares text for written XML by cleaning it to valid UTF-8 that XML 1.0 can hold, and escaping
 * it for content or attributes.
 */
#include "src/interchange/xml_text.hpp"

#include "src/model/text.hpp"

namespace plenko::interchange {

std::string xml_clean(std::string_view text) {
    std::string valid = model::is_valid_utf8(text) ? std::string(text) : model::sanitize_utf8(text);
    std::string out;
    out.reserve(valid.size());
    std::size_t i = 0;
    while (i < valid.size()) {
        std::size_t start = i;
        // Decodes one scalar and moves i past it, so its bytes are copied whole or dropped whole:
        // "a\x01b" gives "ab".
        char32_t c = model::decode_utf8(valid, i);
        bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
        if (allowed) out.append(valid, start, i - start);
    }
    return out;
}

std::string xml_escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        // Escaping '>' too keeps a "]]>" in the text from ending content.
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string xml_escape_attr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Runs over the already escaped text, so the '&' that "&quot;" adds is not escaped again into
    // "&amp;quot;".
    for (char c : xml_escape_text(text)) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        // A literal tab, LF or CR in an attribute value reads back as a space, but a character
        // reference keeps it.
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace plenko::interchange
