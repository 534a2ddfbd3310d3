/*
 * Edits single-line fields in three layers. `EditCore` turns motions and deletions into
 * byte-offset caret moves and `Edit` splices, without touching the text. `apply_edit` or
 * `EditHistory::apply` then performs the splice. `EditHistory` keeps reversible splices for undo
 * and redo: each step holds only the bytes missing from the current text plus the length now
 * present, and undo or redo swaps them in place. Character and word steps move by grapheme cluster
 * boundaries. The text's length is compared with `length_` before the history is used, and a
 * mismatch clears it.
 */
#include "platform/orvu_ui/text_edit.hpp"

#include <algorithm>

#include "platform/orvu_ui/grapheme.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::text_edit {

bool is_word_char(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // Every non-ASCII scalar is a word character except no-break space, ideographic space and the
    // General Punctuation block U+2000 to U+206F.
    return c != 0x00A0 && c != 0x3000 && !(c >= 0x2000 && c <= 0x206F);
}

namespace {

char32_t scalar_at(std::string_view text, std::size_t pos) {
    std::size_t p = pos;
    return utf8::decode(text, p);
}

// Words are runs of user-perceived characters, each judged by its first scalar, so that a word
// step never stops inside one ("👩‍💻" holds a joiner that is no word character).
std::size_t word_left(std::string_view text, std::size_t pos) {
    // Two phases: skip non-word clusters to the left, then word clusters. Example: "foo  bar" with
    // the caret at the end stops before "bar"; "foo " with the caret at the end stops at 0.
    pos = utf8::floor_boundary(text, pos);
    while (pos > 0) {
        const std::size_t prev = grapheme::prev_boundary(text, pos);
        if (is_word_char(scalar_at(text, prev))) break;
        pos = prev;
    }
    while (pos > 0) {
        const std::size_t prev = grapheme::prev_boundary(text, pos);
        if (!is_word_char(scalar_at(text, prev))) break;
        pos = prev;
    }
    return pos;
}

std::size_t word_right(std::string_view text, std::size_t pos) {
    pos = utf8::floor_boundary(text, pos);
    // Mirrors `word_left`: from before "  foo bar" it skips the spaces and then "foo", stopping
    // after it.
    while (pos < text.size() && !is_word_char(scalar_at(text, pos)))
        pos = grapheme::next_boundary(text, pos);
    while (pos < text.size() && is_word_char(scalar_at(text, pos)))
        pos = grapheme::next_boundary(text, pos);
    return pos;
}

} // namespace

std::pair<std::size_t, std::size_t> EditCore::range() const {
    return {std::min(anchor, caret), std::max(anchor, caret)};
}

Edit EditCore::insert(std::string_view s) {
    const auto [lo, hi] = range();
    Edit e{std::string(s), lo, hi - lo};
    // The caret is placed as if the edit had already been applied; the core runs ahead of the text
    // until the caller applies it.
    anchor = caret = lo + s.size();
    state = 0;
    return e;
}

Edit EditCore::delete_backward(std::string_view text, std::uint8_t unit) {
    clamp_to(text);
    // Clamping first keeps the offsets valid if the text has shrunk since the core last saw it.
    state = 0;
    const auto [lo, hi] = range();
    if (lo != hi) {
        anchor = caret = lo;
        return Edit{"", lo, hi - lo};
    }
    if (caret == 0) return {};
    const std::size_t start = unit == 1 ? word_left(text, caret) : grapheme::prev_boundary(text, caret);
    const Edit e{"", start, caret - start};
    // The caret moves before the text changes; `start` is valid in both texts, since the bytes
    // before it stay.
    anchor = caret = start;
    return e;
}

Edit EditCore::delete_forward(std::string_view text, std::uint8_t unit) {
    clamp_to(text);
    state = 0;
    const auto [lo, hi] = range();
    if (lo != hi) {
        anchor = caret = lo;
        return Edit{"", lo, hi - lo};
    }
    if (caret >= text.size()) return {};
    const std::size_t end = unit == 1 ? word_right(text, caret) : grapheme::next_boundary(text, caret);
    // The caret stays put, because the removed bytes lie after it.
    return Edit{"", caret, end - caret};
}

void EditCore::motion(std::string_view text, std::uint8_t code, bool extend) {
    clamp_to(text);
    const auto [lo, hi] = range();
    std::size_t to = caret;
    switch (code) {
    case kLeft:
        to = (!extend && lo != hi) ? lo : grapheme::prev_boundary(text, caret);
        break;
    case kRight:
        to = (!extend && lo != hi) ? hi : grapheme::next_boundary(text, caret);
        break;
    case kWordLeft:
        to = word_left(text, caret);
        break;
    case kWordRight:
        to = word_right(text, caret);
        break;
    case kStart:
        to = 0;
        break;
    case kEnd:
        to = text.size();
        break;
    default:
        return; // unknown motions leave the core alone
    }
    caret = to;
    if (!extend) anchor = to;
    // Storing code + 1 keeps 0 for "no motion"; `kWordLeft` stores 3.
    state = static_cast<std::uint8_t>(code + 1);
}

void EditCore::select_all(std::string_view text) {
    anchor = 0;
    caret = text.size();
    state = 0;
}

void EditCore::clamp_to(std::string_view text) {
    // `min` comes first, so `floor_boundary` always gets an offset inside the text.
    anchor = utf8::floor_boundary(text, std::min(anchor, text.size()));
    caret = utf8::floor_boundary(text, std::min(caret, text.size()));
}

void apply_edit(std::string &text, EditCore &core, const Edit &edit) {
    if (edit.is_empty()) return;
    const std::size_t start = std::min(edit.start, text.size());
    // An edit starting past the end is moved to the end, and `removed` is trimmed to what exists.
    const std::size_t removed = std::min(edit.removed, text.size() - start);
    text.replace(start, removed, edit.inserted);
    core.clamp_to(text);
}

void EditHistory::apply(ChangeKind kind, const Edit &edit, Selection before, std::string &text,
                        EditCore &core) {
    if (edit.is_empty()) return;
    // A length that differs from `length_` means the text changed outside the history, so its
    // steps no longer line up.
    if ((!undo_.empty() || !redo_.empty()) && text.size() != length_) clear();
    const std::size_t start = std::min(edit.start, text.size());
    const std::size_t removed = std::min(edit.removed, text.size() - start);
    // A splice that rewrites identical bytes is not recorded and leaves `open_` as it is, so it
    // does not end a typing run.
    if (text.compare(start, removed, edit.inserted) == 0) {
        core.clamp_to(text);
        return;
    }
    std::string gone = text.substr(start, removed);
    text.replace(start, removed, edit.inserted);
    core.clamp_to(text);
    // `length_` is set even for the first step, which gives later calls their baseline.
    length_ = text.size();
    const Selection after = selection_of(core);
    // `join` changes the newest step, so it must stay last in the chain and run only when every
    // other condition holds.
    const bool joins = kind != ChangeKind::Other && open_ && open_kind_ == kind && !undo_.empty() &&
                       undo_.back().after == before && join(start, gone, edit.inserted.size());
    if (joins) {
        undo_.back().after = after;
    } else {
        undo_.push_back(Step{start, std::move(gone), edit.inserted.size(), before, after});
        bytes_ += cost(undo_.back());
    }
    // A new change makes the redo steps unreachable; their cost leaves `bytes_` with them.
    for (const Step &r : redo_)
        bytes_ -= cost(r);
    redo_.clear();
    // `undo_.size() > 1` keeps the newest step, however large it is.
    while (undo_.size() > kLimit || (bytes_ > byte_limit_ && undo_.size() > 1))
        forget_oldest();
    open_ = true;
    open_kind_ = kind;
}

bool EditHistory::join(std::size_t start, const std::string &removed, std::size_t inserted) {
    Step &s = undo_.back();
    const std::size_t put_end = s.start + s.present;
    // Only a change that overlaps or borders what the step put in makes one splice with it.
    if (start > put_end || start + removed.size() < s.start) return false;
    const std::size_t lo = std::min(s.start, start);
    const std::size_t hi = std::max(put_end, start + removed.size());
    // What the change removed on either side of the step's own bytes was in the text before the
    // step too.
    bytes_ -= s.gone.size();
    // Removed bytes past `put_end` were in the text before the step, so they extend `gone` at its
    // end; bytes before `s.start` go at its front. Example: a Backspace step at 9 holding "x",
    // then a Backspace at 8 removing "y", gives `gone` "yx".
    if (start + removed.size() > put_end) s.gone.append(removed, put_end - start);
    if (start < s.start) s.gone.insert(0, removed, 0, s.start - start);
    bytes_ += s.gone.size();
    // Covered span minus removed plus inserted. Example: step at 10 with `present` 2, typing one
    // byte at 12 gives 2 − 0 + 1 = 3.
    s.present = hi - lo - removed.size() + inserted;
    s.start = lo;
    return true;
}

void EditHistory::forget_oldest() {
    bytes_ -= cost(undo_.front());
    undo_.erase(undo_.begin());
}

bool EditHistory::step(std::vector<Step> &from, std::vector<Step> &to, bool forward, std::string &text,
                       EditCore &core) {
    if (from.empty()) return false;
    Step &s = from.back();
    // A step that no longer fits inside the text cannot be swapped back, so the whole history is
    // dropped.
    if (text.size() != length_ || s.start > text.size() || s.present > text.size() - s.start) {
        clear();
        return false;
    }
    std::string out = text.substr(s.start, s.present);
    text.replace(s.start, s.present, s.gone);
    // After the swap, `gone` holds what was just taken out of the text, and `bytes_` follows that.
    bytes_ = bytes_ - s.gone.size() + out.size();
    s.present = s.gone.size();
    s.gone = std::move(out);
    // Going back the other way puts back the selection as it is now.
    const Selection current = selection_of(core);
    const Selection target = forward ? s.after : s.before;
    (forward ? s.before : s.after) = current;
    core.anchor = target.anchor;
    core.caret = target.caret;
    core.state = 0;
    core.clamp_to(text);
    to.push_back(std::move(s));
    from.pop_back();
    length_ = text.size();
    // Closing the step keeps typing after an undo or redo from joining a swapped step.
    open_ = false;
    return true;
}

bool EditHistory::undo(std::string &text, EditCore &core) {
    return step(undo_, redo_, false, text, core);
}

bool EditHistory::redo(std::string &text, EditCore &core) {
    return step(redo_, undo_, true, text, core);
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    bytes_ = 0;
    open_ = false;
}

HistoryKey history_key(const event::Event &e, event::Modifiers mods) {
    const auto *key = std::get_if<event::Key>(&e);
    // Alt combinations are never history keys.
    if (!key || !key->pressed || !mods.command() || mods.alt) return HistoryKey::None;
    const std::string *ch = key->character_text();
    if (!ch) return HistoryKey::None;
    // Uppercase is accepted too, since Shift may deliver "Z" as the character.
    if (*ch == "z" || *ch == "Z") return mods.shift ? HistoryKey::Redo : HistoryKey::Undo;
    // Shift+Y is not redo.
    if ((*ch == "y" || *ch == "Y") && !mods.shift) return HistoryKey::Redo;
    return HistoryKey::None;
}

} // namespace orvu_ui::text_edit
