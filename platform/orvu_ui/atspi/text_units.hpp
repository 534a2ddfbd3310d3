#pragma once
// The units a screen reader reads a text by (characters, words, sentences, lines) and where each
// one around an offset begins and ends. Offsets count characters (Unicode scalars), never bytes.
// Free of ATK, so the rules are tested on their own.

#include <string>
#include <string_view>

namespace orvu_ui::atspi::text_units {

// Words begin (WordStart) or end (WordEnd) at their edges, as the editors' word motions see them;
// a sentence ends after '.', '!' or '?' (and closing quotes or brackets) followed by a space or the
// end; a line ends at a line feed, so a one-line text is one line.
enum class Unit { Char, WordStart, WordEnd, SentenceStart, SentenceEnd, LineStart, LineEnd };

struct Span {
    int start = 0;
    int end = 0;
    friend bool operator==(const Span &, const Span &) = default;
};

// The text's characters.
std::u32string decode(std::string_view utf8);

// The unit at the offset: from the boundary at or before it to the next one. A unit runs from one
// of its boundaries to the next (a word with the spaces after it, for WordStart). At the end of the
// text, the last unit (an empty span for characters). Offsets outside the text are clamped to it.
Span at(std::u32string_view chars, int offset, Unit unit);
// The unit that ends where the unit at the offset begins, and the one that begins where it ends;
// an empty span at the start or the end of the text when there is none.
Span before(std::u32string_view chars, int offset, Unit unit);
Span after(std::u32string_view chars, int offset, Unit unit);

} // namespace orvu_ui::atspi::text_units
