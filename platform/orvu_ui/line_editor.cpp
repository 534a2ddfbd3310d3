/*
 * Implements a one-line field whose caret and anchor are byte offsets into UTF-8 text held in
 * EditCore, with an undo history and caret stops cached from the last draw. Text from set_text,
 * typing and pasting passes through clean_line. Typing and pasting are further held to
 * kMaxFieldBytes by cleaned_to_fit, refusing the whole insertion rather than truncating it. handle
 * turns pointer and key events into caret moves, edits and answers for the owner (Enter, Escape,
 * PressOutside). draw rebuilds the stop tables that byte_at_x and accessible_view read, so hit
 * testing and the accessible layout follow the most recent draw. Control+V only returns Handled;
 * the owner reads the clipboard and calls paste with the result.
 */
#include "platform/orvu_ui/line_editor.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/orvu_ui/grapheme.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::widget::detail {

using event::NamedKey;

namespace {

// `s` as one line: line breaks and tabs as spaces, without control characters and what `filter`
// refuses. Stops once it is longer than `limit` bytes.
std::string clean_line(std::string_view s, const std::function<bool(char32_t)> &filter,
                       std::size_t limit = std::string::npos) {
    std::string clean;
    std::size_t pos = 0;
    // Stops as soon as clean is longer than limit, so a caller detects overflow with clean.size()
    // > limit without cleaning the rest. The default npos reads everything.
    while (pos < s.size() && clean.size() <= limit) {
        char32_t c = utf8::decode(s, pos);
        // Mapping comes before the control test, so tabs and line breaks survive as spaces instead
        // of being dropped.
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
        if (c < 0x20 || c == 0x7F) continue;
        if (filter && !filter(c)) continue;
        utf8::append(clean, c);
    }
    return clean;
}

} // namespace

void LineEditor::set_text(std::string value) {
    // Resets caret, anchor and state first, so no old offset points into the new text.
    core = {};
    // The program's own text is kept whole, also past the field's limit: only typing and pasting
    // are held to it.
    text = clean_line(value, filter);
    // An empty selection at the end of the text.
    core.anchor = core.caret = text.size();
    history.clear();
}

void LineEditor::apply(const text_edit::Edit &edit, text_edit::ChangeKind kind, text_edit::Selection before) {
    history.apply(kind, edit, before, text, core);
}

// With 10 bytes and a selection of 3..7, kept is 6 and room is 4090. With 5000 bytes from set_text
// and no selection, room is 0, so only an empty insertion fits. Offsets are clamped in case the
// core holds some past the end.
std::optional<std::string> LineEditor::cleaned_to_fit(std::string_view s) const {
    const auto [lo, hi] = core.range();
    const std::size_t kept = text.size() - (std::min(hi, text.size()) - std::min(lo, text.size()));
    const std::size_t room = std::max(kMaxFieldBytes, text.size()) - kept;
    std::string clean = clean_line(s, filter, room);
    // Over-long input is refused whole, never cut to fit.
    if (clean.size() > room) return std::nullopt;
    return clean;
}

bool LineEditor::insert_filtered(std::string_view s, text_edit::ChangeKind kind) {
    auto clean = cleaned_to_fit(s);
    if (!clean) return false;
    // An empty insertion without a selection changes nothing and records no history. With a
    // selection, it still deletes the selected text.
    if (clean->empty() && !core.has_selection()) return true;
    const auto before = text_edit::selection_of(core);
    apply(core.insert(*clean), kind, before);
    return true;
}

bool LineEditor::paste(std::string_view s) {
    if (insert_filtered(s)) return true;
    // Only an over-long paste sets the flag, and the flag stays set until the owner clears it.
    overlong_paste = true;
    return false;
}

std::string LineEditor::selected_text() const {
    const auto [lo, hi] = core.range();
    // Clamping keeps substr in range even if offsets exceed the text.
    const std::size_t a = std::min(lo, text.size());
    const std::size_t b = std::min(hi, text.size());
    return text.substr(a, b - a);
}

void LineEditor::select_chars(std::size_t anchor, std::size_t caret) {
    // Character indices become byte offsets, and the state reset and closed history step make the
    // next typing a separate undo step.
    core.anchor = utf8::byte_offset_of_scalar(text, anchor);
    core.caret = utf8::byte_offset_of_scalar(text, caret);
    core.state = 0;
    history.close_step();
}

// Without stops from a draw, returns the end of the text. Otherwise a linear scan finds the
// nearest stop, and a tie keeps the earlier one because only a strictly smaller distance replaces
// it.
std::size_t LineEditor::byte_at_x(double x) const {
    if (stop_x_.empty()) return text.size();
    const double local = x - origin_x_;
    std::size_t best = 0;
    double best_d = std::abs(stop_x_[0] - local);
    for (std::size_t i = 1; i < stop_x_.size(); ++i) {
        const double d = std::abs(stop_x_[i] - local);
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    const std::size_t at = std::min(stop_byte_[best], text.size());
    // Stops lie at scalar boundaries, which can fall inside a grapheme cluster, such as between a
    // letter and its combining mark. Such a stop is moved to one of the cluster's edges.
    if (grapheme::is_boundary(text, at)) return at;
    // Inside a user-perceived character: the nearer of its two edges.
    const std::size_t lo = grapheme::prev_boundary(text, at);
    const std::size_t hi = grapheme::next_boundary(text, at);
    // stop_byte_ ascends because draw builds it in text order, so lower_bound finds the first stop
    // at or after the byte.
    const auto x_of = [&](std::size_t byte) {
        const auto it = std::lower_bound(stop_byte_.begin(), stop_byte_.end(), byte);
        return it == stop_byte_.end() ? stop_x_.back()
                                      : stop_x_[static_cast<std::size_t>(it - stop_byte_.begin())];
    };
    // A tie picks the cluster's start.
    return std::abs(x_of(hi) - local) < std::abs(x_of(lo) - local) ? hi : lo;
}

LineEditor::Response LineEditor::handle(const event::Event &e, event::Modifiers mods, double scale) {
    // A non-finite or non-positive scale counts as 1, keeping the logical coordinates finite.
    if (!(std::isfinite(scale) && scale > 0.0)) scale = 1.0;
    if (const auto *move = std::get_if<event::PointerMove>(&e)) {
        // The pointer is stored in logical units, matching rect and the stops. It is stored even
        // when not dragging, because a later press tests this position.
        pointer_ = {move->x / scale, move->y / scale};
        if (dragging_) {
            // Only the caret follows a drag, while the anchor stays at the press, so dragging
            // selects.
            core.caret = byte_at_x(pointer_.x);
            core.state = 0;
            return Response::Handled;
        }
        return Response::Ignored;
    }
    if (const auto *button = std::get_if<event::Button>(&e)) {
        if (button->button != event::MouseButton::Left) return Response::Ignored;
        // A release answers Handled only if this field had started the drag.
        if (!button->pressed) {
            const bool was = dragging_;
            dragging_ = false;
            return was ? Response::Handled : Response::Ignored;
        }
        // The press is tested at the last move position, since the button event itself carries
        // none here.
        if (!rect.contains(pointer_)) return Response::PressOutside;
        const std::size_t at = byte_at_x(pointer_.x);
        // A click ends the typing step, so text typed after it undoes separately.
        history.close_step();
        core.caret = at;
        // Shift+click keeps the old anchor and extends the selection.
        if (!mods.shift) core.anchor = at;
        core.state = 0;
        dragging_ = true;
        return Response::Handled;
    }
    const auto *key = std::get_if<event::Key>(&e);
    if (!key || !key->pressed) return Response::Ignored;

    // Undo and redo are matched before any other key, so their shortcuts never type text.
    switch (text_edit::history_key(e, mods)) {
    case text_edit::HistoryKey::Undo:
        history.undo(text, core);
        return Response::Handled;
    case text_edit::HistoryKey::Redo:
        history.redo(text, core);
        return Response::Handled;
    case text_edit::HistoryKey::None:
        break;
    }

    if (const auto *named = std::get_if<NamedKey>(&key->key)) {
        const std::uint8_t unit = mods.command() ? 1 : 0;
        switch (*named) {
        // Enter and Escape leave the text unchanged and go to the owner.
        case NamedKey::Enter:
            return Response::Enter;
        case NamedKey::Escape:
            return Response::Escape;
        case NamedKey::Backspace: {
            const auto before = text_edit::selection_of(core);
            apply(core.delete_backward(text, unit), text_edit::ChangeKind::DeleteBackward, before);
            return Response::Handled;
        }
        case NamedKey::Delete: {
            const auto before = text_edit::selection_of(core);
            apply(core.delete_forward(text, unit), text_edit::ChangeKind::DeleteForward, before);
            return Response::Handled;
        }
        // Motions close the typing step; shift extends the selection.
        case NamedKey::ArrowLeft:
            history.close_step();
            core.motion(text, mods.command() ? text_edit::kWordLeft : text_edit::kLeft, mods.shift);
            return Response::Handled;
        case NamedKey::ArrowRight:
            history.close_step();
            core.motion(text, mods.command() ? text_edit::kWordRight : text_edit::kRight, mods.shift);
            return Response::Handled;
        case NamedKey::Home:
            history.close_step();
            core.motion(text, text_edit::kStart, mods.shift);
            return Response::Handled;
        case NamedKey::End:
            history.close_step();
            core.motion(text, text_edit::kEnd, mods.shift);
            return Response::Handled;
        case NamedKey::Space:
            // What the press typed: a space, or what a dead key made of it (an apostrophe).
            if (mods.command()) return Response::Ignored;
            if (key->text) insert_filtered(*key->text, text_edit::ChangeKind::Typing);
            return Response::Handled;
        default:
            // Keys the field has no use for still type what the layout gave them (a composition).
            if (mods.command() || !key->text || key->text->empty()) return Response::Ignored;
            insert_filtered(*key->text, text_edit::ChangeKind::Typing);
            return Response::Handled;
        }
    }

    const std::string &ch = std::get<std::string>(key->key);
    if (mods.command()) {
        // Single-byte keys are lowercased so a chord held with Shift still matches; longer key
        // strings are compared unchanged.
        const std::string lower =
            ch.size() == 1 ? std::string(1, static_cast<char>(std::tolower(ch[0]))) : ch;
        if (lower == "a") {
            select_all();
            return Response::Handled;
        }
        if (lower == "c") {
            if (core.has_selection()) text_selection::clipboard_copy(selected_text());
            return Response::Handled;
        }
        if (lower == "x") {
            if (core.has_selection()) {
                text_selection::clipboard_copy(selected_text());
                const auto before = text_edit::selection_of(core);
                // Cut removes the selection with a backward delete of unit 0 and records it as
                // Other.
                apply(core.delete_backward(text, 0), text_edit::ChangeKind::Other, before);
            }
            return Response::Handled;
        }
        if (lower == "v") {
            // The key is the field's, but the clipboard is read by its owner, away from this
            // thread (a holder may take seconds), and handed over through paste(read).
            return Response::Handled;
        }
        // Other command chords are not consumed.
        return Response::Ignored;
    }
    // Only the text the press typed goes in, never the key's own symbol: a dead key types nothing.
    if (key->text && !key->text->empty()) {
        insert_filtered(*key->text, text_edit::ChangeKind::Typing);
        return Response::Handled;
    }
    return Response::Ignored;
}

void LineEditor::paste(text_selection::ClipboardText read) {
    // A read with text gets the same size check as any paste.
    if (read.text)
        paste(std::string_view(*read.text));
    else
        refused_paste = std::move(read);
}

void LineEditor::draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer,
                      const Theme &theme, const Rect &area, bool focused) {
    // Clamps caret and anchor, since the public text may have changed since the last edit.
    core.clamp_to(text);
    text_render::InputStyle style;
    style.font_size = font_size;
    // The height of "Ag" serves as the line height, and the line is centred vertically in the
    // area.
    const double line_h = renderer.measure_style("Ag", style).height;
    const double top = area.y0 + (area.height() - line_h) / 2.0;
    line_top_ = top;
    line_bottom_ = top + line_h;

    // Caret stops for this text.
    stop_x_.clear();
    stop_byte_.clear();
    // Each stop is paired with a byte offset by decoding one scalar per stop. For "aé" with three
    // stops, the bytes are 0, 1 and 3.
    const auto stops = renderer.caret_stops(text, font_size);
    const double full = stops->back();
    stop_x_.assign(stops->begin(), stops->end());
    // Once pos reaches the end of the text, any remaining stops get text.size().
    for (std::size_t pos = 0; stop_byte_.size() < stop_x_.size();) {
        stop_byte_.push_back(pos);
        if (pos < text.size()) utf8::decode(text, pos);
    }
    auto x_of = [&](std::size_t byte) {
        const auto it = std::lower_bound(stop_byte_.begin(), stop_byte_.end(), byte);
        return it == stop_byte_.end() ? full : stop_x_[static_cast<std::size_t>(it - stop_byte_.begin())];
    };

    // Scroll so that the caret stays in view.
    const double width = std::max(area.width(), 1.0);
    const double caret_x = x_of(core.caret);
    if (caret_x - scroll_ > width - 2.0) scroll_ = caret_x - width + 2.0;
    if (caret_x - scroll_ < 0.0) scroll_ = caret_x;
    if (full - scroll_ < width - 2.0) scroll_ = std::max(0.0, full - width + 2.0);
    // Kept for byte_at_x and accessible_view, which map window x back to the text.
    origin_x_ = area.x0 - scroll_;

    // The layer clips the band, text and caret to the area.
    scene.push_layer(area, 1.0f, xf);
    const auto [lo, hi] = core.range();
    if (lo != hi)
        scene.fill(Rect{origin_x_ + x_of(lo), top, origin_x_ + x_of(hi), top + line_h},
                   theme.colors.accent.multiply_alpha(0.3f), xf);
    // Only the part of the text between scroll_ and scroll_ + width is drawn.
    renderer.draw_text_visible(scene, text, font_size, theme.colors.text, xf.pre_translate(origin_x_, top),
                               scroll_, scroll_ + width);
    if (focused) {
        const double cx = origin_x_ + caret_x;
        scene.stroke(Line{{cx, top}, {cx, top + line_h}}, 1.5, theme.colors.accent, xf);
    }
    scene.pop_layer();
}

a11y::EditView LineEditor::accessible_view() const {
    a11y::EditView view;
    view.text = text;
    const auto chars = [&](std::size_t byte) {
        return static_cast<std::uint32_t>(utf8::scalar_index_of_byte(text, std::min(byte, text.size())));
    };
    view.caret = chars(core.caret);
    view.anchor = chars(core.anchor);
    // The stops of the last draw describe this text only if it has not changed length since.
    if (!stop_byte_.empty() && stop_byte_.back() == text.size() &&
        stop_x_.size() == utf8::scalar_count(text) + 1) {
        // Stops are shifted by origin_x_, so they give window x where each character was drawn
        // after scrolling.
        a11y::TextLayout layout{{}, line_top_, line_bottom_};
        layout.stops.reserve(stop_x_.size());
        for (double x : stop_x_)
            layout.stops.push_back(origin_x_ + x);
        view.layout = std::move(layout);
    }
    return view;
}

} // namespace orvu_ui::widget::detail
