/*
 * Turns changes of an accessible object's text, caret, selection and focus into ATK signals.
 * `text_changed` compares the old text with the node's current text and emits removal, insertion,
 * caret-move and selection signals in that order. `Focus` holds owned references to the focused
 * object, its table and the table last focused. It updates them from each refresh's candidates and
 * announces only when the owner or its table changed.
 */
#include "platform/orvu_ui/atspi/events.hpp"

#include <algorithm>
#include <utility>

#include "platform/orvu_ui/atspi/objects.hpp"

namespace orvu_ui::atspi::events {

using namespace detail;

namespace {

// True when byte i is a UTF-8 continuation byte, so a boundary there would split a character.
bool continues_character(const std::string &s, std::size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

glong characters(const std::string &s, std::size_t from, std::size_t to) {
    return g_utf8_strlen(s.data() + from, static_cast<gssize>(to - from));
}

// The selected characters between an anchor and a caret; (0, 0) when none.
std::pair<int, int> selected_range(int anchor, int caret) {
    // Every empty selection maps to (0, 0), so moving a caret with nothing selected never counts
    // as a selection change; anchor 5 with caret 2 gives (2, 5).
    if (anchor < 0 || caret < 0 || anchor == caret) return {0, 0};
    return {std::min(anchor, caret), std::max(anchor, caret)};
}

} // namespace

// The change is found by comparing bytes from both ends (equal characters are equal bytes) and
// counted in characters only where needed: a long text costs no copy and no table of offsets.
void text_changed(AtkObject *o, const std::string &old_text, int old_caret, int old_anchor) {
    const NodeData &d = *D(o);
    const std::string &now = d.text;
    if (now != old_text) {
        const std::size_t shorter = std::min(old_text.size(), now.size());
        std::size_t pre = 0;
        while (pre < shorter && old_text[pre] == now[pre])
            ++pre;
        // Backs off to a character boundary: old "é" and new "è" share their lead byte, so pre
        // first stops at 1, then steps back to 0 and the whole character is replaced.
        while (pre > 0 && (continues_character(old_text, pre) || continues_character(now, pre)))
            --pre;
        std::size_t post = 0;
        // Bounded by what the prefix left, so prefix and suffix never overlap: "aa" to "aaa" gives
        // pre 2, post 0 and one "a" inserted at 2; "abc" to "axc" gives pre 1, post 1, "b" removed
        // and "x" inserted at character 1.
        while (post < shorter - pre && old_text[old_text.size() - post - 1] == now[now.size() - post - 1])
            ++post;
        // The suffix's bytes are the same in both texts, so checking the old text alone keeps the
        // suffix starting on a character.
        while (post > 0 && continues_character(old_text, old_text.size() - post))
            --post;
        const std::size_t old_end = old_text.size() - post, now_end = now.size() - post;
        // Both signals take the position in characters, counted only across the unchanged prefix.
        const auto at = static_cast<gint>(characters(old_text, 0, pre));
        if (old_end > pre) {
            const std::string gone = old_text.substr(pre, old_end - pre);
            g_signal_emit_by_name(o, "text-remove", at, static_cast<gint>(characters(old_text, pre, old_end)),
                                  gone.c_str());
        }
        if (now_end > pre) {
            const std::string added = now.substr(pre, now_end - pre);
            g_signal_emit_by_name(o, "text-insert", at, static_cast<gint>(characters(now, pre, now_end)),
                                  added.c_str());
        }
    }
    if (d.caret >= 0 && d.caret != old_caret) g_signal_emit_by_name(o, "text-caret-moved", d.caret);
    if (selected_range(d.anchor, d.caret) != selected_range(old_anchor, old_caret))
        g_signal_emit_by_name(o, "text-selection-changed");
}

namespace {

AtkObject *table_of(AtkObject *cell) {
    return cell && has(D(cell)->states, ATK_STATE_TRANSIENT) ? D(cell)->table : nullptr;
}

// A defunct object gets no state signal, but its reference is still released.
void lose_focus(AtkObject *o) {
    if (!o) return;
    if (!D(o)->defunct) {
        std::erase(D(o)->states, ATK_STATE_FOCUSED);
        atk_object_notify_state_change(o, ATK_STATE_FOCUSED, FALSE);
    }
    g_object_unref(o);
}

} // namespace

void Focus::update(const FocusCandidates &candidates) {
    AtkObject *owner = nullptr;
    // The last focused text field or control wins; only when there is none does the first focused
    // cell take the focus.
    for (const Candidate &c : candidates)
        if (!c.cell) owner = c.object;
    if (!owner)
        for (const Candidate &c : candidates)
            if (c.cell) {
                owner = c.object;
                break;
            }
    // The other candidates lose the focused state in their data without a signal; only the old
    // owner's loss is announced, through lose_focus.
    for (const Candidate &c : candidates)
        if (c.object != owner) std::erase(D(c.object)->states, ATK_STATE_FOCUSED);
    AtkObject *table = table_of(owner);
    if (table && !has(D(table)->states, ATK_STATE_FOCUSED)) D(table)->states.push_back(ATK_STATE_FOCUSED);
    // With owner and table unchanged nothing is announced, so a refresh that keeps the focus stays
    // quiet.
    if (owner == current_ && table == table_) return;
    // New references are taken before the old ones are dropped, so an object that keeps the focus
    // cannot lose its last reference in between.
    AtkObject *old = std::exchange(current_, owner ? ATK_OBJECT(g_object_ref(owner)) : nullptr);
    AtkObject *old_table = std::exchange(table_, table ? ATK_OBJECT(g_object_ref(table)) : nullptr);
    if (old == owner)
        g_object_unref(old);
    else
        lose_focus(old);
    if (table != old_table)
        lose_focus(old_table);
    else if (old_table)
        g_object_unref(old_table);
    // Comparing with home_ rather than the previous table means leaving a table for a text field
    // and coming back announces only the cell.
    const bool entered = table && table != home_;
    if (entered) {
        if (home_) g_object_unref(home_);
        home_ = ATK_OBJECT(g_object_ref(table));
    }
    announce(entered);
}

void Focus::announce_again() {
    announce(true);
}

void Focus::announce(bool with_table) {
    // Nothing is announced for a defunct focus; a defunct table is skipped but its cell still is.
    if (!current_ || D(current_)->defunct) return;
    if (table_ && !D(table_)->defunct) {
        if (with_table) atk_object_notify_state_change(table_, ATK_STATE_FOCUSED, TRUE);
        g_signal_emit_by_name(table_, "active-descendant-changed", current_);
    }
    atk_object_notify_state_change(current_, ATK_STATE_FOCUSED, TRUE);
}

void Focus::clear() {
    if (current_) g_object_unref(current_);
    if (table_) g_object_unref(table_);
    if (home_) g_object_unref(home_);
    current_ = table_ = home_ = nullptr;
}

} // namespace orvu_ui::atspi::events
