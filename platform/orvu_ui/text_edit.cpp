#include "platform/orvu_ui/text_edit.hpp"

#include <algorithm>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::text_edit {

bool is_word_char(char32_t c) {
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return c != 0x00A0 && c != 0x3000 && !(c >= 0x2000 && c <= 0x206F);
}

namespace {

char32_t scalar_at(std::string_view text, std::size_t pos) {
    std::size_t p = pos;
    return utf8::decode(text, p);
}

std::size_t word_left(std::string_view text, std::size_t pos) {
    pos = utf8::floor_boundary(text, pos);
    while (pos > 0) {
        const std::size_t prev = utf8::prev_boundary(text, pos);
        if (is_word_char(scalar_at(text, prev)))
            break;
        pos = prev;
    }
    while (pos > 0) {
        const std::size_t prev = utf8::prev_boundary(text, pos);
        if (!is_word_char(scalar_at(text, prev)))
            break;
        pos = prev;
    }
    return pos;
}

std::size_t word_right(std::string_view text, std::size_t pos) {
    pos = utf8::floor_boundary(text, pos);
    while (pos < text.size() && !is_word_char(scalar_at(text, pos)))
        pos = utf8::next_boundary(text, pos);
    while (pos < text.size() && is_word_char(scalar_at(text, pos)))
        pos = utf8::next_boundary(text, pos);
    return pos;
}

} // namespace

std::pair<std::size_t, std::size_t> EditCore::range() const { return {std::min(anchor, caret), std::max(anchor, caret)}; }

Edit EditCore::insert(std::string_view s) {
    const auto [lo, hi] = range();
    Edit e{std::string(s), lo, hi - lo};
    anchor = caret = lo + s.size();
    state = 0;
    return e;
}

Edit EditCore::delete_backward(std::string_view text, std::uint8_t unit) {
    clamp_to(text);
    state = 0;
    const auto [lo, hi] = range();
    if (lo != hi) {
        anchor = caret = lo;
        return Edit{"", lo, hi - lo};
    }
    if (caret == 0)
        return {};
    const std::size_t start = unit == 1 ? word_left(text, caret) : utf8::prev_boundary(text, caret);
    const Edit e{"", start, caret - start};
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
    if (caret >= text.size())
        return {};
    const std::size_t end = unit == 1 ? word_right(text, caret) : utf8::next_boundary(text, caret);
    return Edit{"", caret, end - caret};
}

void EditCore::motion(std::string_view text, std::uint8_t code, bool extend) {
    clamp_to(text);
    const auto [lo, hi] = range();
    std::size_t to = caret;
    switch (code) {
    case kLeft:
        to = (!extend && lo != hi) ? lo : utf8::prev_boundary(text, caret);
        break;
    case kRight:
        to = (!extend && lo != hi) ? hi : utf8::next_boundary(text, caret);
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
    if (!extend)
        anchor = to;
    state = static_cast<std::uint8_t>(code + 1);
}

void EditCore::select_all(std::string_view text) {
    anchor = 0;
    caret = text.size();
    state = 0;
}

void EditCore::clamp_to(std::string_view text) {
    anchor = utf8::floor_boundary(text, std::min(anchor, text.size()));
    caret = utf8::floor_boundary(text, std::min(caret, text.size()));
}

void apply_edit(std::string& text, EditCore& core, const Edit& edit) {
    if (edit.is_empty())
        return;
    const std::size_t start = std::min(edit.start, text.size());
    const std::size_t removed = std::min(edit.removed, text.size() - start);
    text.replace(start, removed, edit.inserted);
    core.clamp_to(text);
}

TextState text_state(const std::string& text, const EditCore& core) { return TextState{text, core.anchor, core.caret}; }

void EditHistory::record(ChangeKind kind, TextState before, const std::string& text, const EditCore& core) {
    if (before.text == text)
        return;
    const bool joins = kind != ChangeKind::Other && open_after_ && open_kind_ == kind && *open_after_ == before;
    if (!joins) {
        undo_.push_back(std::move(before));
        if (undo_.size() > kLimit)
            undo_.erase(undo_.begin());
    }
    redo_.clear();
    open_kind_ = kind;
    open_after_ = text_state(text, core);
}

void EditHistory::restore(const TextState& s, std::string& text, EditCore& core) {
    text = s.text;
    core.anchor = s.anchor;
    core.caret = s.caret;
    core.state = 0;
    core.clamp_to(text);
}

bool EditHistory::undo(std::string& text, EditCore& core) {
    if (undo_.empty())
        return false;
    redo_.push_back(text_state(text, core));
    restore(undo_.back(), text, core);
    undo_.pop_back();
    open_after_.reset();
    return true;
}

bool EditHistory::redo(std::string& text, EditCore& core) {
    if (redo_.empty())
        return false;
    undo_.push_back(text_state(text, core));
    restore(redo_.back(), text, core);
    redo_.pop_back();
    open_after_.reset();
    return true;
}

void EditHistory::clear() {
    undo_.clear();
    redo_.clear();
    open_after_.reset();
}

HistoryKey history_key(const event::Event& e, event::Modifiers mods) {
    const auto* key = std::get_if<event::Key>(&e);
    if (!key || !key->pressed || !mods.command() || mods.alt)
        return HistoryKey::None;
    const std::string* ch = key->character_text();
    if (!ch)
        return HistoryKey::None;
    if (*ch == "z" || *ch == "Z")
        return mods.shift ? HistoryKey::Redo : HistoryKey::Undo;
    if ((*ch == "y" || *ch == "Y") && !mods.shift)
        return HistoryKey::Redo;
    return HistoryKey::None;
}

} // namespace orvu_ui::text_edit
