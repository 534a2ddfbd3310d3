/*
 * Wraps a `detail::LineEditor`. The builder methods take an rvalue `TextInput`, set editor state
 * and move it out. `handle_event` maps the editor's response to consumed and submitted flags, and
 * `draw` paints into the rect given by `apply_layout_external`.
 */
#include "platform/orvu_ui/text_input.hpp"

namespace orvu_ui::widget::text_input {

using Response = detail::LineEditor::Response;

TextInput TextInput::with_initial_value(std::string value) && {
    editor_.set_text(std::move(value));
    // Selecting everything makes the first typed character replace the initial value.
    editor_.select_all();
    return std::move(*this);
}

TextInput TextInput::with_char_filter(std::function<bool(char32_t)> filter) && {
    editor_.filter = std::move(filter);
    return std::move(*this);
}

TextInput TextInput::with_id(std::string id) && {
    id_ = std::move(id);
    return std::move(*this);
}

InputResponse TextInput::handle_event(const event::Event& e, event::Modifiers mods, double scale) {
    switch (editor_.handle(e, mods, scale)) {
    case Response::Handled:
        return {true, false};
    case Response::Enter:
        return {true, true};
    // Any other response leaves the event to the owner.
    default:
        return {false, false};
    }
}

void TextInput::draw(Scene& scene, const Affine& xf, const text_render::TextRenderer& renderer, const Theme& theme,
                     const presence::PresenceCtx&) {
    editor_.draw(scene, xf, renderer, theme, editor_.rect, true);
}

} // namespace orvu_ui::widget::text_input
