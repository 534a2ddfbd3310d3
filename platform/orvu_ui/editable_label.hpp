#pragma once
// A label that turns into an inline editor: begin_edit selects its text; Enter or a press outside
// commits, Escape cancels; Control+Z and Control+Shift+Z / Control+Y undo and redo the typing of
// this edit. The owner reads the outcome after each event.

#include <optional>
#include <string>
#include <utility>

#include "platform/orvu_ui/event.hpp"
#include "platform/orvu_ui/line_editor.hpp"
#include "platform/orvu_ui/presence.hpp"

namespace orvu_ui::widget::editable_label {

struct LabelOutcome {
    enum class Kind { None, Committed, Cancelled };
    Kind kind = Kind::None;
    std::string text; // the committed text

    static LabelOutcome none() { return {}; }
    static LabelOutcome committed(std::string t) { return {Kind::Committed, std::move(t)}; }
    static LabelOutcome cancelled() { return {Kind::Cancelled, {}}; }
    friend bool operator==(const LabelOutcome &, const LabelOutcome &) = default;
};

class EditableLabel {
  public:
    explicit EditableLabel(std::string text);
    static EditableLabel create(std::string text) { return EditableLabel(std::move(text)); }
    EditableLabel with_id(std::string id) &&;

    const std::string &id() const { return id_; }
    const std::string &text() const { return editor_.text; }
    bool is_editing() const { return editing_; }
    // The text, caret, selection and drawn layout, for assistive technology.
    a11y::EditView accessible_view() const { return editor_.accessible_view(); }
    // Starts editing with the whole text selected; clears an earlier outcome.
    void begin_edit();
    float font_size() const { return editor_.font_size; }
    void set_font_size(float size) { editor_.font_size = size; }
    void apply_layout_external(const Rect &rect) { editor_.rect = rect; }
    const Rect &rect() const { return editor_.rect; }

    // Returns whether the event was used. Losing window focus commits too.
    bool handle_event(const event::Event &e, event::Modifiers mods, double scale = 1.0);
    const LabelOutcome &outcome() const { return outcome_; }
    // The clipboard of the last Control+V that pasted nothing (too large, empty, or its holder failed),
    // once: the owner says why.
    std::optional<text_selection::ClipboardText> take_refused_paste() {
        return std::exchange(editor_.refused_paste, std::nullopt);
    }
    // Whether the last paste was refused as longer than the field holds (kMaxFieldBytes), once.
    bool take_overlong_paste() { return std::exchange(editor_.overlong_paste, false); }
    LabelOutcome take_outcome();
    // Pastes what a read of the clipboard gave while editing (the owner's answer to Control+V, which
    // the label takes but does not read the clipboard for).
    void paste(text_selection::ClipboardText read) {
        if (editing_) editor_.paste(std::move(read));
    }

    void draw(Scene &scene, const Affine &xf, const text_render::TextRenderer &renderer, const Theme &theme,
              const presence::PresenceCtx &presence);

  private:
    void finish(LabelOutcome outcome);

    std::string id_;
    std::string original_;
    detail::LineEditor editor_;
    bool editing_ = false;
    LabelOutcome outcome_;
};

} // namespace orvu_ui::widget::editable_label
