// Files written by other programs: the loadable ones load with their content and heads, the rest
// fail with an error (and never crash).
#include <gtest/gtest.h>

#include "platform/crdt/document.hpp"
#include "tests/crdt/test_util.hpp"

namespace crdt {
namespace {

using test::read_fixture;

// Loads a named fixture; a failure is recorded with its error message, and an empty Document is
// returned so the calling test can go on.
Document load_ok(const std::string& name) {
    auto bytes = read_fixture(name);
    EXPECT_FALSE(bytes.empty()) << name;
    auto doc = Document::load(bytes);
    EXPECT_TRUE(doc) << name << ": " << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : Document();
}

TEST(Fixtures, TwoChangeChunksInEveryPacking) {
    for (const char* name : {"two_change_chunks.automerge", "two_change_chunks_compressed.automerge",
                             "two_change_chunks_out_of_order.automerge"}) {
        SCOPED_TRACE(name);
        Document doc = load_ok(name);
        auto heads = doc.heads();
        ASSERT_EQ(heads.size(), 1u);
        // Only the first eight hex characters of the single head are compared.
        EXPECT_EQ(heads[0].hex().substr(0, 8), "a7e727d5");
        auto a = doc.get(ObjId::root(), "a");
        // a must hold an object before that object's id is used to read the inner key.
        ASSERT_TRUE(a && *a && (*a)->object());
        EXPECT_EQ((*a)->kind(), Kind::Map);
        auto inner = doc.get((*a)->object()->id, "a");
        ASSERT_TRUE(inner && *inner);
        EXPECT_EQ(**inner, Value(Scalar::str("b")));
        // Both change chunks are kept whatever the packing: plain, compressed or out of order.
        EXPECT_EQ(doc.changes().size(), 2u);
    }
}

TEST(Fixtures, CounterValue) {
    Document doc = load_ok("counter_value_is_ok.automerge");
    auto a = doc.get(ObjId::root(), "a");
    ASSERT_TRUE(a && *a);
    EXPECT_EQ(**a, Value(Scalar::counter(2000)));
}

TEST(Fixtures, InvalidFilesFail) {
    for (const char* name :
         {"counter_value_has_incorrect_meta.automerge", "counter_value_is_overlong.automerge",
          "64bit_obj_id_change.automerge", "64bit_obj_id_doc.automerge", "broken_zero_width_mark.automerge",
          "action-is-48.automerge", "invalid_deflate_stream.automerge", "incorrect_max_op.automerge",
          "missing_actor.automerge", "overflow_in_length.automerge", "too_many_deps.automerge",
          "too_many_ops.automerge", "crash-da39a3ee5e6b4b0d3255bfef95601890afd80709"}) {
        auto bytes = read_fixture(name);
        // An empty read fails the assertion, so a file that could not be read does not pass as a
        // refused load.
        ASSERT_FALSE(bytes.empty()) << name;
        auto doc = Document::load(bytes);
        EXPECT_FALSE(doc) << name;
        if (!doc) {
            EXPECT_FALSE(doc.error().message().empty());
            // Each message is printed, so the reason for every refusal shows in the test output.
            std::cout << name << ": " << doc.error().message() << "\n";
        }
    }
}

}  // namespace
}  // namespace crdt
