/*
 * Decodes, checks, counts, repairs and trims UTF-8 held in byte strings, and changes ASCII letter
 * case. decode_strict accepts exactly one well-formed scalar. decode_utf8 builds on it by turning
 * an ill-formed byte into U+FFFD and stepping one byte. The counting, offset and trimming
 * functions walk text through decode_utf8, so they finish on any input; white space is ICU's
 * White_Space property.
 */
#include "src/model/text.hpp"

#include <unicode/uchar.h>

namespace plenko::model {

namespace {

// Decodes one well-formed scalar at pos; returns false (and leaves pos) when ill-formed.
bool decode_strict(std::string_view s, std::size_t& pos, char32_t& out) {
    // Every call needs pos < s.size(), because the lead byte is read unchecked.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        out = b0;
        pos += 1;
        return true;
    }
    std::size_t len;
    char32_t c;
    // lo and hi bound only the first continuation byte; the branches below narrow them to refuse
    // overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4), and C0, C1 and F5 to
    // FF never lead.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    // A sequence cut off by the end of the text is ill-formed; pos moves only on success.
    if (pos + len > s.size()) return false;
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        // Six payload bits per continuation byte: for E2 82 AC, c goes 2, then 0x82, then 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    out = c;
    pos += len;
    return true;
}

}  // namespace

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    char32_t c;
    if (decode_strict(text, pos, c)) return c;
    // Stepping one byte judges each byte of a bad sequence on its own: a truncated E2 82 yields
    // two U+FFFD.
    pos += 1;
    return U'\uFFFD';
}

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values past U+10FFFF become U+FFFD, so the output stays well-formed.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = U'\uFFFD';
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool is_valid_utf8(std::string_view text) {
    std::size_t pos = 0;
    char32_t c;
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        if (!decode_strict(text, pos, c)) return false;
    }
    return true;
}

std::string sanitize_utf8(std::string_view text) {
    // Valid text is copied unchanged; otherwise each replaced byte grows to the three bytes of
    // U+FFFD, so the reserve can be too small.
    if (is_valid_utf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) append_utf8(out, decode_utf8(text, pos));
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0, pos = 0;
    while (pos < text.size()) {
        decode_utf8(text, pos);
        ++n;
    }
    return n;
}

std::size_t byte_offset_of_scalar(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < index && pos < text.size(); ++i) decode_utf8(text, pos);
    return pos;
}

std::string_view trim_start_white_space(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        char32_t c = decode_utf8(text, next);
        // An ill-formed byte decodes to U+FFFD, which is not white space, so trimming stops there.
        if (!is_white_space(c)) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_end_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last scalar (at most 4 bytes).
        std::size_t start = end - 1;
        // At most three continuation bytes are skipped, so start lands at most four bytes before
        // end.
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        std::size_t pos = start;
        char32_t c = decode_utf8(text, pos);
        // The scalar must end exactly at end, so a stray continuation byte or other ill-formed
        // tail stops trimming instead of being dropped; U+3000 (E3 80 80) is trimmed as one unit.
        if (pos != end || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_end_white_space(trim_start_white_space(text));
}

// Bytes outside A to Z, including every byte of a multi-byte sequence, are kept.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    // Texts of different byte length never match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace plenko::model
