// The text interface: a node's text read by characters, words, sentences and lines, its
// selection, and where its characters are on screen. Offsets count characters.

#include <algorithm>
#include <cmath>

#include "platform/orvu_ui/atspi/objects.hpp"
#include "platform/orvu_ui/atspi/text_units.hpp"

namespace orvu_ui::atspi::detail {

namespace {

using text_units::Unit;

// Each of the seven ATK boundaries maps to the unit of the same name; a value outside them falls
// through to Char, so an unknown boundary is read character by character.
Unit unit_of(AtkTextBoundary b) {
    switch (b) {
    case ATK_TEXT_BOUNDARY_CHAR:
        return Unit::Char;
    case ATK_TEXT_BOUNDARY_WORD_START:
        return Unit::WordStart;
    case ATK_TEXT_BOUNDARY_WORD_END:
        return Unit::WordEnd;
    case ATK_TEXT_BOUNDARY_SENTENCE_START:
        return Unit::SentenceStart;
    case ATK_TEXT_BOUNDARY_SENTENCE_END:
        return Unit::SentenceEnd;
    case ATK_TEXT_BOUNDARY_LINE_START:
        return Unit::LineStart;
    case ATK_TEXT_BOUNDARY_LINE_END:
        return Unit::LineEnd;
    }
    return Unit::Char;
}

// A word or a sentence runs to the start of the next; a text's paragraphs are its lines.
Unit unit_of(AtkTextGranularity g) {
    switch (g) {
    case ATK_TEXT_GRANULARITY_CHAR:
        return Unit::Char;
    case ATK_TEXT_GRANULARITY_WORD:
        return Unit::WordStart;
    case ATK_TEXT_GRANULARITY_SENTENCE:
        return Unit::SentenceStart;
    case ATK_TEXT_GRANULARITY_LINE:
    case ATK_TEXT_GRANULARITY_PARAGRAPH:
        return Unit::LineStart;
    }
    // A granularity outside the listed ones is read by characters.
    return Unit::Char;
}

// The span's offsets count characters, which is what g_utf8_substring takes, so the reported start
// and end and the returned copy always agree; either out-pointer may be null, and the caller frees
// the copy.
gchar *substring(const std::string &s, text_units::Span span, gint *start, gint *end) {
    if (start) *start = span.start;
    if (end) *end = span.end;
    return g_utf8_substring(s.c_str(), span.start, span.end);
}

using Finder = text_units::Span (*)(std::u32string_view, int, Unit);

// Decodes the whole text on every call and lets the finder pick the span. Example: text "ab\ncd",
// offset 4, boundary LINE_START with at gives span {3,5} and "cd".
gchar *text_around(AtkText *t, gint offset, Unit unit, Finder find, gint *start, gint *end) {
    const std::string &s = D(t)->text;
    return substring(s, find(text_units::decode(s), offset, unit), start, end);
}

// A negative end, or one past the text, means the text's end; start is then clamped into [0, end],
// so a start past the end gives an empty string. Example: 5 characters, start 3, end -1 gives
// characters 3 to 5.
gchar *text_get(AtkText *t, gint start, gint end) {
    const std::string &s = D(t)->text;
    const glong n = char_count(s);
    const glong e = end < 0 || end > n ? n : end;
    const glong b = std::clamp<glong>(start, 0, e);
    return g_utf8_substring(s.c_str(), b, e);
}

gint text_count(AtkText *t) {
    return static_cast<gint>(char_count(D(t)->text));
}

// An offset outside the text gives 0; otherwise the offset is walked to its byte position, a scan
// from the text's start.
gunichar text_char_at(AtkText *t, gint offset) {
    const std::string &s = D(t)->text;
    if (offset < 0 || offset >= char_count(s)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// The caret the tree last copied from the node, or -1 when the node reported none.
gint text_caret(AtkText *t) {
    return D(t)->caret;
}

// The three boundary readers differ only in the finder, so before and after always touch the span
// at returns for the same offset.
gchar *text_at(AtkText *t, gint offset, AtkTextBoundary b, gint *start, gint *end) {
    return text_around(t, offset, unit_of(b), text_units::at, start, end);
}
gchar *text_before(AtkText *t, gint offset, AtkTextBoundary b, gint *start, gint *end) {
    return text_around(t, offset, unit_of(b), text_units::before, start, end);
}
gchar *text_after(AtkText *t, gint offset, AtkTextBoundary b, gint *start, gint *end) {
    return text_around(t, offset, unit_of(b), text_units::after, start, end);
}
// Granularities map to start boundaries, so a word or sentence includes what follows it up to the
// next one.
gchar *text_string_at(AtkText *t, gint offset, AtkTextGranularity g, gint *start, gint *end) {
    return text_around(t, offset, unit_of(g), text_units::at, start, end);
}

// ---- the selection: one range between the anchor and the caret, when they differ ----

bool selection(const NodeData &d, gint *start, gint *end) {
    // A negative anchor or caret means the node has none; equal ones are a bare caret. The
    // out-pointers are written only when this returns true.
    if (d.anchor < 0 || d.caret < 0 || d.anchor == d.caret) return false;
    *start = std::min(d.anchor, d.caret);
    *end = std::max(d.anchor, d.caret);
    return true;
}

// Never more than one selection, since the anchor and caret bound just one range.
gint text_n_selections(AtkText *t) {
    gint a = 0, b = 0;
    return selection(*D(t), &a, &b) ? 1 : 0;
}

// Only index 0 can exist; any other index, or no range, zeroes both offsets and returns null.
gchar *text_selection(AtkText *t, gint i, gint *start, gint *end) {
    gint a = 0, b = 0;
    if (i != 0 || !selection(*D(t), &a, &b)) {
        *start = *end = 0;
        return nullptr;
    }
    return substring(D(t)->text, {a, b}, start, end);
}

// A caret or selection asked for is carried out by the frame loop, like an activation: only a
// text being edited (focused, with an identity to find it by) takes one.
gboolean ask(AtkText *t, int anchor, int caret) {
    // Only queues the request: the object's caret and anchor stay as they are until a later
    // refresh copies what the widget did, so TRUE means accepted, not applied.
    NodeData &d = *D(t);
    if (d.defunct || !d.shared || d.identity.empty() || !has(d.states, ATK_STATE_EDITABLE) ||
        !has(d.states, ATK_STATE_FOCUSED))
        return FALSE;
    // Both ends are clamped to the text: with 4 characters, anchor -2 and caret 9 queue anchor 0
    // and caret 4.
    const int n = static_cast<int>(char_count(d.text));
    d.shared->selections.push_back({d.identity, std::clamp(anchor, 0, n), std::clamp(caret, 0, n)});
    return TRUE;
}

// A caret move is a selection whose anchor is the caret itself.
gboolean text_set_caret(AtkText *t, gint offset) {
    return ask(t, offset, offset);
}

// Only index 0 can be set.
gboolean text_set_selection(AtkText *t, gint i, gint start, gint end) {
    return i == 0 && ask(t, start, end);
}

// One range at most: another is refused while one is there.
gboolean text_add_selection(AtkText *t, gint start, gint end) {
    return text_n_selections(t) == 0 && ask(t, start, end);
}

gboolean text_remove_selection(AtkText *t, gint i) {
    // Removing the range collapses it onto the current caret; refused unless exactly one range is
    // there.
    return i == 0 && text_n_selections(t) == 1 && ask(t, D(t)->caret, D(t)->caret);
}

// ---- where the characters are ----

// Character i's rectangle in window coordinates (i at the end: an empty one after the last).
// Without a layout of this text the characters share the node's rectangle evenly.
Rect char_rect(const NodeData &d, glong n, glong i) {
    // Offsets outside the text give the first character's rectangle or the empty one after the
    // last.
    i = std::clamp<glong>(i, 0, n);
    // The layout is used only when it has a stop for every character plus the end; a layout of
    // another length falls back to the even split.
    if (d.layout && d.layout->stops.size() == static_cast<std::size_t>(n) + 1) {
        const auto &x = d.layout->stops;
        // At i == n both stops are the end stop, giving a zero-width rectangle; min and max order
        // the edges when stops run right to left.
        const double a = x[static_cast<std::size_t>(i)], b = x[static_cast<std::size_t>(std::min(i + 1, n))];
        return Rect{std::min(a, b), d.layout->top, std::max(a, b), d.layout->bottom};
    }
    // Example: a node 100 wide with 4 characters gives w = 25, character 2 spans x0+50 to x0+75,
    // and i = 4 is empty at x0+100; with no characters w is 0.
    const double w = n > 0 ? d.rect.width() / static_cast<double>(n) : 0.0;
    const double x0 = d.rect.x0 + w * static_cast<double>(i);
    return Rect{x0, d.rect.y0, i < n ? x0 + w : x0, d.rect.y1};
}

// Shifts the position by the origin and rounds each value to the nearest integer; width and height
// are not shifted. Null out-pointers are skipped.
void put(const Rect &r, std::pair<double, double> origin, gint *x, gint *y, gint *w, gint *h) {
    if (x) *x = static_cast<gint>(std::lround(r.x0 + origin.first));
    if (y) *y = static_cast<gint>(std::lround(r.y0 + origin.second));
    if (w) *w = static_cast<gint>(std::lround(r.width()));
    if (h) *h = static_cast<gint>(std::lround(r.height()));
}

void text_char_extents(AtkText *t, gint offset, gint *x, gint *y, gint *w, gint *h, AtkCoordType coords) {
    const NodeData &d = *D(t);
    put(char_rect(d, char_count(d.text), offset), origin_for(ATK_OBJECT(t), coords), x, y, w, h);
}

// A negative end means the text's end, and end is clamped to [start, length]. The union starts
// from the rectangle at start, so an empty range gives that one character's rectangle.
void text_range_extents(AtkText *t, gint start, gint end, AtkCoordType coords, AtkTextRectangle *out) {
    const NodeData &d = *D(t);
    const glong n = char_count(d.text);
    const glong a = std::clamp<glong>(start, 0, n);
    const glong b = std::clamp<glong>(end < 0 ? n : end, a, n);
    Rect all = char_rect(d, n, a);
    // Example: start 1, end 3 joins characters 1 and 2 only; end is exclusive.
    for (glong i = a + 1; i < b; ++i) {
        const Rect r = char_rect(d, n, i);
        all = Rect{std::min(all.x0, r.x0), std::min(all.y0, r.y0), std::max(all.x1, r.x1),
                   std::max(all.y1, r.y1)};
    }
    put(all, origin_for(ATK_OBJECT(t), coords), &out->x, &out->y, &out->width, &out->height);
}

gint text_offset_at_point(AtkText *t, gint x, gint y, AtkCoordType coords) {
    const NodeData &d = *D(t);
    const auto [ox, oy] = origin_for(ATK_OBJECT(t), coords);
    // The point is taken back to window coordinates, where char_rect works.
    const double px = x - ox, py = y - oy;
    const glong n = char_count(d.text);
    // Rectangles are half-open, so a point on an edge shared by two characters belongs to the
    // right one; an empty text, or a point outside every rectangle, gives -1.
    for (glong i = 0; i < n; ++i) {
        const Rect r = char_rect(d, n, i);
        if (px >= r.x0 && px < r.x1 && py >= r.y0 && py < r.y1) return static_cast<gint>(i);
    }
    return -1;
}

} // namespace

// Installs the functions above into ATK's text interface; each reads the node data reached through
// D.
void text_iface_init(AtkTextIface *i) {
    i->get_text = text_get;
    i->get_character_count = text_count;
    i->get_character_at_offset = text_char_at;
    i->get_caret_offset = text_caret;
    i->get_text_at_offset = text_at;
    i->get_text_before_offset = text_before;
    i->get_text_after_offset = text_after;
    i->get_string_at_offset = text_string_at;
    i->get_n_selections = text_n_selections;
    i->get_selection = text_selection;
    i->set_caret_offset = text_set_caret;
    i->set_selection = text_set_selection;
    i->add_selection = text_add_selection;
    i->remove_selection = text_remove_selection;
    i->get_character_extents = text_char_extents;
    i->get_range_extents = text_range_extents;
    i->get_offset_at_point = text_offset_at_point;
}

} // namespace orvu_ui::atspi::detail
