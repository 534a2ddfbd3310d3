/*
 * Wraps a LineEditor with an editing flag and a saved original text. begin_edit saves and selects
 * the text, and handle_event feeds the editor only while editing. finish turns Enter, a press
 * outside, Escape or focus loss into a LabelOutcome, which the owner takes once. draw frames the
 * field only while editing.
 */
#include "platform/orvu_ui/editable_label.hpp"

#include "platform/orvu_ui/surface.hpp"

namespace orvu_ui::widget::editable_label {

using Response = detail::LineEditor::Response;

namespace {
constexpr double kPad = 6.0;
}

EditableLabel::EditableLabel(std::string text) {
    editor_.set_text(std::move(text));
    original_ = editor_.text;
}

EditableLabel EditableLabel::with_id(std::string id) && {
    id_ = std::move(id);
    return std::move(*this);
}

void EditableLabel::begin_edit() {
    editing_ = true;
    outcome_ = LabelOutcome::none();
    original_ = editor_.text;
    editor_.select_all();
    // Clearing here keeps this edit's undo from stepping back into an earlier edit's typing.
    editor_.history.clear();
}

void EditableLabel::finish(LabelOutcome outcome) {
    editing_ = false;
    // The edit's own undo history ends with it.
    editor_.history.clear();
    // Cancelling puts back the text begin_edit saved; a commit keeps the editor's text as typed.
    if (outcome.kind == LabelOutcome::Kind::Cancelled)
        editor_.set_text(original_);
    outcome_ = std::move(outcome);
}

bool EditableLabel::handle_event(const event::Event& e, event::Modifiers mods, double scale) {
    if (!editing_)
        return false;
    if (const auto* focus = std::get_if<event::Focus>(&e)) {
        if (!focus->focused) {
            finish(LabelOutcome::committed(editor_.text));
            return true;
        }
        // Regaining focus is not used, so false lets the owner pass it on.
        return false;
    }
    switch (editor_.handle(e, mods, scale)) {
    case Response::Handled:
        return true;
    case Response::Enter:
    case Response::PressOutside:
        finish(LabelOutcome::committed(editor_.text));
        return true;
    case Response::Escape:
        finish(LabelOutcome::cancelled());
        return true;
    case Response::Ignored:
        return false;
    }
    return false;
}

LabelOutcome EditableLabel::take_outcome() {
    LabelOutcome out = std::move(outcome_);
    // Reset so each outcome is reported once.
    outcome_ = LabelOutcome::none();
    return out;
}

void EditableLabel::draw(Scene& scene, const Affine& xf, const text_render::TextRenderer& renderer,
                         const Theme& theme, const presence::PresenceCtx&) {
    const Rect r = editor_.rect.normalized();
    if (editing_) {
        scene.fill(RoundedRect{r, theme.radius_1}, theme.colors.surface, xf);
        scene.stroke(surface::edge_outline(r, theme.radius_1), 1.5, theme.colors.accent, xf);
    }
    // The right edge never goes left of the left edge: in a rect 10 wide, x0+6 exceeds x1-6, so
    // the text area has zero width at x0+6.
    const Rect area{r.x0 + kPad, r.y0, std::max(r.x0 + kPad, r.x1 - kPad), r.y1};
    editor_.draw(scene, xf, renderer, theme, area, editing_);
}

} // namespace orvu_ui::widget::editable_label
