// The palette's search over a provider that answers on the search worker: results after the
// commands, answers to replaced queries dropped, choosing a result, and the shell opening it.
#include <gtest/gtest.h>

#include "platform/orvu_ui/command_palette.hpp"
#include "platform/orvu_ui/search_surface.hpp"
#include "tests/orvu_ui/held_provider.hpp"

using namespace orvu_ui;
using event::Key;
using event::NamedKey;
using orvu_actions::action::EncodedAction;
using orvu_actions::resource::ActionSpec;
using orvu_ui::testing::HeldProvider;
using orvu_ui::testing::result;
using orvu_ui::testing::wait_until;
using widget::command_palette::CommandEntry;
using widget::command_palette::CommandPalette;

namespace {

// Returns an open palette with the default commands plus one flat action titled "Row thing", and
// with the given provider answering searches. The query "row" therefore matches exactly one
// command entry.
CommandPalette palette_with(std::shared_ptr<HeldProvider> provider) {
    auto p = CommandPalette::commands();
    p.push(CommandEntry::from_flat_action(
        {"demo.sheet:1", "sheet", "Budget", ActionSpec("row-thing", "Row thing", [](const auto &) {
             return EncodedAction{"demo.action", "1"};
         })}));
    p.set_search_provider(provider);
    p.open();
    return p;
}

// Sends one typed key per character, so each character edits the query on its own.
void type(CommandPalette &p, std::string_view text) {
    for (char c : text)
        p.handle_event(Key::typed(std::string(1, c)), {});
}

} // namespace

TEST(PaletteSearch, ResultsFollowTheCommandsAndAreChosen) {
    auto provider = std::make_shared<HeldProvider>();
    auto p = palette_with(provider);
    type(p, "row");
    // Repeats poll_search until it reports arrived results or wait_until gives up.
    ASSERT_TRUE(wait_until([&] { return p.poll_search(); }));
    EXPECT_EQ(p.visible_entries().size(), 1u);
    ASSERT_EQ(p.visible_results().size(), 2u);
    // One matching command plus two results makes three rows.
    EXPECT_EQ(p.row_count(), 3u);
    // With three rows the expected height is 8 + 36 + 8 + 96 + 8 = 156.
    EXPECT_DOUBLE_EQ(p.desired_size().height, 8 + 36 + 8 + 3 * 32 + 8);

    Scene scene;
    p.set_rect(Rect{0, 0, CommandPalette::kWidth, p.desired_size().height});
    p.draw(scene, Affine::identity(), text_render::TextRenderer::with_fixed_metrics(), Theme{},
           presence::PresenceCtx::empty());
    const auto texts = scene.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Row thing"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "row 1"), texts.end());

    // The rows are the command, then "row 0", then "row 1", so two ArrowDown presses land on "row
    // 1".
    p.handle_event(Key::named(NamedKey::ArrowDown), {});
    p.handle_event(Key::named(NamedKey::ArrowDown), {});
    p.handle_event(Key::named(NamedKey::Enter), {});
    EXPECT_FALSE(p.is_open());
    // Choosing a search result closes the palette without producing a command invocation. The
    // choice can be taken only once.
    EXPECT_FALSE(p.take_palette_invocation());
    auto choice = p.take_search_choice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->result.title, "row 1");
    EXPECT_FALSE(p.take_search_choice()); // taken once
}

TEST(PaletteSearch, ShowsNoAnswerToAQueryItNoLongerHas) {
    auto provider = std::make_shared<HeldProvider>();
    auto p = palette_with(provider);
    type(p, "q");
    ASSERT_TRUE(wait_until([&] { return p.poll_search(); }));
    EXPECT_EQ(p.visible_results().size(), 2u);
    // While held, the provider gives no answer until release.
    provider->hold();
    type(p, "z");
    // Results for "q" are dropped as soon as the query becomes "qz", before any answer arrives.
    EXPECT_TRUE(p.visible_results().empty()); // "q"'s results are not "qz"'s
    EXPECT_FALSE(p.poll_search());
    // Enter with nothing listed yet runs the first row once the answer comes.
    p.handle_event(Key::named(NamedKey::Enter), {});
    EXPECT_TRUE(p.is_open());
    provider->release();
    ASSERT_TRUE(wait_until([&] { return p.poll_search(); }));
    EXPECT_FALSE(p.is_open());
    auto choice = p.take_search_choice();
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->result.title, "qz 0");
}

namespace {

// Resolves "thing:ok" only; its open operation is performed or refused as told.
class ResolvingWidget final : public widget::Widget {
  public:
    std::vector<std::string> operation_namespaces() const override { return {"demo.operation"}; }
    std::optional<orvu_actions::resource::Resource> resolve_address(crdt::Document &,
                                                                    std::string_view address) override {
        // Only "thing:ok" resolves; any other address gives nullopt, which serve_palette reports
        // as Unresolved with the result's title.
        if (address != "thing:ok") return std::nullopt;
        return orvu_actions::resource::new_resource("thing:ok", "thing", "Ok")
            .with_action(ActionSpec("open", "Open", [](const auto &) {
                             return EncodedAction{"demo.operation", "open"};
                         }).with_operation_class(orvu_actions::resource::VIEW_OPERATION));
    }
    // Every payload is recorded, whether or not it is refused, so the test can see that "open" was
    // performed.
    widget::PerformResult perform_operation(widget::OpKind, const EncodedAction &op) override {
        performed.push_back(op.payload);
        return refuse ? widget::PerformResult::failed("it is gone") : widget::PerformResult::handled();
    }
    // exchange clears the choice as it returns it, so a second serve_palette finds nothing and
    // returns false.
    std::optional<widget::command_palette::SearchChoice> take_search_choice() override {
        return std::exchange(choice, std::nullopt);
    }
    void report_invocation_failure(const widget::InvocationFailure &f) override { failures.push_back(f); }

    std::optional<widget::command_palette::SearchChoice> choice;
    std::vector<std::string> performed;
    std::vector<widget::InvocationFailure> failures;
    bool refuse = false;
};

} // namespace

// serve_palette takes the root's search choice, resolves its address and performs the open
// action's operation. A refused operation is reported as OperationFailed with the refusal message,
// and an address that does not resolve is reported as Unresolved.
TEST(SearchSurface, OpensAChosenResultThroughItsResourceAndReportsFailures) {
    app::App app;
    state::State state;
    ResolvingWidget root;
    launch::PendingOperations ops;

    root.choice = widget::command_palette::SearchChoice{result("Ok", "thing:ok")};
    EXPECT_TRUE(launch::serve_palette(root, app, state, ops, "t"));
    EXPECT_EQ(root.performed, std::vector<std::string>{"open"});
    EXPECT_TRUE(root.failures.empty());
    EXPECT_FALSE(launch::serve_palette(root, app, state, ops, "t")); // nothing left

    root.refuse = true;
    root.choice = widget::command_palette::SearchChoice{result("Ok", "thing:ok")};
    launch::serve_palette(root, app, state, ops, "t");
    root.choice = widget::command_palette::SearchChoice{result("Gone", "thing:gone")};
    launch::serve_palette(root, app, state, ops, "t");
    using Kind = widget::InvocationFailure::Kind;
    EXPECT_EQ(root.failures, (std::vector<widget::InvocationFailure>{{Kind::OperationFailed, "it is gone"},
                                                                     {Kind::Unresolved, "Gone"}}));
}

// The query is a one-line field: a paste longer than it holds is refused, so no search ever runs
// with a longer text; one at the limit is searched for as it is. The argument prompt holds the same.
TEST(PaletteSearch, NeverSearchesForMoreThanTheFieldHolds) {
    auto provider = std::make_shared<HeldProvider>();
    auto p = palette_with(provider);
    // The field holds exactly kMaxFieldBytes bytes, so this string plus one more character is one
    // byte too long.
    const std::string full(widget::kMaxFieldBytes, 'q');
    text_selection::clipboard_copy(full + "q");
    // Ctrl+V is accepted as an event, but the text arrives through paste, which gets what
    // clipboard_read returns.
    EXPECT_TRUE(p.handle_event(Key::character("v"), event::Modifiers::ctrl()));
    p.paste(text_selection::clipboard_read());
    // An overlong paste is refused whole: the query stays empty, no search starts, and the flag
    // reads true once and is then cleared.
    EXPECT_EQ(p.query(), "");
    EXPECT_FALSE(p.search_pending());
    EXPECT_TRUE(p.take_overlong_paste());
    EXPECT_FALSE(p.take_overlong_paste());

    text_selection::clipboard_copy(full);
    p.paste(text_selection::clipboard_read());
    EXPECT_EQ(p.query(), full);
    EXPECT_FALSE(p.take_overlong_paste());
    ASSERT_TRUE(wait_until([&] { return p.poll_search(); }));
    ASSERT_FALSE(p.visible_results().empty());
    // HeldProvider titles each result with the query followed by its index, so the full-length
    // query is searched for unchanged.
    EXPECT_EQ(p.visible_results().front().title, full + " 0");
    // At the limit a typed character is dropped and starts no new search.
    type(p, "z"); // typing at the limit types nothing
    EXPECT_EQ(p.query(), full);
    EXPECT_FALSE(p.search_pending());

    p.open_action_argument(p.entries().front(), "Title");
    text_selection::clipboard_copy(full);
    p.paste(text_selection::clipboard_read());
    EXPECT_TRUE(p.take_overlong_paste());
    // The prompt keeps its earlier text "Title", because the full-length paste does not fit after
    // it and is refused.
    EXPECT_EQ(p.prompt_view()->text, "Title");
}
