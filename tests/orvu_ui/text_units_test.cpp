#include <gtest/gtest.h>

#include <string>

#include "platform/orvu_ui/atspi/text_units.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace {

using orvu_ui::atspi::text_units::Span;
using orvu_ui::atspi::text_units::Unit;
namespace tu = orvu_ui::atspi::text_units;

// The text of a span, for readable failures.
std::string cut(const std::string &utf8, Span s) {
    const std::u32string chars = tu::decode(utf8);
    std::string out;
    for (int i = s.start; i < s.end; ++i)
        orvu_ui::utf8::append(out, chars[static_cast<std::size_t>(i)]);
    return out;
}

struct Case {
    const char *text;
    int offset;
    Unit unit;
    const char *at, *before, *after; // the units' texts
    Span at_span;
};

// Offsets count characters: "é", "ö", "日" and the emoji are one each.
const Case kCases[] = {
    // Characters: at the start, the middle and the end (where there is none).
    {"abcd", 0, Unit::Char, "a", "", "b", {0, 1}},
    {"abcd", 3, Unit::Char, "d", "c", "", {3, 4}},
    {"abcd", 4, Unit::Char, "", "d", "", {4, 4}},
    {"héllo", 1, Unit::Char, "é", "h", "l", {1, 2}},
    {"a😀b", 1, Unit::Char, "😀", "a", "b", {1, 2}},
    {"", 0, Unit::Char, "", "", "", {0, 0}},
    {"abcd", -5, Unit::Char, "a", "", "b", {0, 1}},
    {"abcd", 99, Unit::Char, "", "d", "", {4, 4}},
    // Words from one start to the next: a word with the spaces after it.
    {"ab cd ef", 0, Unit::WordStart, "ab ", "", "cd ", {0, 3}},
    {"ab cd ef", 4, Unit::WordStart, "cd ", "ab ", "ef", {3, 6}},
    {"ab cd ef", 2, Unit::WordStart, "ab ", "", "cd ", {0, 3}},
    {"ab cd ef", 8, Unit::WordStart, "ef", "cd ", "", {6, 8}},
    {"  ab", 1, Unit::WordStart, "  ", "", "ab", {0, 2}},
    {"wörd 日本", 5, Unit::WordStart, "日本", "wörd ", "", {5, 7}},
    {"=SUM(A1:B2)", 6, Unit::WordStart, "A1:", "SUM(", "B2)", {5, 8}},
    // Words from one end to the next: a word with the spaces before it.
    {"ab cd ef", 0, Unit::WordEnd, "ab", "", " cd", {0, 2}},
    {"ab cd ef", 4, Unit::WordEnd, " cd", "ab", " ef", {2, 5}},
    {"ab cd ef", 8, Unit::WordEnd, " ef", " cd", "", {5, 8}},
    // Sentences end after a full stop, question or exclamation mark and a space.
    {"Hi there. Où es-tu? Ici", 0, Unit::SentenceStart, "Hi there. ", "", "Où es-tu? ", {0, 10}},
    {"Hi there. Où es-tu? Ici", 12, Unit::SentenceStart, "Où es-tu? ", "Hi there. ", "Ici", {10, 20}},
    {"Hi there. Où es-tu? Ici", 23, Unit::SentenceStart, "Ici", "Où es-tu? ", "", {20, 23}},
    {"Hi there. Où es-tu? Ici", 12, Unit::SentenceEnd, " Où es-tu?", "Hi there.", " Ici", {9, 19}},
    {"He said \"go.\" Then left", 15, Unit::SentenceStart, "Then left", "He said \"go.\" ", "", {14, 23}},
    {"3.5 units", 2, Unit::SentenceStart, "3.5 units", "", "", {0, 9}},
    {"日本。次", 3, Unit::SentenceStart, "次", "日本。", "", {3, 4}},
    // A one-line text is one line, wherever it is asked and whatever its length.
    {"abcd", 0, Unit::LineStart, "abcd", "", "", {0, 4}},
    {"abcd", 2, Unit::LineStart, "abcd", "", "", {0, 4}},
    {"abcd", 4, Unit::LineStart, "abcd", "", "", {0, 4}},
    {"abcd", 2, Unit::LineEnd, "abcd", "", "", {0, 4}},
    {"", 0, Unit::LineStart, "", "", "", {0, 0}},
    // A value with a line feed has two.
    {"one\ntwö", 1, Unit::LineStart, "one\n", "", "twö", {0, 4}},
    {"one\ntwö", 5, Unit::LineStart, "twö", "one\n", "", {4, 7}},
    {"one\ntwö", 5, Unit::LineEnd, "\ntwö", "one", "", {3, 7}},
};

TEST(TextUnits, AtBeforeAndAfterAnOffset) {
    for (const Case &c : kCases) {
        const std::u32string chars = tu::decode(c.text);
        const Span at = tu::at(chars, c.offset, c.unit);
        const Span before = tu::before(chars, c.offset, c.unit);
        const Span after = tu::after(chars, c.offset, c.unit);
        const std::string where = std::string("\"") + c.text + "\" at " + std::to_string(c.offset) +
                                  ", unit " + std::to_string(static_cast<int>(c.unit));
        EXPECT_EQ(cut(c.text, at), c.at) << where;
        EXPECT_EQ(at, c.at_span) << where << ": " << at.start << ", " << at.end;
        EXPECT_EQ(cut(c.text, before), c.before) << where;
        EXPECT_EQ(cut(c.text, after), c.after) << where;
        // The three meet: the unit before ends where this one begins and the next begins at its end.
        if (before.end != before.start) {
            EXPECT_EQ(before.end, at.start) << where;
        }
        if (after.end != after.start) {
            EXPECT_EQ(after.start, at.end) << where;
        }
    }
}

TEST(TextUnits, EveryOffsetLiesInTheUnitAtItAndUnitsTileTheText) {
    const std::string text = "Prix: 12,50 €. Total ≈ 3 × 4! Fin";
    const std::u32string chars = tu::decode(text);
    const int n = static_cast<int>(chars.size());
    for (Unit unit : {Unit::Char, Unit::WordStart, Unit::WordEnd, Unit::SentenceStart, Unit::SentenceEnd,
                      Unit::LineStart, Unit::LineEnd}) {
        for (int o = 0; o < n; ++o) {
            const Span s = tu::at(chars, o, unit);
            EXPECT_LE(s.start, o);
            EXPECT_GT(s.end, o);
        }
        // Walking forward with `after` from the first unit covers every character once.
        Span s = tu::at(chars, 0, unit);
        int covered = s.end - s.start;
        for (int guard = 0; s.end < n && guard <= n; ++guard) {
            const Span next = tu::after(chars, s.start, unit);
            EXPECT_EQ(next.start, s.end);
            covered += next.end - next.start;
            s = next;
        }
        EXPECT_EQ(covered, n) << static_cast<int>(unit);
    }
}

} // namespace
