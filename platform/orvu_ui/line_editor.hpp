#pragma once
// The single-line editor behind TextInput and EditableLabel: text, selection, filtering,
// keyboard and pointer handling, clipboard shortcuts, the edit's own undo and redo, and drawing with
// a horizontally scrolled view.

#include <functional>
#include <string>
#include <vector>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_edit.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/text_selection.hpp"
#include "platform/orvu_ui/tokens.hpp"

namespace orvu_ui::widget {

// The most a one-line field (a name, a cell reference, the palette's query or argument) takes from
// typing and pasting, in bytes. Enough for any of them; small enough that a field laid out, drawn,
// searched and read out every frame stays cheap whatever the clipboard holds. A paste that would
// make the text longer is refused whole; a text the program itself gives the field is kept whole.
inline constexpr std::size_t kMaxFieldBytes = 4096;

} // namespace orvu_ui::widget

namespace orvu_ui::widget::detail {

class LineEditor {
  public:
    enum class Response { Ignored, Handled, Enter, Escape, PressOutside };

    std::string text;
    text_edit::EditCore core;
    // The typing of this edit, for Control+Z and Control+Shift+Z / Control+Y.
    text_edit::EditHistory history;
    std::function<bool(char32_t)> filter;
    float font_size = 14.0f;
    Rect rect;
    // The last Control+V whose clipboard gave no text (too large, empty, or its holder failed),
    // kept until the field's owner takes it to say why.
    std::optional<text_selection::ClipboardText> refused_paste;
    // The last paste would have made the text longer than kMaxFieldBytes and was refused, kept
    // until the field's owner takes it to say so.
    bool overlong_paste = false;

    // Sanitised, filtered lines joined; caret at the end. A new text: the history starts over.
    void set_text(std::string value);
    void select_all() {
        core.select_all(text);
        history.close_step();
    }
    // Inserts `s` over the selection, dropping control characters and what the filter refuses.
    // Recorded in the history as a change of `kind`. False, with nothing changed, when the text
    // would grow past kMaxFieldBytes.
    bool insert_filtered(std::string_view s, text_edit::ChangeKind kind = text_edit::ChangeKind::Other);
    // Inserts pasted text as insert_filtered does; a text too long for the field is refused whole
    // and noted in `overlong_paste` (false).
    bool paste(std::string_view s);
    std::string selected_text() const;
    // Pastes what a read of the clipboard gave over the selection, the owner's answer to Control+V
    // (which handle() takes without reading the clipboard); a read that gave no text is kept in
    // refused_paste.
    void paste(text_selection::ClipboardText read);
    // Places the anchor and the caret, in characters (clamped to the text); ends the typing step.
    void select_chars(std::size_t anchor, std::size_t caret);

    Response handle(const event::Event &e, event::Modifiers mods, double scale);
    // Draws the text from the left edge of `area`, vertically centred, clipped to it, with the
    // selection band and, when `focused`, the caret.
    void draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer, const Theme &theme,
              const Rect &area, bool focused);
    // The text as the field shows it, for assistive technology: caret and selection in characters,
    // and where each character was last drawn (no layout before this text was drawn).
    a11y::EditView accessible_view() const;

  private:
    // What `s` inserts: line breaks and tabs as spaces, without control characters and what the
    // filter refuses. None when that would make the text longer than kMaxFieldBytes (or, for a
    // text already longer, than it is), found without reading far past the room there is.
    std::optional<std::string> cleaned_to_fit(std::string_view s) const;
    // Applies `edit` and records it as a change of `kind`.
    void apply(const text_edit::Edit &edit, text_edit::ChangeKind kind, text_edit::Selection before);
    std::size_t byte_at_x(double x) const;

    // From the last draw: x of each scalar boundary relative to the text origin, and its byte.
    std::vector<double> stop_x_;
    std::vector<std::size_t> stop_byte_;
    double origin_x_ = 0.0;                     // window x of the text origin at the last draw
    double line_top_ = 0.0, line_bottom_ = 0.0; // the line's extent at the last draw
    double scroll_ = 0.0;
    Point pointer_;
    bool dragging_ = false;
};

} // namespace orvu_ui::widget::detail
