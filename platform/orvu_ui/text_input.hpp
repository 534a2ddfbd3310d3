#pragma once
// A single-line text field laid out by its owner (apply_layout_external) and fed the owner's events.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/line_editor.hpp"
#include "platform/orvu_ui/presence.hpp"

namespace orvu_ui::widget::text_input {

struct InputResponse {
    bool consumed = false;
    bool submitted = false; // Enter was pressed
};

class TextInput {
  public:
    // A field whose text lives in the widget itself (not bound to a document).
    static TextInput local() { return TextInput{}; }

    // Starts with `value`, all of it selected so that typing replaces it.
    TextInput with_initial_value(std::string value) &&;
    // Only characters the filter accepts are typed or pasted.
    TextInput with_char_filter(std::function<bool(char32_t)> filter) &&;
    TextInput with_id(std::string id) &&;

    const std::string &id() const { return id_; }
    const std::string &text() const { return editor_.text; }
    void set_text(std::string value) { editor_.set_text(std::move(value)); }
    const text_edit::EditCore &core() const { return editor_.core; }
    // The text, caret, selection and drawn layout, for assistive technology.
    a11y::EditView accessible_view() const { return editor_.accessible_view(); }
    // Places the anchor and the caret, in characters (clamped to the text).
    void select(std::size_t anchor, std::size_t caret) { editor_.select_chars(anchor, caret); }
    float font_size() const { return editor_.font_size; }
    void set_font_size(float size) { editor_.font_size = size; }

    void apply_layout_external(const Rect &rect) { editor_.rect = rect; }
    const Rect &rect() const { return editor_.rect; }

    // Keys edit the text (Enter submits); presses and drags inside the field place the caret;
    // Control+A, C and X select all and use the clipboard; Control+V is taken and left to the owner,
    // who reads the clipboard away from this thread and hands the answer to paste(read);
    // Control+Z undoes the typing since
    // the field was given its text and Control+Shift+Z or Control+Y redo it. Escape and presses
    // outside the field are left to the owner.
    InputResponse handle_event(const event::Event &e, event::Modifiers mods, double scale = 1.0);
    // The clipboard of the last Control+V that pasted nothing (too large, empty, or its holder failed),
    // once: the owner says why.
    std::optional<text_selection::ClipboardText> take_refused_paste() {
        return std::exchange(editor_.refused_paste, std::nullopt);
    }
    // Whether the last paste was refused as longer than the field holds (kMaxFieldBytes), once.
    bool take_overlong_paste() { return std::exchange(editor_.overlong_paste, false); }
    // Pastes what a read of the clipboard gave over the selection (the owner's answer to Control+V).
    void paste(text_selection::ClipboardText read) { editor_.paste(std::move(read)); }
    void draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer, const Theme &theme,
              const presence::PresenceCtx &presence);

  private:
    std::string id_;
    detail::LineEditor editor_;
};

} // namespace orvu_ui::widget::text_input
