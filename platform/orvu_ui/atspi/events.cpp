#include "platform/orvu_ui/atspi/events.hpp"

#include <algorithm>
#include <utility>

#include "platform/orvu_ui/atspi/objects.hpp"

namespace orvu_ui::atspi::events {

using namespace detail;

namespace {

// Characters of `s` as offsets into its bytes (with the end).
std::vector<std::size_t> char_starts(const std::string &s) {
    std::vector<std::size_t> out;
    for (const char *p = s.c_str(); *p; p = g_utf8_next_char(p))
        out.push_back(static_cast<std::size_t>(p - s.c_str()));
    out.push_back(s.size());
    return out;
}

// The selected characters between an anchor and a caret; (0, 0) when none.
std::pair<int, int> selected_range(int anchor, int caret) {
    if (anchor < 0 || caret < 0 || anchor == caret) return {0, 0};
    return {std::min(anchor, caret), std::max(anchor, caret)};
}

} // namespace

void text_changed(AtkObject *o, const std::string &old_text, int old_caret, int old_anchor) {
    const NodeData &d = *D(o);
    const std::string &now = d.text;
    if (now != old_text) {
        const auto a = char_starts(old_text), b = char_starts(now);
        const std::size_t na = a.size() - 1, nb = b.size() - 1;
        // The common start and end, in whole characters.
        std::size_t pre = 0;
        while (pre < na && pre < nb &&
               old_text.compare(a[pre], a[pre + 1] - a[pre], now, b[pre], b[pre + 1] - b[pre]) == 0)
            ++pre;
        std::size_t post = 0;
        while (post < na - pre && post < nb - pre &&
               old_text.compare(a[na - post - 1], a[na - post] - a[na - post - 1], now, b[nb - post - 1],
                                b[nb - post] - b[nb - post - 1]) == 0)
            ++post;
        const std::size_t removed = na - pre - post, inserted = nb - pre - post;
        if (removed > 0) {
            const std::string gone = old_text.substr(a[pre], a[na - post] - a[pre]);
            g_signal_emit_by_name(o, "text-remove", static_cast<gint>(pre), static_cast<gint>(removed), gone.c_str());
        }
        if (inserted > 0) {
            const std::string added = now.substr(b[pre], b[nb - post] - b[pre]);
            g_signal_emit_by_name(o, "text-insert", static_cast<gint>(pre), static_cast<gint>(inserted),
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
    for (const Candidate &c : candidates)
        if (!c.cell) owner = c.object;
    if (!owner)
        for (const Candidate &c : candidates)
            if (c.cell) {
                owner = c.object;
                break;
            }
    for (const Candidate &c : candidates)
        if (c.object != owner) std::erase(D(c.object)->states, ATK_STATE_FOCUSED);
    AtkObject *table = table_of(owner);
    if (table && !has(D(table)->states, ATK_STATE_FOCUSED)) D(table)->states.push_back(ATK_STATE_FOCUSED);
    if (owner == current_ && table == table_) return;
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
