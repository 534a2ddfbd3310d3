#include <gtest/gtest.h>

#include "platform/orvu_ui/editable_label.hpp"
#include "platform/orvu_ui/text_input.hpp"
#include "platform/orvu_ui/text_selection.hpp"

using namespace orvu_ui;
using event::Key;
using event::Modifiers;
using event::NamedKey;
using widget::editable_label::EditableLabel;
using widget::editable_label::LabelOutcome;
using widget::text_input::TextInput;

namespace {
bool a1_char(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':'; }
} // namespace

TEST(TextInput, InitialValueIsSelectedSoTypingReplacesIt) {
    auto input = TextInput::local().with_initial_value("B12").with_char_filter(a1_char).with_id("sheet_name_box");
    EXPECT_EQ(input.id(), "sheet_name_box");
    EXPECT_FLOAT_EQ(input.font_size(), 14.0f);
    EXPECT_EQ(input.core().range(), (std::pair<std::size_t, std::size_t>{0, 3}));
    EXPECT_TRUE(input.handle_event(Key::typed("c"), Modifiers::none()).consumed);
    EXPECT_TRUE(input.handle_event(Key::typed("3"), Modifiers::none()).consumed);
    EXPECT_TRUE(input.handle_event(Key::typed(" "), Modifiers::none()).consumed); // filtered out
    EXPECT_EQ(input.text(), "c3");
    input.handle_event(Key::named(NamedKey::Backspace), Modifiers::none());
    EXPECT_EQ(input.text(), "c");
    const auto r = input.handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    EXPECT_TRUE(r.submitted);
    // Escape and releases are the owner's.
    EXPECT_FALSE(input.handle_event(Key::named(NamedKey::Escape), Modifiers::none()).consumed);
    EXPECT_FALSE(input.handle_event(Key::named(NamedKey::Backspace, false), Modifiers::none()).consumed);
}

TEST(TextInput, ClipboardShortcutsAndPointerCaret) {
    auto input = TextInput::local().with_initial_value("Budget");
    input.handle_event(Key::character("c"), Modifiers::ctrl());
    EXPECT_EQ(text_selection::clipboard_paste(), std::optional<std::string>("Budget"));
    input.handle_event(Key::character("x"), Modifiers::ctrl());
    EXPECT_EQ(input.text(), "");
    text_selection::clipboard_copy("Line one\nline\ttwo\x01");
    input.handle_event(Key::character("v"), Modifiers::ctrl());
    EXPECT_EQ(input.text(), "Line one line two"); // one line, no control characters

    // After a draw, a press inside the field places the caret at the nearest character.
    auto renderer = text_render::TextRenderer::with_fixed_metrics();
    input.set_text("abcdef");
    input.set_font_size(10); // 6 px a character
    input.apply_layout_external(Rect{100, 0, 300, 20});
    Scene scene;
    input.draw(scene, Affine::identity(), renderer, Theme{}, presence::PresenceCtx::empty());
    EXPECT_EQ(scene.texts(), std::vector<std::string>{"abcdef"});
    input.handle_event(event::PointerMove{119, 10}, Modifiers::none());
    EXPECT_TRUE(input.handle_event(event::Button{event::MouseButton::Left, true}, Modifiers::none()).consumed);
    EXPECT_EQ(input.core().caret, 3u);
    input.handle_event(event::PointerMove{200, 10}, Modifiers::none()); // drag extends
    EXPECT_EQ(input.core().caret, 6u);
    EXPECT_EQ(input.core().anchor, 3u);
    input.handle_event(event::Button{event::MouseButton::Left, false}, Modifiers::none());
    // A press outside is left to the owner.
    input.handle_event(event::PointerMove{10, 10}, Modifiers::none());
    EXPECT_FALSE(input.handle_event(event::Button{event::MouseButton::Left, true}, Modifiers::none()).consumed);
}

TEST(EditableLabel, CommitsOrCancels) {
    auto label = EditableLabel::create("Sheet1").with_id("sheet_tab_rename");
    EXPECT_FALSE(label.handle_event(Key::typed("x"), Modifiers::none())); // not editing yet
    label.begin_edit();
    label.set_font_size(14);
    label.apply_layout_external(Rect{0, 0, 150, 30});
    label.handle_event(Key::typed("B"), Modifiers::none());
    label.handle_event(Key::typed("ü"), Modifiers::none());
    EXPECT_EQ(label.outcome(), LabelOutcome::none());
    EXPECT_TRUE(label.handle_event(Key::named(NamedKey::Enter), Modifiers::none()));
    EXPECT_EQ(label.take_outcome(), LabelOutcome::committed("Bü"));
    EXPECT_EQ(label.outcome(), LabelOutcome::none());
    EXPECT_FALSE(label.is_editing());

    label.begin_edit();
    label.handle_event(Key::typed("zzz"), Modifiers::none());
    label.handle_event(Key::named(NamedKey::Escape), Modifiers::none());
    EXPECT_EQ(label.outcome(), LabelOutcome::cancelled());
    EXPECT_EQ(label.text(), "Bü");

    // A press outside its rectangle commits.
    label.begin_edit();
    label.handle_event(Key::typed("Q"), Modifiers::none());
    label.handle_event(event::PointerMove{400, 400}, Modifiers::none());
    label.handle_event(event::Button{event::MouseButton::Left, true}, Modifiers::none());
    EXPECT_EQ(label.outcome(), LabelOutcome::committed("Q"));
    Scene s;
    label.draw(s, Affine::identity(), text_render::TextRenderer::with_fixed_metrics(), Theme{},
               presence::PresenceCtx::empty());
    EXPECT_EQ(s.texts(), std::vector<std::string>{"Q"});
}
