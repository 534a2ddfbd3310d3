/*
 * Exercises the action executor and registry with a recording handler and a decoder stub. Dispatch
 * applies a handler to the document before returning, then replicates the encoded action with the
 * actor's bytes through a LocalTransport, whose sent list shows what went out. A handler error
 * comes back as given and stops replication, and read-only handlers apply without replicating. The
 * registry keeps one decoder per type, a later insert replacing an earlier one, refuses unknown
 * types and feeds dispatch_encoded; ActionError's texts are pinned per kind.
 */
#include "platform/orvu_actions/executor.hpp"

#include "platform/crdt/document.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using orvu_actions::action::ActionError;
using orvu_actions::action::ActionHandler;
using orvu_actions::action::EncodedAction;
using orvu_actions::executor::LocalTransport;

// A function-local static gives each test the same document, built on first use; tests compare
// only its address.
crdt::Document &test_document() {
    static crdt::Document doc;
    return doc;
}

// fail is returned only after the call has been counted and the document recorded, so a failing
// apply still shows it ran.
struct RecordingHandler final : ActionHandler {
    std::optional<ActionError> fail;
    bool reading_only = false;
    int applied = 0;
    crdt::Document *seen = nullptr;

    std::string describe() const override { return "Recording"; }
    std::expected<void, ActionError> apply(crdt::Document &doc) override {
        ++applied;
        seen = &doc;
        if (fail) return std::unexpected(*fail);
        return {};
    }
    bool read_only() const override { return reading_only; }
};

// Only "{}" decodes; the error carries this decoder's tag, so a test can tell which registered
// decoder answered.
struct Decoder final : orvu_actions::registry::ActionDecoder {
    std::string tag;
    explicit Decoder(std::string t) : tag(std::move(t)) {}
    orvu_actions::registry::DecodeResult decode(std::string_view payload) const override {
        if (payload != "{}") return std::unexpected(ActionError::decode(tag, "bad payload"));
        return std::make_unique<RecordingHandler>();
    }
};

const std::array<std::uint8_t, 3> actor{1, 2, 3};

TEST(Executor, AppliesBeforeReturningAndReplicatesWithTheActor) {
    RecordingHandler handler;
    LocalTransport transport;
    EncodedAction encoded{"test.action", "{\"X\":1}"};
    // The context's label is what comes back as the report's label; the other parts are left
    // empty.
    orvu_actions::context::ActionContext context{"Edit cell", {}, {}};
    auto report = orvu_actions::executor::dispatch_by_with_context(test_document(), handler, encoded,
                                                                   transport, actor, context);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(handler.applied, 1);
    EXPECT_EQ(handler.seen, &test_document());
    EXPECT_EQ(report->label, "Edit cell");
    EXPECT_TRUE(report->replicated);
    ASSERT_EQ(transport.sent().size(), 1u);
    EXPECT_EQ(transport.sent()[0].encoded, encoded);
    // The actor array is sent as a byte vector, compared element by element.
    EXPECT_EQ(transport.sent()[0].actor, std::vector<std::uint8_t>(actor.begin(), actor.end()));
}

TEST(Executor, HandsTheHandlersErrorBackUnchangedAndReplicatesNothing) {
    RecordingHandler handler;
    handler.fail = ActionError::refused("sheet not found");
    LocalTransport transport;
    auto result =
        orvu_actions::executor::dispatch_by(test_document(), handler, {"t", "{}"}, transport, actor);
    ASSERT_FALSE(result.has_value());
    // The error must equal the handler's own, not a wrapped one.
    EXPECT_EQ(result.error(), ActionError::refused("sheet not found"));
    EXPECT_TRUE(transport.sent().empty());
}

TEST(Executor, ReadOnlyHandlersAreNotReplicated) {
    RecordingHandler handler;
    handler.reading_only = true;
    LocalTransport transport;
    auto result =
        orvu_actions::executor::dispatch_by(test_document(), handler, {"t", "{}"}, transport, actor);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->replicated);
    EXPECT_TRUE(transport.sent().empty());
}

TEST(Registry, ReplacesDecodersAndRefusesUnknownTypes) {
    orvu_actions::registry::ActionRegistry registry;
    registry.insert("a", std::make_unique<Decoder>("first"));
    registry.insert("a", std::make_unique<Decoder>("second"));
    // Inserting under an existing type replaces its decoder instead of adding one.
    EXPECT_EQ(registry.size(), 1u);

    auto bad = registry.decode({"a", "[]"});
    ASSERT_FALSE(bad.has_value());
    // The error tag "second" proves the later decoder answered.
    EXPECT_EQ(bad.error(), ActionError::decode("second", "bad payload"));

    auto unknown = registry.decode({"b", "{}"});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().diagnostic(), "UnknownType");

    LocalTransport transport;
    // The decoded RecordingHandler is not read-only, so dispatch sends exactly one action.
    auto ok = orvu_actions::executor::dispatch_encoded(test_document(), registry, {"a", "{}"}, transport,
                                                       actor, {});
    EXPECT_TRUE(ok.has_value());
    EXPECT_EQ(transport.sent().size(), 1u);
}

TEST(ActionError, DisplayAndDiagnosticTexts) {
    struct Case {
        ActionError error;
        std::string display;
        std::string_view diagnostic;
    };
    const Case cases[] = {
        {ActionError::decode("plenko.action", "expected value at line 1 column 1"),
         "could not decode a plenko.action payload: expected value at line 1 column 1", "Decode"},
        {ActionError::encode("x"), "could not encode the action: x", "Encode"},
        {ActionError::refused("the last sheet cannot be deleted"), "the last sheet cannot be deleted",
         "Refused"},
        {ActionError::UnknownType{"other"}, "no decoder is registered for action type other", "UnknownType"},
        {ActionError::Document{"boom"}, "document error: boom", "Document"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
    }
}

} // namespace
