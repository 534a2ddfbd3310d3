/*
 * Finds where characters, words, sentences and lines begin and end in a text decoded to code
 * points. is_boundary decides whether one position is a boundary of a unit; boundary_before and
 * boundary_after step from a position until they reach one, and at, before and after build spans
 * from those steps. Position 0 and the text's end are boundaries of every unit, which stops each
 * step. Words use the editor's word-character test; sentences and lines use the tests here.
 */
#include "platform/orvu_ui/atspi/text_units.hpp"

#include <algorithm>

#include "platform/orvu_ui/text_edit.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::atspi::text_units {

namespace {

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
           c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool ends_sentence(char32_t c) {
    return c == '.' || c == '!' || c == '?' || c == 0x2026 || c == 0x3002 || c == 0xFF01 || c == 0xFF1F;
}

// Closing punctuation that may follow a sentence's end and still belong to it.
bool closes(char32_t c) {
    return c == '"' || c == '\'' || c == ')' || c == ']' || c == '}' || c == 0x2019 || c == 0x201D ||
           c == 0x00BB;
}

// A sentence ends just before `p` (p > 0): its last character (past closing punctuation) ends a
// sentence and a space or the text's end follows. CJK full stops need no space after them.
bool sentence_end_at(std::u32string_view s, std::size_t p) {
    if (p == 0) return false;
    // Inside the text an ending needs a space after it, unless the character before p is a stop at
    // or above 0x3000. Example: in "3.5", p = 2 sees '5' after a '.' below 0x3000, so a decimal
    // point ends no sentence.
    if (p < s.size() && !is_space(s[p]) && !(s[p - 1] >= 0x3000 && ends_sentence(s[p - 1]))) return false;
    std::size_t q = p;
    // Example: in "no.\") Then", p = 5 steps back over ')' and '"' to the '.', so the closers stay
    // in the sentence.
    while (q > 0 && closes(s[q - 1]))
        --q;
    return q > 0 && ends_sentence(s[q - 1]);
}

// Whether `p` is a boundary of `unit` in `s`; 0 and the end always are.
bool is_boundary(std::u32string_view s, std::size_t p, Unit unit) {
    const std::size_t n = s.size();
    if (p == 0 || p >= n) return true;
    switch (unit) {
    case Unit::Char:
        return true;
    case Unit::WordStart:
        return text_edit::is_word_char(s[p]) && !text_edit::is_word_char(s[p - 1]);
    case Unit::WordEnd:
        return text_edit::is_word_char(s[p - 1]) && !text_edit::is_word_char(s[p]);
    // A sentence starts at a non-space whose run of spaces before it follows an ending. Example:
    // "Hi.  Yo" at p = 5 backs q to 3, where the '.' ends a sentence.
    case Unit::SentenceStart: {
        if (is_space(s[p])) return false;
        std::size_t q = p;
        while (q > 0 && is_space(s[q - 1]))
            --q;
        return sentence_end_at(s, q);
    }
    case Unit::SentenceEnd:
        return sentence_end_at(s, p);
    // With LineStart a line feed belongs to the line it ends; with LineEnd it begins the next.
    case Unit::LineStart:
        return s[p - 1] == '\n';
    case Unit::LineEnd:
        return s[p] == '\n';
    }
    return false;
}

// Moves at least one step, so p must be above 0; every caller passes a position past the start.
std::size_t boundary_before(std::u32string_view s, std::size_t p, Unit unit) {
    do
        --p;
    while (p > 0 && !is_boundary(s, p, unit));
    return p;
}

// Moves at least one step and stops at the text's end; callers pass a position before the end.
std::size_t boundary_after(std::u32string_view s, std::size_t p, Unit unit) {
    do
        ++p;
    while (p < s.size() && !is_boundary(s, p, unit));
    return p;
}

std::size_t clamp(std::u32string_view s, int offset) {
    return static_cast<std::size_t>(std::clamp<long long>(offset, 0, static_cast<long long>(s.size())));
}

// Narrows the positions to int for Span.
Span span(std::size_t a, std::size_t b) {
    return Span{static_cast<int>(a), static_cast<int>(b)};
}

} // namespace

// Reserving the byte count is enough, as a text has no more characters than bytes; the loop relies
// on utf8::decode moving pos past each character.
std::u32string decode(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();)
        out.push_back(utf8::decode(utf8, pos));
    return out;
}

Span at(std::u32string_view s, int offset, Unit unit) {
    const std::size_t n = s.size();
    std::size_t o = clamp(s, offset);
    if (o == n) {
        // At the end, a character query is an empty span, and so is any query on an empty text.
        if (unit == Unit::Char || n == 0) return span(n, n);
        // Other units back up to the last boundary before the end, so the final unit is returned.
        // Example: "ab\ncd", LineStart, offset 5 gives {3,5}.
        o = boundary_before(s, n, unit);
    }
    const std::size_t start = is_boundary(s, o, unit) ? o : boundary_before(s, o, unit);
    return span(start, boundary_after(s, start, unit));
}

// Example: "ab\ncd", LineStart, offset 4: the unit there is {3,5}, and stepping back from 3 finds
// no line start before 0, so the result is {0,3}, "ab\n".
Span before(std::u32string_view s, int offset, Unit unit) {
    const Span here = at(s, offset, unit);
    const auto start = static_cast<std::size_t>(here.start);
    if (start == 0) return span(0, 0);
    return span(boundary_before(s, start, unit), start);
}

// Example: the same text at offset 0: the unit there is {0,3}, and 3 is before the end, so the
// result is {3,5}.
Span after(std::u32string_view s, int offset, Unit unit) {
    const Span here = at(s, offset, unit);
    const auto end = static_cast<std::size_t>(here.end);
    if (end >= s.size()) return span(s.size(), s.size());
    return span(end, boundary_after(s, end, unit));
}

} // namespace orvu_ui::atspi::text_units
