/*
 * Checks how encoded workbook actions are decoded through the registry and how typed actions are
 * dispatched onto a document. Decode failures come back as Decode errors, and validation happens
 * on apply. dispatch_typed_action fills a HeadsSlot with the heads from before the first
 * successful action and reports successes to a recorder bound to the same document.
 */
#include "src/actions/dispatch.hpp"

#include <gtest/gtest.h>

#include "platform/orvu_actions/executor.hpp"
#include "platform/orvu_ui/bound_dispatch_hooks.hpp"
#include "src/actions/encoding.hpp"
#include "tests/actions/workbook_fixture.hpp"

namespace {

using namespace plenko::actions;
using namespace plenko::actions::testing;
using orvu_actions::action::ActionError;
using orvu_actions::action::EncodedAction;
using orvu_actions::context::ActionContext;
using orvu_ui::bound_dispatch::TypedActionRecorder;

// A context with only a history label, shared by every dispatch here.
const ActionContext CONTEXT{"Edit cell", {}, {}};

TEST(Decoder, RegisteredUnderPlenkoAction) {
    orvu_actions::registry::ActionRegistry registry;
    register_action_namespace(registry);
    ASSERT_TRUE(registry.contains("plenko.action"));
    EXPECT_EQ(registry.size(), 1u);

    // describe gives a field-by-field form of the decoded action, and the handler is not
    // read-only.
    auto handler = registry.decode({"plenko.action", R"({"DeleteRow":{"sheet":0,"sheet_id":"s","at":4}})"});
    ASSERT_TRUE(handler.has_value());
    EXPECT_EQ((*handler)->describe(), R"(DeleteRow { sheet: 0, sheet_id: "s", at: 4 })");
    EXPECT_FALSE((*handler)->read_only());
    EXPECT_EQ(static_cast<PlenkoActionHandler &>(**handler).action(), PlenkoAction(DeleteRow{0, "s", 4}));

    // Registering again replaces the decoder; another namespace gets its own.
    register_action_namespace(registry);
    register_typed_provider(registry, "plenko.other");
    EXPECT_EQ(registry.size(), 2u);
    auto other = registry.decode({"plenko.other", "[]"});
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().get_if<ActionError::Decode>()->type_id, "plenko.other");
}

TEST(Decoder, MalformedPayloadsGiveDecode) {
    // Each payload must fail cleanly: an empty object, a valid action with trailing text, empty
    // text, 100000 nested brackets, and an unterminated string of 8388608 characters. The error
    // keeps the type id and a nonempty source.
    for (std::string payload :
         {std::string("{}"), std::string(R"({"AddSheet":{"name":"N","new_sheet_id":"n"}} x)"),
          std::string(""), std::string(100000, '['), std::string("\"") + std::string(1 << 23, 'a')}) {
        auto result = decode_action_payload("plenko.action", payload);
        ASSERT_FALSE(result.has_value()) << payload.substr(0, 40);
        const auto *decode = result.error().get_if<ActionError::Decode>();
        ASSERT_NE(decode, nullptr);
        EXPECT_EQ(decode->type_id, "plenko.action");
        EXPECT_FALSE(decode->source.empty());
    }
    TypedActionProvider provider("plenko.action");
    // decode_once takes the provider as an rvalue, so it is moved from and used once.
    EXPECT_TRUE(
        std::move(provider).decode_once(R"({"AddSheet":{"name":"N","new_sheet_id":"n"}})").has_value());
}

// Encoded actions from the framework are validated when the executor applies them.
TEST(Decoder, DecodedActionsAreValidatedOnApply) {
    orvu_actions::registry::ActionRegistry registry;
    register_action_namespace(registry);
    crdt::Document d = three_sheets();
    orvu_actions::executor::LocalTransport transport;
    const auto actor = d.actor_id().bytes();

    // Success applies the write and sends one change through the transport.
    auto ok = orvu_actions::executor::dispatch_encoded(
        d, registry, encode_workbook_action(SetCell{0, ID_C, 0, 0, "hi", {}}), transport, actor, CONTEXT);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(view_of(d, 2).raw.at({0, 0}), "hi");
    EXPECT_EQ(transport.sent().size(), 1u);

    // The format spec Number fails validation, and the transport count stays at 1, so nothing is
    // sent.
    auto refused = orvu_actions::executor::dispatch_encoded(
        d, registry, encode_workbook_action(SetCell{0, ID_C, 0, 0, "hi", "Number"}), transport, actor,
        CONTEXT);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), ActionError::refused("cell format is invalid"));
    EXPECT_EQ(transport.sent().size(), 1u);
}

TEST(Dispatch, RefusalLeavesTheSlotAndTheDocument) {
    crdt::Document d = three_sheets();
    HeadsSlot slot;
    const auto heads = d.heads();
    // Row index 1048576 is past the grid, so the action is refused; the slot stays empty and the
    // heads are unchanged.
    auto result = dispatch_typed_action(slot, d, "plenko.action", DeleteRow{0, ID_C, 1048576}, CONTEXT);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), ActionError::refused("row is outside the workbook grid"));
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(d.heads(), heads);

    // Text without a JSON form cannot even be encoded.
    auto unencodable =
        dispatch_typed_action(slot, d, "plenko.action", SetCell{0, ID_C, 0, 0, "\xff", {}}, CONTEXT);
    ASSERT_FALSE(unencodable.has_value());
    EXPECT_TRUE(unencodable.error().is<ActionError::Encode>());
    EXPECT_FALSE(slot.has_value());
    EXPECT_EQ(d.heads(), heads);
}

// The slot keeps the heads from before the first action, and later successes do not overwrite it,
// so several edits share one before state until the slot is reset.
TEST(Dispatch, TheSlotKeepsTheHeadsFromBeforeTheFirstAction) {
    crdt::Document d = three_sheets();
    HeadsSlot slot;
    const auto first = d.heads();
    ASSERT_TRUE(dispatch_typed_action(slot, d, "plenko.action", SetCell{0, ID_A, 0, 0, "1", {}}, CONTEXT));
    EXPECT_EQ(slot, first);
    ASSERT_TRUE(dispatch_typed_action(slot, d, "plenko.action", SetCell{0, ID_A, 0, 1, "2", {}}, CONTEXT));
    EXPECT_EQ(slot, first);
    EXPECT_NE(d.heads(), first);
    EXPECT_EQ(view_of(d, 0).raw.size(), 2u);

    // Once the framework has taken them, the next action fills the slot anew.
    slot.reset();
    const auto second = d.heads();
    // A failed action after a reset leaves the slot empty; the next success fills it with the
    // heads from just before that success.
    ASSERT_FALSE(dispatch_typed_action(slot, d, "plenko.action", DeleteSheet{0, ID_NEW}, CONTEXT));
    EXPECT_FALSE(slot.has_value());
    ASSERT_TRUE(dispatch_typed_action(slot, d, "plenko.action", DeleteSheet{0, ID_B}, CONTEXT));
    EXPECT_EQ(slot, second);
}

// A recorder bound to d sees the one successful rename with its before and after heads; the
// empty-name rename is refused and not recorded.
TEST(Dispatch, ReportsToTheBoundDispatchHookOnlyWhenItGaveHeads) {
    crdt::Document d = three_sheets();
    HeadsSlot slot;
    {
        TypedActionRecorder recorder(d);
        const auto before = d.heads();
        ASSERT_TRUE(dispatch_typed_action(slot, d, "plenko.action", RenameSheet{0, ID_A, "X"}, CONTEXT));
        ASSERT_FALSE(dispatch_typed_action(slot, d, "plenko.action", RenameSheet{0, ID_A, ""}, CONTEXT));
        ASSERT_EQ(recorder.records().size(), 1u);
        EXPECT_EQ(recorder.records()[0].before, before);
        EXPECT_EQ(recorder.records()[0].after, d.heads());
        EXPECT_EQ(slot, before);
    }
    // Without a recording the hook gives nothing; the heads are still kept.
    crdt::Document other = three_sheets();
    // This recorder is bound to d but the dispatch runs on other, so it records nothing, while the
    // slot is still filled.
    TypedActionRecorder elsewhere(d);
    HeadsSlot other_slot;
    const auto before = other.heads();
    ASSERT_TRUE(
        dispatch_typed_action(other_slot, other, "plenko.action", RenameSheet{0, ID_A, "X"}, CONTEXT));
    EXPECT_TRUE(elsewhere.records().empty());
    EXPECT_EQ(other_slot, before);
}

} // namespace
