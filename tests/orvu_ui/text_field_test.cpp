#include <gtest/gtest.h>

#include <memory>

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
bool a1_char(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ':';
}
} // namespace

TEST(TextInput, InitialValueIsSelectedSoTypingReplacesIt) {
    auto input =
        TextInput::local().with_initial_value("B12").with_char_filter(a1_char).with_id("sheet_name_box");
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

// A clipboard that counts the reads begun on it.
struct CountingClipboard final : text_selection::ClipboardBackend {
    void set_text(std::string_view) override {}
    text_selection::ClipboardText text(std::size_t) override {
        ++reads;
        return {};
    }
    int reads = 0;
};

TEST(TextInput, ClipboardShortcutsAndPointerCaret) {
    auto input = TextInput::local().with_initial_value("Budget");
    input.handle_event(Key::character("c"), Modifiers::ctrl());
    EXPECT_EQ(text_selection::clipboard_paste(), std::optional<std::string>("Budget"));
    input.handle_event(Key::character("x"), Modifiers::ctrl());
    EXPECT_EQ(input.text(), "");
    text_selection::clipboard_copy("Line one\nline\ttwo\x01");
    {
        // Control+V is the field's key, but the clipboard is its owner's to read, away from the
        // window's thread: the field reads nothing and waits for the answer.
        auto counting = std::make_shared<CountingClipboard>();
        text_selection::install_clipboard_backend(counting);
        EXPECT_TRUE(input.handle_event(Key::character("v"), Modifiers::ctrl()).consumed);
        text_selection::install_clipboard_backend(nullptr);
        EXPECT_EQ(counting->reads, 0);
        EXPECT_EQ(input.text(), "");
    }
    text_selection::clipboard_copy("Line one\nline\ttwo\x01");
    input.paste(text_selection::clipboard_read());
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
    EXPECT_TRUE(
        input.handle_event(event::Button{event::MouseButton::Left, true}, Modifiers::none()).consumed);
    EXPECT_EQ(input.core().caret, 3u);
    input.handle_event(event::PointerMove{200, 10}, Modifiers::none()); // drag extends
    EXPECT_EQ(input.core().caret, 6u);
    EXPECT_EQ(input.core().anchor, 3u);
    input.handle_event(event::Button{event::MouseButton::Left, false}, Modifiers::none());
    // A press outside is left to the owner.
    input.handle_event(event::PointerMove{10, 10}, Modifiers::none());
    EXPECT_FALSE(
        input.handle_event(event::Button{event::MouseButton::Left, true}, Modifiers::none()).consumed);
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

namespace {

// Sends a line of keys to a field: space-separated tokens; "^z" is Control+Z, "^Z" Control+Shift+Z
// (likewise for other letters), "<bs>", "<del>", "<left>", "<right>", "<home>", "<end>", "<sp>" and
// "<S-left>" (Shift+Left) are named keys; any other token types its characters one key each.
template <class Field> void send_keys(Field &field, std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t end = line.find(' ', pos);
        if (end == std::string_view::npos) end = line.size();
        const std::string token(line.substr(pos, end - pos));
        pos = end + 1;
        if (token.empty()) continue;
        if (token.size() == 2 && token[0] == '^') {
            Modifiers m = Modifiers::ctrl();
            m.shift = token[1] >= 'A' && token[1] <= 'Z';
            field.handle_event(Key::character(token.substr(1)), m);
            continue;
        }
        static const std::pair<const char *, NamedKey> named[] = {
            {"<bs>", NamedKey::Backspace},     {"<del>", NamedKey::Delete}, {"<left>", NamedKey::ArrowLeft},
            {"<right>", NamedKey::ArrowRight}, {"<home>", NamedKey::Home},  {"<end>", NamedKey::End},
            {"<sp>", NamedKey::Space},
        };
        bool sent = false;
        for (const auto &[name, k] : named)
            if (token == name) {
                field.handle_event(k == NamedKey::Space ? Key{k, std::string(" "), true, false}
                                                        : Key::named(k),
                                   Modifiers::none());
                sent = true;
            }
        if (token == "<S-left>") {
            field.handle_event(Key::named(NamedKey::ArrowLeft), Modifiers::shifted());
            sent = true;
        }
        if (sent) continue;
        for (std::size_t i = 0; i < token.size();) {
            std::size_t n = 1;
            while (i + n < token.size() && (static_cast<unsigned char>(token[i + n]) & 0xC0) == 0x80)
                ++n;
            field.handle_event(Key::typed(token.substr(i, n)), Modifiers::none());
            i += n;
        }
    }
}

} // namespace

TEST(TextInput, UndoAndRedoStepThroughTheTypingOfTheEdit) {
    struct Case {
        const char *initial; // the field's given text (selected), or none
        const char *keys;
        const char *text;
        std::size_t anchor, caret;
    } cases[] = {
        // A run of typing is one step; the undo keys never type.
        {nullptr, "abc ^z", "", 0, 0},
        {nullptr, "abc ^z ^y", "abc", 3, 3},
        {nullptr, "abc ^z ^Z", "abc", 3, 3},
        {nullptr, "^z ^Z ^y", "", 0, 0},
        {nullptr, "abc ^z ^z ^z", "", 0, 0},
        {nullptr, "abc ^z ^y ^y ^Z", "abc", 3, 3},
        {nullptr, "a <sp> b ^z", "", 0, 0},
        // Moving the caret ends a step; undo puts the caret back where the step began.
        {nullptr, "ab <left> x", "axb", 2, 2},
        {nullptr, "ab <left> xy ^z", "ab", 1, 1},
        {nullptr, "ab <left> xy ^z ^z", "", 0, 0},
        {nullptr, "ab <left> <right> c ^z", "ab", 2, 2},
        // Deleting is its own step; a run of Backspaces (or of Deletes) is one.
        {nullptr, "abcd <bs> <bs> ^z", "abcd", 4, 4},
        {nullptr, "abcd <bs> <bs> ^z ^z", "", 0, 0},
        {nullptr, "abc <bs> d ^z", "ab", 2, 2},
        {nullptr, "abc <bs> d ^z ^z", "abc", 3, 3},
        {nullptr, "abc <home> <del> <del> ^z", "abc", 0, 0},
        {nullptr, "abc <home> <del> <end> <bs> ^z", "bc", 2, 2},
        // A deletion with nothing to delete is no step.
        {nullptr, "ab <bs> <bs> <bs> <bs> ^z", "ab", 2, 2},
        // The selection comes back with the text.
        {nullptr, "abc ^a x ^z", "abc", 0, 3},
        {nullptr, "abc <S-left> <S-left> <del> ^z", "abc", 3, 1},
        {"B12", "c3 ^z", "B12", 0, 3},
        {"B12", "c3 ^z ^z", "B12", 0, 3},
        // New typing after an undo drops what could be redone.
        {nullptr, "ab ^z x ^y", "x", 1, 1},
        {nullptr, "ab ^z x ^z ^y ^y", "x", 1, 1},
        // Cut is a step of its own; multi-byte characters are whole.
        {nullptr, "abc ^a ^x ^z", "abc", 0, 3},
        {nullptr, "é€ ^z ^y", "é€", 5, 5},
        // Control+Shift+Y and other unbound Control letters type nothing either.
        {nullptr, "ab ^Y ^q", "ab", 2, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.initial ? c.initial : "") + " | " + c.keys);
        auto input = c.initial ? TextInput::local().with_initial_value(c.initial) : TextInput::local();
        send_keys(input, c.keys);
        EXPECT_EQ(input.text(), c.text);
        EXPECT_EQ(input.core().anchor, c.anchor);
        EXPECT_EQ(input.core().caret, c.caret);
    }
}

TEST(TextInput, UndoKeysAreTheFieldsEvenWithNothingToUndo) {
    auto input = TextInput::local();
    EXPECT_TRUE(input.handle_event(Key::character("z"), Modifiers::ctrl()).consumed);
    EXPECT_TRUE(input.handle_event(Key::character("y"), Modifiers::ctrl()).consumed);
    EXPECT_TRUE(input.handle_event(Key::character("Z"), Modifiers{true, true, false, false}).consumed);
    EXPECT_EQ(input.text(), "");
    // A new text is a new edit: what was typed before it cannot be undone into it.
    send_keys(input, "abc");
    input.set_text("Sheet");
    send_keys(input, "^z");
    EXPECT_EQ(input.text(), "Sheet");
    // Releases are not the field's.
    EXPECT_FALSE(input.handle_event(Key::character("z", std::nullopt, false), Modifiers::ctrl()).consumed);
}

TEST(EditableLabel, UndoStaysWithinOneRename) {
    auto label = EditableLabel::create("Sheet1");
    label.apply_layout_external(Rect{0, 0, 150, 30});
    label.begin_edit();
    send_keys(label, "Costs <bs> ^z");
    EXPECT_EQ(label.text(), "Costs");
    send_keys(label, "^z");
    EXPECT_EQ(label.text(), "Sheet1"); // selected again, as when the rename began
    send_keys(label, "^y <end> 2");
    label.handle_event(Key::named(NamedKey::Enter), Modifiers::none());
    EXPECT_EQ(label.take_outcome(), LabelOutcome::committed("Costs2"));
    // The next rename starts with an empty history: Control+Z neither types nor goes back to
    // the previous rename's text.
    label.begin_edit();
    send_keys(label, "^z");
    EXPECT_EQ(label.text(), "Costs2");
    EXPECT_TRUE(label.is_editing());
}

TEST(EditHistory, KeepsTheLastHundredSteps) {
    text_edit::EditHistory h;
    std::string text;
    text_edit::EditCore core;
    for (int i = 0; i < 150; ++i) {
        const auto before = text_edit::selection_of(core);
        h.apply(text_edit::ChangeKind::Other, core.insert("x"), before, text, core); // never joins
    }
    int undone = 0;
    while (h.undo(text, core))
        ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(text, std::string(50, 'x'));
    EXPECT_FALSE(h.can_undo());
    EXPECT_TRUE(h.can_redo());
}

TEST(TextInput, AccessibleViewCountsCharactersAndPlacesThemWhereTheyWereDrawn) {
    auto input = TextInput::local();
    input.set_text("aé😀b");  // 4 characters, 8 bytes
    input.set_font_size(10); // 6 px a character with fixed metrics
    input.handle_event(Key::named(NamedKey::ArrowLeft), Modifiers::shifted());
    a11y::EditView view = input.accessible_view();
    EXPECT_EQ(view.text, "aé😀b");
    EXPECT_EQ(view.caret, 3u);
    EXPECT_EQ(view.anchor, 4u);
    EXPECT_FALSE(view.layout.has_value()); // not drawn yet

    input.apply_layout_external(Rect{100, 0, 300, 20});
    Scene scene;
    input.draw(scene, Affine::identity(), text_render::TextRenderer::with_fixed_metrics(), Theme{},
               presence::PresenceCtx::empty());
    view = input.accessible_view();
    ASSERT_TRUE(view.layout.has_value());
    EXPECT_EQ(view.layout->stops, (std::vector<double>{100, 106, 112, 118, 124}));
    EXPECT_GT(view.layout->top, 0.0);
    EXPECT_LT(view.layout->bottom, 20.0);
    EXPECT_NEAR(view.layout->top + view.layout->bottom, 20.0, 1e-9); // centred in the field

    // A text that grew since the last draw has no layout until it is drawn again.
    input.handle_event(Key::named(NamedKey::End), Modifiers::none());
    input.handle_event(Key::typed("x"), Modifiers::none());
    EXPECT_EQ(input.accessible_view().text, "aé😀bx");
    EXPECT_FALSE(input.accessible_view().layout.has_value());

    // A text longer than the field scrolls: the stops follow the drawn text off the field's left edge.
    input.set_text(std::string(60, 'w'));
    input.draw(scene, Affine::identity(), text_render::TextRenderer::with_fixed_metrics(), Theme{},
               presence::PresenceCtx::empty());
    view = input.accessible_view();
    ASSERT_TRUE(view.layout.has_value());
    EXPECT_LT(view.layout->stops.front(), 100.0);
    EXPECT_NEAR(view.layout->stops.back(), 298.0, 1e-9); // the caret at the end, 2 px inside
}

// The history keeps splices, not texts: sixty pastes of 1 MB hold the 60 MB of the text and
// little else, and every one of them can still be undone and redone.
TEST(EditHistory, PastesCostTheirTextOnce) {
    text_edit::EditHistory h;
    std::string text;
    text_edit::EditCore core;
    constexpr std::size_t kMb = std::size_t{1} << 20;
    for (int i = 0; i < 60; ++i) {
        const auto before = text_edit::selection_of(core);
        h.apply(text_edit::ChangeKind::Other, core.insert(std::string(kMb, static_cast<char>('a' + i % 26))),
                before, text, core);
    }
    EXPECT_EQ(text.size(), 60 * kMb);
    EXPECT_LT(h.bytes(), std::size_t{64} << 10);
    // Undoing hands the text over to the redo steps; the sum stays the same.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(h.undo(text, core));
    EXPECT_EQ(text.size(), 30 * kMb);
    EXPECT_LT(text.size() + h.bytes(), 60 * kMb + (std::size_t{64} << 10));
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(h.redo(text, core));
    ASSERT_EQ(text.size(), 60 * kMb);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(text[i * kMb], static_cast<char>('a' + i % 26)) << i;
    EXPECT_EQ(core.caret, text.size());
}

// What a step removed is the history's to keep; past the byte limit the oldest steps go, the
// newest always stays.
TEST(EditHistory, AByteLimitForgetsTheOldestSteps) {
    text_edit::EditHistory h(std::size_t{5} << 20);
    std::string text;
    text_edit::EditCore core;
    constexpr std::size_t kMb = std::size_t{1} << 20;
    // Each paste replaces the whole text, so each step keeps the 1 MB text it replaced.
    for (int i = 0; i < 10; ++i) {
        core.select_all(text);
        const auto before = text_edit::selection_of(core);
        h.apply(text_edit::ChangeKind::Other, core.insert(std::string(kMb, static_cast<char>('0' + i))),
                before, text, core);
    }
    EXPECT_LE(h.bytes(), std::size_t{5} << 20);
    int undone = 0;
    while (h.undo(text, core))
        ++undone;
    EXPECT_EQ(undone, 4);
    EXPECT_EQ(text, std::string(kMb, '5'));
    EXPECT_EQ(text_edit::selection_of(core), (text_edit::Selection{0, kMb}));

    // A single step over the limit is still kept.
    text_edit::EditHistory small(16);
    std::string t = "abc";
    text_edit::EditCore c;
    c.select_all(t);
    const auto before = text_edit::selection_of(c);
    small.apply(text_edit::ChangeKind::Other, c.delete_backward(t, 0), before, t, c);
    EXPECT_EQ(t, "");
    EXPECT_TRUE(small.undo(t, c));
    EXPECT_EQ(t, "abc");
}

// Runs join into one splice whichever way they grow; a text changed behind the history's back
// drops it rather than undoing into the wrong place.
TEST(EditHistory, RunsAreOneSpliceEach) {
    text_edit::EditHistory h;
    std::string text = "hello world";
    text_edit::EditCore core;
    core.anchor = core.caret = 5;
    // The selection is taken before the core makes the edit.
    auto change = [&](text_edit::ChangeKind kind, auto make) {
        const auto before = text_edit::selection_of(core);
        const text_edit::Edit e = make();
        h.apply(kind, e, before, text, core);
    };
    for (const char *c : {"X", "Y", "Z"})
        change(text_edit::ChangeKind::Typing, [&] { return core.insert(c); });
    EXPECT_EQ(text, "helloXYZ world");
    for (int i = 0; i < 4; ++i)
        change(text_edit::ChangeKind::DeleteBackward, [&] { return core.delete_backward(text, 0); });
    EXPECT_EQ(text, "hell world");
    for (int i = 0; i < 3; ++i)
        change(text_edit::ChangeKind::DeleteForward, [&] { return core.delete_forward(text, 0); });
    EXPECT_EQ(text, "hellrld");
    ASSERT_TRUE(h.undo(text, core));
    EXPECT_EQ(text, "hell world");
    ASSERT_TRUE(h.undo(text, core));
    EXPECT_EQ(text, "helloXYZ world");
    EXPECT_EQ(core.caret, 8u);
    ASSERT_TRUE(h.undo(text, core));
    EXPECT_EQ(text, "hello world");
    EXPECT_EQ(core.caret, 5u);
    EXPECT_FALSE(h.can_undo());
    ASSERT_TRUE(h.redo(text, core));
    ASSERT_TRUE(h.redo(text, core));
    ASSERT_TRUE(h.redo(text, core));
    EXPECT_EQ(text, "hellrld");

    text += "!"; // not through the history
    EXPECT_FALSE(h.undo(text, core));
    EXPECT_EQ(text, "hellrld!");
    EXPECT_FALSE(h.can_undo());
}

// A one-line field takes at most kMaxFieldBytes from typing and pasting: a paste that would make it
// longer is refused whole and noted for the owner to say so; typing at the limit types nothing.
// Control characters and what the filter drops do not count; a selection's bytes make room.
TEST(TextInput, HoldsAtMostItsLimitFromTypingAndPasting) {
    constexpr std::size_t limit = widget::kMaxFieldBytes;
    const std::string full(limit, 'x');
    struct Case {
        const char *name;
        std::string initial; // given by the program, caret at the end
        bool select_all;
        std::string paste;
        bool accepted;
        std::size_t size_after;
    } cases[] = {
        {"empty field, paste at the limit", "", false, full, true, limit},
        {"empty field, paste one byte over", "", false, full + "x", false, 0},
        {"a two-byte character over the limit", "", false, std::string(limit - 1, 'a') + "é", false, 0},
        {"control characters do not count", "", false, full + "\x01\x02", true, limit},
        {"line breaks count as spaces", "", false, std::string(limit - 1, 'a') + "\r\n", false, 0},
        {"the rest of the field counts", std::string(4000, 'a'), false, std::string(96, 'b'), true, limit},
        {"the rest of the field counts, one over", std::string(4000, 'a'), false, std::string(97, 'b'), false,
         4000},
        {"a selection makes room", std::string(4000, 'a'), true, full, true, limit},
        {"a 15 MB clipboard", "B2", false, std::string(15u << 20, 'y'), false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto input = TextInput::local();
        input.set_text(c.initial);
        if (c.select_all) input.handle_event(Key::character("a"), Modifiers::ctrl());
        text_selection::clipboard_copy(c.paste);
        input.paste(text_selection::clipboard_read());
        EXPECT_EQ(input.text().size(), c.size_after);
        EXPECT_EQ(input.take_overlong_paste(), !c.accepted);
        EXPECT_FALSE(input.take_overlong_paste()); // told once
        EXPECT_FALSE(input.take_refused_paste());
    }

    // Typing at the limit types nothing and is no refused paste; deleting makes room again.
    auto input = TextInput::local();
    input.set_text(full);
    EXPECT_TRUE(input.handle_event(Key::typed("z"), Modifiers::none()).consumed);
    EXPECT_TRUE(
        input.handle_event(Key{NamedKey::Space, std::string(" "), true, false}, Modifiers::none()).consumed);
    EXPECT_EQ(input.text(), full);
    EXPECT_FALSE(input.take_overlong_paste());
    input.handle_event(Key::named(NamedKey::Backspace), Modifiers::none());
    input.handle_event(Key::typed("z"), Modifiers::none());
    EXPECT_EQ(input.text(), std::string(limit - 1, 'x') + "z");

    // A longer text from the program is kept whole: it can be shortened, never lengthened.
    input.set_text(std::string(limit + 50, 'p'));
    EXPECT_EQ(input.text().size(), limit + 50);
    input.handle_event(Key::typed("z"), Modifiers::none());
    EXPECT_EQ(input.text().size(), limit + 50);
    input.handle_event(Key::named(NamedKey::Backspace), Modifiers::none());
    EXPECT_EQ(input.text().size(), limit + 49);
    input.select(0, 3);
    input.handle_event(Key::typed("z"), Modifiers::none()); // three bytes become one
    EXPECT_EQ(input.text().size(), limit + 47);
    input.handle_event(Key::character("a"), Modifiers::ctrl());
    input.handle_event(Key::typed("q"), Modifiers::none());
    EXPECT_EQ(input.text(), "q");

    // The rename field holds to the same limit.
    auto label = EditableLabel::create("Sheet1");
    label.begin_edit();
    text_selection::clipboard_copy(full + "x");
    EXPECT_TRUE(label.handle_event(Key::character("v"), Modifiers::ctrl()));
    label.paste(text_selection::clipboard_read());
    EXPECT_EQ(label.text(), "Sheet1");
    EXPECT_TRUE(label.take_overlong_paste());
    text_selection::clipboard_copy(full);
    label.paste(text_selection::clipboard_read());
    EXPECT_EQ(label.text(), full);
    EXPECT_FALSE(label.take_overlong_paste());
}

// A key held with Control or Super types nothing into a field, whatever text the press carries;
// the field's own shortcuts keep their meaning. Alt (and AltGr) still type.
TEST(TextInput, ShortcutKeysTypeNothing) {
    const Modifiers ctrl = Modifiers::ctrl();
    const Modifiers super{false, false, false, true};
    const Modifiers alt{false, false, true, false};
    struct Case {
        const char *name;
        Key key;
        Modifiers mods;
        const char *text;
        bool consumed;
    } cases[] = {
        {"Control+S", Key::character("s"), ctrl, "Total", false},
        {"Control+E with its letter as text", Key::character("e", "e"), ctrl, "Total", false},
        {"Control+Shift+J", Key::character("J", "J"), Modifiers{true, true, false, false}, "Total", false},
        {"Control+1 whose layout types 1", Key::character("1", "1"), ctrl, "Total", false},
        {"Super+B", Key::character("b", "b"), super, "Total", false},
        {"Control+Space", Key::named(NamedKey::Space), ctrl, "Total", false},
        {"Control+A still selects", Key::character("a"), ctrl, "Total", true},
        {"Super+X still cuts what Control+A selected", Key::character("x"), super, "", true},
        {"Control+Z still undoes the typing", Key::character("z"), ctrl, "", true},
        {"Alt+s types", Key::character("s", "s"), alt, "Totals", true},
        {"AltGr+q types its @", Key::character("q", "@"), alt, "Total@", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto input = TextInput::local();
        send_keys(input, "Total");
        if (c.key.character_text() && *c.key.character_text() == "x")
            input.handle_event(Key::character("a"), Modifiers::ctrl());
        EXPECT_EQ(input.handle_event(c.key, c.mods).consumed, c.consumed);
        EXPECT_EQ(input.text(), c.text);
    }
}

// A field types what the layout composed, as the cell edit does: Space after a dead key types the
// apostrophe, a second dead key its accent, a dead key alone nothing; BackSpace and the arrows take
// whole user-perceived characters. The same editor serves the name box, the palette and renames.
TEST(TextInput, TypesWhatTheLayoutComposedAndDeletesWholeCharacters) {
    const Key dead = Key::named(NamedKey::Other);
    auto input = TextInput::local();
    for (const Key &k : {Key::typed("d"), Key::typed("o"), Key::typed("n"), dead,
                         Key{NamedKey::Space, std::string("'"), true, false}, Key::typed("t"), dead,
                         Key{NamedKey::Other, std::string("\xC2\xB4"), true, false}, dead,
                         Key::character("e", "\xC3\xA9"), Key::named(NamedKey::Space)})
        input.handle_event(k, Modifiers::none());
    EXPECT_EQ(input.text(), "don't\xC2\xB4\xC3\xA9");

    const std::string coder = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"; // 👩‍💻
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";             // 👍🏽
    auto label = EditableLabel::create("x");
    label.begin_edit();
    label.handle_event(Key::named(NamedKey::End), Modifiers::none());
    label.handle_event(Key::typed(coder), Modifiers::none());
    label.handle_event(Key::typed(thumb), Modifiers::none());
    label.handle_event(Key::named(NamedKey::Backspace), Modifiers::none());
    EXPECT_EQ(label.text(), "x" + coder);
    label.handle_event(Key::named(NamedKey::ArrowLeft), Modifiers::none());
    label.handle_event(Key::typed("y"), Modifiers::none());
    EXPECT_EQ(label.text(), "xy" + coder);
    label.handle_event(Key::named(NamedKey::Delete), Modifiers::none());
    EXPECT_EQ(label.text(), "xy");
}
