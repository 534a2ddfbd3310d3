// Byte-exact vectors written by the reference implementation: our changes and documents must be
// identical for the same edits, actor and time.
#include <gtest/gtest.h>

#include "platform/crdt/document.hpp"
#include "tests/crdt/test_util.hpp"

namespace crdt {
namespace {

using test::hex;

// Expected bytes of the first change, compared whole.
const char* change1_hex =
    "856f4a8335b45f38013400100102030405060708090a0b0c0d0e0f100101000000061505340142025603570370027e016b0173"
    "0202017e14260168690200";
const char* change2_hex =
    "856f4a83be69565701570135b45f38f8175a05cef03ffeac58612ea5055e63865c6570a27ad8d8c5d2a77c100102030405060708"
    "090a0b0c0d0e0f10020300000008150334014202560257017002710273027f016b017f017f14027f017f007f01";
const char* doc_hex =
    "856f4a83684e6514008a0101100102030405060708090a0b0c0d0e0f1001be695657810ec8ea64f066899e745fb65cb1389e66f05b"
    "43180df231a96635dc0701020302130323024003430256020a1506210223043401420256045704800104810102830102020002017e"
    "020102007e00017f00020702016b7f017303007d01027f03030102147f26010268697f0102007f007f0301";
const char* heads_hex = "be695657810ec8ea64f066899e745fb65cb1389e66f05b43180df231a96635dc";

// A fixed actor and time 0 make the changes and their hashes the same on every run: the first
// change sets k and s, the second sets k again.
Document example() {
    auto doc = *Document::with_actor(hex("0102030405060708090a0b0c0d0e0f10"));
    EXPECT_TRUE(doc.put(ObjId::root(), "k", Scalar::integer(1)));
    EXPECT_TRUE(doc.put(ObjId::root(), "s", Scalar::str("hi")));
    doc.commit(0);
    EXPECT_TRUE(doc.put(ObjId::root(), "k", Scalar::integer(2)));
    doc.commit(0);
    return doc;
}

TEST(FormatVectors, EmptyDocument) {
    Document doc;
    // An empty document saves to one fixed chunk, and that chunk loads back with no heads.
    EXPECT_EQ(doc.save(), hex("856f4a83b81a9544000400000000"));
    auto loaded = Document::load(hex("856f4a83b81a9544000400000000"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->heads().empty());
    // Zero bytes also load.
    ASSERT_TRUE(Document::load({}));
}

TEST(FormatVectors, ChangesAndDocumentMatchTheReference) {
    Document doc = example();
    auto changes = doc.changes();
    ASSERT_EQ(changes.size(), 2u);
    // Both change chunks, the head hash and the saved document must match byte for byte.
    EXPECT_EQ(to_hex(changes[0]), change1_hex);
    EXPECT_EQ(to_hex(changes[1]), change2_hex);
    auto heads = doc.heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].hex(), heads_hex);
    EXPECT_EQ(to_hex(doc.save()), doc_hex);
}

// Loading the saved document must rebuild each change chunk exactly, not just the final values.
TEST(FormatVectors, LoadingTheReferenceDocumentRebuildsItsChanges) {
    auto doc = Document::load(hex(doc_hex));
    ASSERT_TRUE(doc) << doc.error().message();
    auto changes = doc->changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(to_hex(changes[0]), change1_hex);
    EXPECT_EQ(to_hex(changes[1]), change2_hex);
    auto k = doc->get(ObjId::root(), "k");
    ASSERT_TRUE(k && *k);
    EXPECT_EQ(**k, Value(Scalar::integer(2)));
    auto s = doc->get(ObjId::root(), "s");
    EXPECT_EQ(**s, Value(Scalar::str("hi")));
}

TEST(FormatVectors, LoadingChangeChunks) {
    auto bytes = hex(change1_hex);
    auto c2 = hex(change2_hex);
    // The two change chunks are joined into one input.
    bytes.insert(bytes.end(), c2.begin(), c2.end());
    auto doc = Document::load(bytes);
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_EQ(doc->heads()[0].hex(), heads_hex);
    // Built from changes alone, the document still saves to the same bytes as the one made by
    // editing.
    EXPECT_EQ(to_hex(doc->save()), doc_hex);
}

}  // namespace
}  // namespace crdt
