/*
 * Tests the command palette and how its invocations are run. Helpers build specs whose encoder
 * returns an EncodedAction, and filled() puts three entries into a closed palette. The palette
 * tests drive it with key events and check filtering, cursor limits, argument prompts, geometry
 * and drawing. The invocation test registers a decoder for "demo.action" so launch::run_invocation
 * can apply actions to the document. It also uses OpWidget to take operations either at once or as
 * pending ones that are polled until finished.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/command_palette.hpp"
#include "platform/orvu_ui/invocation.hpp"

using namespace orvu_ui;
using namespace orvu_ui::widget;
using command_palette::CommandEntry;
using command_palette::CommandPalette;
using event::Key;
using event::NamedKey;
using orvu_actions::action::EncodedAction;
using orvu_actions::resource::ActionSpec;
using orvu_actions::resource::FlatAction;

namespace {

ActionSpec plain_spec(std::string name, std::string label, std::string type_id = "demo.action") {
    return ActionSpec(std::move(name), std::move(label), [type_id, label](const orvu_actions::params::ActionArgs&) {
        // The payload is the label in double quotes, so the label refuse gives the payload
        // "\"refuse\"", which PutHandler::apply matches and refuses.
        return EncodedAction{type_id, "\"" + label + "\""};
    });
}

ActionSpec go_to_spec() {
    return ActionSpec("go-to-cell", "Go to cell…",
                      [](const orvu_actions::params::ActionArgs& a) {
                          // Without a reference argument the payload falls back to "?".
                          return EncodedAction{"demo.operation", a.text("reference").value_or("?")};
                      })
        .with_input(orvu_actions::resource::derive_input({{"reference", "Cell reference", true}}, "e.g. B12"));
}

// Every test entry sits on the same resource, so entries differ only in their spec.
FlatAction flat(ActionSpec spec) { return FlatAction{"demo.sheet:1", "sheet", "Budget", std::move(spec)}; }

CommandPalette filled() {
    auto p = CommandPalette::commands();
    auto go = CommandEntry::from_flat_action(flat(go_to_spec()));
    // E2 is the text the argument prompt starts with when this entry is activated from the list.
    go.set_text("E2");
    p.push(go);
    // Entries are indexed in push order: 0 go-to-cell, 1 delete row, 2 insert row. The
    // visible_entries and set_cursor checks rely on this order.
    p.push(CommandEntry::from_flat_action(flat(plain_spec("delete-row-active", "Delete row").destructive())));
    p.push(CommandEntry::from_flat_action(flat(plain_spec("insert-row-active", "Insert row above"))));
    return p;
}

// Every key sent through this helper must be consumed; a key the palette ignores fails the test
// without stopping it.
void key(CommandPalette& p, Key k) { EXPECT_TRUE(p.handle_event(k, {})); }

} // namespace

TEST(CommandPalette, FiltersMovesAndRunsAPlainEntryOnce) {
    auto p = filled();
    EXPECT_FALSE(p.is_open());
    p.open();
    EXPECT_EQ(p.visible_entries().size(), 3u);
    for (const char* c : {"r", "o", "w"})
        key(p, Key::typed(c));
    // Typing "row" keeps the two row entries, indexes 1 and 2; "Go to cell…" has no "row" in it.
    EXPECT_EQ(p.visible_entries(), (std::vector<std::size_t>{1, 2}));
    key(p, Key::named(NamedKey::ArrowDown));
    // The cursor counts visible rows, so with two rows it goes no higher than 1.
    key(p, Key::named(NamedKey::ArrowDown)); // stays on the last row
    EXPECT_EQ(p.cursor(), 1u);
    key(p, Key::named(NamedKey::Enter));
    EXPECT_FALSE(p.is_open());
    auto inv = p.take_palette_invocation();
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->action.name(), "insert-row-active");
    EXPECT_TRUE(inv->args.empty());
    // Taking the invocation leaves none behind, so a second take gives nothing.
    EXPECT_FALSE(p.take_palette_invocation()); // taken once
}

TEST(CommandPalette, ArgumentPromptStartsWithTheEntryText) {
    auto p = filled();
    p.open();
    // Right after open the selection is row 0, go-to-cell, whose argument makes activation prompt
    // first.
    p.activate_selected(); // go-to-cell asks for its argument
    EXPECT_TRUE(p.is_prompting());
    EXPECT_FALSE(p.has_pending_invocation());
    key(p, Key::typed("b"));
    key(p, Key::typed("7"));
    key(p, Key::named(NamedKey::Enter));
    auto inv = p.take_pending_invocation();
    ASSERT_TRUE(inv);
    EXPECT_EQ(inv->args.text("reference"), std::optional<std::string>("b7")); // the prefilled E2 was replaced

    // Opened straight into a prompt, the text is kept and typing appends.
    p.open_action_argument(CommandEntry::from_flat_action(flat(go_to_spec())), "Title | line");
    EXPECT_TRUE(p.is_prompting());
    key(p, Key::typed("!"));
    key(p, Key::named(NamedKey::Enter));
    EXPECT_EQ(p.take_pending_invocation()->args.text("reference"), std::optional<std::string>("Title | line!"));

    p.open_action_argument(CommandEntry::from_flat_action(flat(go_to_spec())), "x");
    key(p, Key::named(NamedKey::Escape));
    EXPECT_FALSE(p.is_open());
    EXPECT_FALSE(p.has_pending_invocation());
}

TEST(CommandPalette, GeometryDrawingAndBindings) {
    auto p = filled();
    p.open();
    const auto size = p.desired_size();
    EXPECT_DOUBLE_EQ(size.width, CommandPalette::kWidth);
    // Height is 8 above the 36-high query field, 8 below it, 32 for each of the 3 visible rows and
    // 8 at the bottom: 156 in all.
    EXPECT_DOUBLE_EQ(size.height, 8 + 36 + 8 + 3 * 32 + 8);
    p.set_rect(Rect{100, 50, 100 + size.width, 50 + size.height});
    // y = 50 + 8 + 36 + 8 + 32 + 5 = 139 is 5 into the second row, which starts at 50 + 52 + 32 =
    // 134, so the row is 1.
    EXPECT_EQ(p.row_at(120, 50 + 8 + 36 + 8 + 32 + 5), std::optional<std::size_t>(1));
    EXPECT_FALSE(p.row_at(120, 60).has_value()); // the query field
    // This point lies left of and above the rect, which starts at x 100, y 50.
    EXPECT_FALSE(p.row_at(10, 10).has_value());
    p.set_cursor(1);
    p.activate_selected();
    // The entry at index 1 is picked by set_cursor alone, with no query typed since open.
    EXPECT_EQ(p.take_pending_invocation()->action.name(), "delete-row-active");

    p.open();
    Scene scene;
    p.draw(scene, Affine::identity(), text_render::TextRenderer::with_fixed_metrics(), Theme{},
           presence::PresenceCtx::empty());
    const auto texts = scene.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Delete row"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Type a command"), texts.end());
    EXPECT_EQ(p.control_action_bindings().size(), 4u);
    // One typed event carrying three characters matches no entry.
    key(p, Key::typed("zzz"));
    EXPECT_TRUE(p.visible_entries().empty());
    // With no visible entry, activation does nothing and the palette stays open.
    p.activate_selected(); // nothing to run
    EXPECT_TRUE(p.is_open());
    // With no rows the height still holds one 32-high row: 8 + 36 + 8 + 32 + 8 = 92.
    EXPECT_DOUBLE_EQ(p.desired_size().height, 8 + 36 + 8 + 32 + 8);
}

namespace {

// apply writes the payload under "last" at the document root, or fails with a refusal when the
// payload is exactly "\"refuse\"".
class PutHandler : public orvu_actions::action::ActionHandler {
  public:
    explicit PutHandler(std::string v) : value_(std::move(v)) {}
    std::string describe() const override { return "put " + value_; }
    std::expected<void, orvu_actions::action::ActionError> apply(crdt::Document& doc) override {
        if (value_ == "\"refuse\"")
            return std::unexpected(orvu_actions::action::ActionError::refused("refused here"));
        (void)doc.put(crdt::ObjId::root(), "last", crdt::Scalar::str(value_));
        return {};
    }
    bool read_only() const override { return false; }

  private:
    std::string value_;
};

// Turns any payload into a PutHandler; it is registered only for "demo.action", so other type ids
// have no decoder.
class PutDecoder : public orvu_actions::registry::ActionDecoder {
  public:
    orvu_actions::registry::DecodeResult decode(std::string_view payload) const override {
        return std::make_unique<PutHandler>(std::string(payload));
    }
};

// Claims the "demo.operation" namespace. perform_operation records "kind:payload" and handles the
// operation at once. begin_operation remembers the id and reports it pending, and poll_operation
// completes only that id, once per setting of finished.
class OpWidget : public Widget {
  public:
    std::vector<std::string> operation_namespaces() const override { return {"demo.operation"}; }
    PerformResult perform_operation(OpKind kind, const EncodedAction& op) override {
        performed.push_back(std::string(op_kind_name(kind)) + ":" + op.payload);
        return PerformResult::handled();
    }
    BeginResult begin_operation(const OpId& id, OpKind, const EncodedAction&) override {
        begun = id;
        return BeginResult::pending();
    }
    std::optional<OperationOutcome> poll_operation(const OpId& id, bool) override {
        if (!finished || id != begun)
            return std::nullopt;
        // Clearing the flag makes each completion come out of a single poll only.
        finished = false;
        return OperationOutcome::completed();
    }
    std::vector<std::string> performed;
    OpId begun{};
    bool finished = false;
};

} // namespace

TEST(Invocation, ActionsGoThroughTheRegistryAndOperationsToTheWidget) {
    app::App app;
    app::App::action_registry_mut(app).insert("demo.action", std::make_unique<PutDecoder>());
    state::State state;
    OpWidget root;

    command_palette::PaletteInvocation act{flat(plain_spec("insert-row-active", "Insert row above")), {}};
    auto r = launch::run_invocation(root, app, state, act, "org.orvu.Test");
    EXPECT_EQ(r.kind, launch::InvocationResult::Kind::Dispatched) << r.message;
    auto stored = state.document().get(crdt::ObjId::root(), "last");
    ASSERT_TRUE(stored && *stored);

    command_palette::PaletteInvocation refused{flat(plain_spec("x", "refuse")), {}};
    r = launch::run_invocation(root, app, state, refused, "org.orvu.Test");
    EXPECT_EQ(r.kind, launch::InvocationResult::Kind::Failed);
    EXPECT_EQ(r.message, "refused here");
    EXPECT_EQ(r.cause, widget::InvocationFailure::Kind::Refused);

    command_palette::PaletteInvocation unknown{flat(plain_spec("x", "y", "other.type")), {}};
    // "other.type" has no registered decoder, so the run fails.
    EXPECT_EQ(launch::run_invocation(root, app, state, unknown, "t").kind, launch::InvocationResult::Kind::Failed);

    // With operation class 2 the payload goes to perform_operation and shows up in the widget's
    // record as kind View with the reference B7.
    command_palette::PaletteInvocation go{flat(go_to_spec().with_operation_class(2)), {{"reference", "B7"}}};
    r = launch::run_invocation(root, app, state, go, "t");
    EXPECT_EQ(r.kind, launch::InvocationResult::Kind::Performed);
    EXPECT_EQ(root.performed, std::vector<std::string>{"View:B7"});

    command_palette::PaletteInvocation lifecycle{
        flat(go_to_spec().with_operation_class(1).execution(orvu_actions::resource::Execution::Lifecycle)),
        {{"reference", "C1"}}};
    // Lifecycle execution goes through begin_operation, so the result is Pending and carries an op
    // id to poll.
    r = launch::run_invocation(root, app, state, lifecycle, "t");
    ASSERT_EQ(r.kind, launch::InvocationResult::Kind::Pending);
    ASSERT_TRUE(r.op_id);
    launch::PendingOperations ops;
    ops.add(*r.op_id);
    // A poll gives nothing until the widget reports an outcome; a finished id is then removed,
    // leaving the set empty.
    EXPECT_TRUE(ops.poll(root).empty());
    root.finished = true;
    const auto done = ops.poll(root);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].first, *r.op_id);
    EXPECT_EQ(ops.size(), 0u);
}
