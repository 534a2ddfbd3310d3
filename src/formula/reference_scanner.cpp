#include "src/formula/reference_scanner.hpp"

#include "src/model/text.hpp"

namespace plenko::formula {

namespace {

bool is_ascii_letter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
bool is_token_char(char32_t c) {
    return c == '$' || is_ascii_letter(c) || is_ascii_digit(c);
}

// True when the first character at or after `pos` that is not Unicode white space is "(".
bool call_follows(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        char32_t c = model::decode_utf8(text, pos);
        if (!model::is_white_space(c)) return c == '(';
    }
    return false;
}

} // namespace

std::vector<RefToken> scan_ref_tokens(std::string_view text) {
    std::vector<RefToken> out;
    std::size_t pos = 0;
    std::size_t chars = 0;
    char32_t prev = 0; // the character before the current one; 0 at the start
    while (pos < text.size()) {
        std::size_t start = pos;
        char32_t c = model::decode_utf8(text, pos);
        if (c == '"') {
            // A literal runs to the next quote, or to the end when it is never closed.
            ++chars;
            char32_t last = c;
            while (pos < text.size()) {
                last = model::decode_utf8(text, pos);
                ++chars;
                if (last == '"') break;
            }
            prev = last;
            continue;
        }
        if (c == '$' || is_ascii_letter(c)) {
            // Token characters are ASCII, so bytes and characters advance together.
            std::size_t end = pos;
            while (end < text.size() && is_token_char(static_cast<unsigned char>(text[end])))
                ++end;
            std::size_t len = end - start;
            bool candidate = !is_ascii_digit(prev) && prev != '.' && !call_follows(text, end);
            if (candidate) out.push_back({text.substr(start, len), start, end, chars, chars + len});
            chars += len;
            pos = end;
            prev = static_cast<unsigned char>(text[end - 1]);
            continue;
        }
        ++chars;
        prev = c;
    }
    return out;
}

} // namespace plenko::formula
