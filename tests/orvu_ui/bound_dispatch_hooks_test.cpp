/*
 * Tests the hooks through which a typed action reports the document heads around itself. Outside
 * any TypedActionRecorder for a document, typed_action_before gives nothing and reports are
 * dropped. Inside one, each report becomes a record of its before and after heads. With nested
 * recorders only the innermost one records, and the outer takes over again once the inner's scope
 * ends.
 */
#include "platform/orvu_ui/bound_dispatch_hooks.hpp"

#include <gtest/gtest.h>

namespace {

using namespace orvu_ui::bound_dispatch;

void write_something(crdt::Document &doc, std::string_view key) {
    // ASSERT_TRUE here returns only from this helper, so the calling test carries on after a
    // failed put.
    ASSERT_TRUE(doc.put(crdt::ObjId::root(), key, crdt::Scalar::str("x")).has_value());
    doc.commit();
}

TEST(BoundDispatchHooks, NoHeadsOutsideARecording) {
    crdt::Document doc;
    EXPECT_FALSE(typed_action_before(doc).has_value());
    report_typed_action(doc, {}, doc.heads()); // ignored, and harmless
}

TEST(BoundDispatchHooks, ARecorderGetsTheHeadsAroundEachTypedAction) {
    crdt::Document doc;
    crdt::Document other;
    write_something(doc, "a");
    TypedActionRecorder recorder(doc);
    // A recorder answers only for the document it was built on, so the second document still gets
    // no heads.
    EXPECT_FALSE(typed_action_before(other).has_value());

    auto before = typed_action_before(doc);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(*before, doc.heads());
    write_something(doc, "b");
    report_typed_action(doc, *before, doc.heads());

    ASSERT_EQ(recorder.records().size(), 1u);
    EXPECT_EQ(recorder.records()[0].before, *before);
    EXPECT_EQ(recorder.records()[0].after, doc.heads());
    EXPECT_NE(recorder.records()[0].before, recorder.records()[0].after);
}

TEST(BoundDispatchHooks, TheInnermostRecorderRecordsAndEndsWithItsScope) {
    crdt::Document doc;
    TypedActionRecorder outer(doc);
    {
        TypedActionRecorder inner(doc);
        report_typed_action(doc, {}, doc.heads());
        EXPECT_EQ(inner.records().size(), 1u);
    }
    report_typed_action(doc, {}, doc.heads());
    EXPECT_EQ(outer.records().size(), 1u);
}

} // namespace
