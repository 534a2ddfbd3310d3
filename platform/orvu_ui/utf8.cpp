/*
 * Decodes, encodes and walks UTF-8 around one validator, sequence_length. It accepts only
 * shortest-form sequences of scalar values, refusing overlong forms, surrogates and values above
 * U+10FFFF. decode turns each ill-formed byte into one U+FFFD and advances by a single byte, so
 * every walk (counting, offsets, sanitize) makes progress and treats a bad byte as one scalar. The
 * boundary helpers snap a byte position back to the start of the well-formed sequence that covers
 * it, then step forward or back.
 */
#include "platform/orvu_ui/utf8.hpp"

#include <algorithm>

namespace orvu_ui::utf8 {

namespace {
// Continuation bytes have the form 10xxxxxx.
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed sequence at pos, or 0 when ill-formed.
std::size_t sequence_length(std::string_view t, std::size_t pos, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(t[pos]);
    const std::size_t left = t.size() - pos;
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        // The lead byte fixes the length, its payload bits and the smallest value allowed at that
        // length. For example, C0 80 decodes to 0, which is below 0x80, so it is refused as
        // overlong.
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // Continuation bytes and F8..FF cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed.
    if (left < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(t[pos + i]);
        if (!is_cont(b))
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // ED A0 80 decodes to 0xD800, a surrogate, and F4 90 80 80 decodes to 0x110000; both are
    // refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}
} // namespace

char32_t decode(std::string_view text, std::size_t& pos) {
    // Past the end, decode returns 0 and leaves pos unchanged.
    if (pos >= text.size())
        return 0;
    char32_t c = 0;
    const std::size_t n = sequence_length(text, pos, c);
    if (n == 0) {
        // Skipping one byte rather than the whole bad run lets the next byte be tried as a fresh
        // start: E2 41 gives U+FFFD, then 'A'.
        ++pos;
        return 0xFFFD;
    }
    pos += n;
    return c;
}

void append(std::string& out, char32_t c) {
    // Values that no UTF-8 can carry are written as U+FFFD (EF BF BD) rather than as invalid
    // bytes.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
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

std::string encode(char32_t c) {
    std::string s;
    append(s, c);
    return s;
}

bool is_valid(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c;
        const std::size_t n = sequence_length(text, pos, c);
        if (n == 0)
            return false;
        pos += n;
    }
    return true;
}

std::string sanitize(std::string_view text) {
    // Valid text is copied unchanged, NULs included.
    if (is_valid(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t pos = 0;
    // Each ill-formed byte becomes its own three-byte U+FFFD.
    while (pos < text.size())
        append(out, decode(text, pos));
    return out;
}

std::size_t scalar_count(std::string_view text) {
    std::size_t n = 0;
    // The count grows once per decode, so each ill-formed byte counts as one scalar.
    for (std::size_t pos = 0; pos < text.size(); ++n)
        decode(text, pos);
    return n;
}

std::size_t byte_offset_of_scalar(std::string_view text, std::size_t index) {
    std::size_t pos = 0;
    // An index past the last scalar stops at text.size().
    for (std::size_t i = 0; i < index && pos < text.size(); ++i)
        decode(text, pos);
    return pos;
}

std::size_t scalar_index_of_byte(std::string_view text, std::size_t byte) {
    std::size_t n = 0;
    std::size_t pos = 0;
    // A byte inside a sequence counts that whole sequence. In "é" (C3 A9), byte 1 gives index 1,
    // because the decode from 0 passes it.
    byte = std::min(byte, text.size());
    while (pos < byte) {
        decode(text, pos);
        ++n;
    }
    return n;
}

// The start of the well-formed sequence that covers `pos`, looking at most three bytes back.
static std::size_t covering_start(std::string_view text, std::size_t pos) {
    // A sequence starting k bytes back covers pos only when it is longer than k. For "€" (E2 82
    // AC) at pos 2, k 1 fails, and k 2 finds a length of 3, so the start is 0.
    for (std::size_t k = 1; k <= 3 && k <= pos; ++k) {
        char32_t c;
        const std::size_t n = sequence_length(text, pos - k, c);
        if (n > k)
            return pos - k;
    }
    // No longer sequence covers pos, so pos is already a boundary or an ill-formed byte that
    // counts as its own scalar.
    return pos;
}

std::size_t floor_boundary(std::string_view text, std::size_t pos) {
    // Positions at or beyond the end snap to the end.
    if (pos >= text.size())
        return text.size();
    return covering_start(text, pos);
}

std::size_t next_boundary(std::string_view text, std::size_t pos) {
    pos = floor_boundary(text, pos);
    // Steps over exactly one scalar, or over one ill-formed byte.
    if (pos < text.size())
        decode(text, pos);
    return pos;
}

std::size_t prev_boundary(std::string_view text, std::size_t pos) {
    pos = floor_boundary(text, pos);
    if (pos == 0)
        return 0;
    // The longest length, 4 bytes, is tried first, down to 2; k is unsigned and the loop stops
    // once it drops below 2. A well-formed sequence of exactly k bytes ending at pos is the
    // previous scalar; in "a€", pos 4 gives 1. Otherwise the step is one byte back, matching
    // decode.
    for (std::size_t k = 4; k >= 2; --k) {
        if (k > pos)
            continue;
        char32_t c;
        if (sequence_length(text, pos - k, c) == k)
            return pos - k;
    }
    return pos - 1;
}

} // namespace orvu_ui::utf8
