// The document API: reads, writes, errors, forks, merges and the dependency queue.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "platform/crdt/chunk.hpp"
#include "platform/crdt/columns.hpp"
#include "platform/crdt/document.hpp"
#include "tests/crdt/test_util.hpp"

namespace crdt {
namespace {

using test::hex;

const ObjId root = ObjId::root();

// The result is dereferenced unchecked, so the actor hex must be one that with_actor accepts.
Document doc_with(const char* actor_hex) { return *Document::with_actor(hex(actor_hex)); }

Value str(const char* s) { return Scalar::str(s); }

// Reads a list element by element; each get is unwrapped twice, once for the result and once for
// the optional value, so every index below the length must hold a value.
std::vector<Value> list_values(Document& d, const ObjId& list) {
    std::vector<Value> out;
    for (std::size_t i = 0; i < *d.length(list); ++i) out.push_back(**d.get(list, i));
    return out;
}

TEST(Document, ScalarsReadBackWithTheirKinds) {
    Document d;
    const std::vector<std::pair<Scalar, Kind>> cases = {
        {Scalar::null(), Kind::Null},          {Scalar::boolean(true), Kind::Boolean},
        {Scalar::integer(-5), Kind::Int},      {Scalar::uint(5), Kind::Uint},
        {Scalar::f64(0.5), Kind::F64},         {Scalar::str("é"), Kind::Str},
        {Scalar::bytes({0, 255}), Kind::Bytes}, {Scalar::counter(3), Kind::Counter},
        {Scalar::timestamp(-1), Kind::Timestamp}};
    // Keys k0 to k8 each hold one kind of scalar, and the same reads are then checked on the live
    // document and on a saved-and-loaded copy, so each stored kind, Int and Uint included, must
    // survive the file format.
    for (std::size_t i = 0; i < cases.size(); ++i) ASSERT_TRUE(d.put(root, "k" + std::to_string(i), cases[i].first));
    auto loaded = *Document::load(d.save());
    for (Document* doc : {&d, &loaded})
        for (std::size_t i = 0; i < cases.size(); ++i) {
            auto v = doc->get(root, "k" + std::to_string(i));
            ASSERT_TRUE(v && *v);
            EXPECT_EQ((*v)->kind(), cases[i].second);
            EXPECT_EQ(**v, Value(cases[i].first));
        }
    // A key that was never set is a successful read of an empty optional, not an error.
    EXPECT_EQ(*d.get(root, "absent"), std::nullopt);
}

TEST(Document, KeysAreInBytewiseOrderAndDeletedKeysVanish) {
    Document d;
    // Bytewise order compares UTF-8 bytes, so the empty key comes first, upper-case B (0x42)
    // before a, and é, whose bytes are all above 0x7f, last.
    for (const char* k : {"b", "é", "a", "B", "", "aa"}) ASSERT_TRUE(d.put(root, k, Scalar::integer(1)));
    ASSERT_TRUE(d.delete_key(root, "aa"));
    // Deleting a key that was never there succeeds.
    ASSERT_TRUE(d.delete_key(root, "never there"));
    EXPECT_EQ(*d.keys(root), (std::vector<std::string>{"", "B", "a", "b", "é"}));
    EXPECT_EQ(*d.length(root), 5u);
    // past the small-map size, keys still come in order
    auto big = *d.put_object(root, "big", ObjType::Map);
    std::map<std::string, int> expected;
    for (int i = 0; i < 3000; ++i) {
        // Keys are spread out, e.g. i = 1 gives 7919 % 3001 = 1917 and the key 1917,1; std::map
        // keeps them in the same bytewise order the document must return, holding the latest i for
        // any key that repeats.
        auto k = std::to_string((i * 7919) % 3001) + "," + std::to_string(i % 7);
        expected[k] = i;
        ASSERT_TRUE(d.put(big, k, Scalar::integer(i)));
    }
    auto keys = *d.keys(big);
    ASSERT_EQ(keys.size(), expected.size());
    auto it = expected.begin();
    for (const auto& k : keys) {
        EXPECT_EQ(k, it->first);
        EXPECT_EQ(**d.get(big, k), Value(Scalar::integer(it->second)));
        ++it;
    }
    auto reloaded = *Document::load(d.save());
    EXPECT_EQ(*reloaded.keys(big), keys);
}

TEST(Document, ListEditing) {
    Document d;
    auto l = *d.put_object(root, "l", ObjType::List);
    // The list is built as a, b, c, d by inserting at the front, the end and the middle; then D
    // replaces d and a is deleted, leaving b, c, D before the map goes in at index 1.
    ASSERT_TRUE(d.insert(l, 0, Scalar::str("b")));
    ASSERT_TRUE(d.insert(l, 0, Scalar::str("a")));
    ASSERT_TRUE(d.insert(l, 2, Scalar::str("d")));
    ASSERT_TRUE(d.insert(l, 2, Scalar::str("c")));
    ASSERT_TRUE(d.set(l, 3, Scalar::str("D")));
    ASSERT_TRUE(d.delete_at(l, 0));
    auto m = *d.insert_object(l, 1, ObjType::Map);
    ASSERT_TRUE(d.put(m, "x", Scalar::integer(1)));
    EXPECT_EQ(*d.length(l), 4u);
    auto vals = list_values(d, l);
    EXPECT_EQ(vals[0], str("b"));
    EXPECT_EQ(vals[1].kind(), Kind::Map);
    EXPECT_EQ(vals[2], str("c"));
    EXPECT_EQ(vals[3], str("D"));
    // text joins the string elements and passes over the map, giving bcD.
    EXPECT_EQ(*d.text(l), "bcD");
    // An index past the end reads as absent rather than failing, unlike insert, set and delete_at
    // below.
    EXPECT_EQ(*d.get(l, 4), std::nullopt);

    auto loaded = *Document::load(d.save());
    EXPECT_EQ(list_values(loaded, l), vals);
    EXPECT_EQ(**loaded.get(m, "x"), Value(Scalar::integer(1)));
}

TEST(Document, ErrorsAreValuesWithLowerCaseText) {
    Document d;
    auto l = *d.put_object(root, "l", ObjType::List);
    auto m = *d.put_object(root, "m", ObjType::Map);
    ObjId missing(99, ActorId(hex("abcd")));
    // Each refused write is kept together with the error code it must carry.
    struct Case {
        Result<void> r;
        Error::Code code;
    };
    std::vector<Case> cases;
    cases.push_back({d.put(missing, "k", Scalar::null()), Error::Code::NoSuchObject});
    cases.push_back({d.put(l, "k", Scalar::null()), Error::Code::WrongObjectType});
    cases.push_back({d.insert(m, 0, Scalar::null()), Error::Code::WrongObjectType});
    // Insert may go at index 0 of the empty list, which is its length, but not at 1; set and
    // delete need an existing element, so index 0 is already out of range for them.
    cases.push_back({d.insert(l, 1, Scalar::null()), Error::Code::IndexOutOfBounds});
    cases.push_back({d.set(l, 0, Scalar::null()), Error::Code::IndexOutOfBounds});
    cases.push_back({d.delete_at(l, 0), Error::Code::IndexOutOfBounds});
    // A lone 0xff byte is not valid UTF-8, here in a value; 0xc0 is refused the same way in a key
    // next.
    cases.push_back({d.put(root, "bad", Scalar::str("\xff")), Error::Code::InvalidValue});
    cases.push_back({d.put(root, "\xc0", Scalar::null()), Error::Code::InvalidValue});
    for (const auto& c : cases) {
        ASSERT_FALSE(c.r);
        EXPECT_EQ(c.r.error().code(), c.code) << c.r.error().message();
        const auto& msg = c.r.error().message();
        EXPECT_FALSE(msg.empty());
        // Messages must start with a lower-case letter and must not end with a full stop.
        EXPECT_TRUE(std::islower(static_cast<unsigned char>(msg[0]))) << msg;
        EXPECT_NE(msg.back(), '.');
    }
    EXPECT_FALSE(d.get(missing, "k"));
    EXPECT_FALSE(d.keys(l));
    // An empty actor id is refused.
    EXPECT_FALSE(Document::with_actor({}));
    // nothing of the refused writes reached the document
    EXPECT_EQ(*d.keys(root), (std::vector<std::string>{"l", "m"}));
}

TEST(Document, ObjectIdText) {
    auto d = doc_with("0102");
    auto m = *d.put_object(root, "m", ObjType::Map);
    // An object id prints as its counter, an @, and the actor in lower-case hex; the root has its
    // own name.
    EXPECT_EQ(m.to_string(), "1@0102");
    EXPECT_EQ(root.to_string(), "_root");
    EXPECT_EQ(ObjId::parse("1@0102"), m);
    EXPECT_EQ(ObjId::parse("_root"), root);
    // Refused: empty text, counter zero, a leading zero, an empty or odd-length actor, a non-hex
    // digit, a non-numeric or negative counter, and upper-case hex.
    for (const char* bad : {"", "0@01", "01@0102", "1@", "1@012", "1@0G", "x@01", "1@AB", "-1@01"})
        EXPECT_EQ(ObjId::parse(bad), std::nullopt) << bad;
}

TEST(Document, CommitMakesOneChangePerCall) {
    Document d;
    // With nothing pending, commit makes no change and returns no hash.
    EXPECT_EQ(d.commit(), std::nullopt);
    EXPECT_TRUE(d.heads().empty());
    ASSERT_TRUE(d.put(root, "a", Scalar::integer(1)));
    ASSERT_TRUE(d.put(root, "b", Scalar::integer(2)));
    auto h = d.commit(1700000000, "first");
    ASSERT_TRUE(h);
    EXPECT_EQ(d.heads(), std::vector<ChangeHash>{*h});
    // putting the same value again changes nothing
    ASSERT_TRUE(d.put(root, "a", Scalar::integer(1)));
    EXPECT_EQ(d.commit(), std::nullopt);
    // heads() commits what is pending
    ASSERT_TRUE(d.put(root, "a", Scalar::uint(1)));
    auto heads = d.heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_NE(heads[0], *h);
    // Two changes: the one committed first and the one heads() just committed.
    EXPECT_EQ(d.changes().size(), 2u);
}

TEST(Document, ConcurrentPutsConflictAndMergeAgreesEverywhere) {
    auto base = doc_with("01");
    ASSERT_TRUE(base.put(root, "k", Scalar::integer(0)));
    // Both forks start from base's state with their own actors, so their puts to k are concurrent.
    auto a = *base.fork_with_actor(hex("aa"));
    auto b = *base.fork_with_actor(hex("bb"));
    ASSERT_TRUE(a.put(root, "k", Scalar::str("from a")));
    ASSERT_TRUE(b.put(root, "k", Scalar::str("from b")));
    ASSERT_TRUE(a.merge(b));
    ASSERT_TRUE(b.merge(a));
    // After merging both ways each side holds both changes, so both give the same two heads.
    EXPECT_EQ(a.heads(), b.heads());
    EXPECT_EQ(a.heads().size(), 2u);
    // same counter: the larger actor wins and comes last
    auto all = *a.get_all(root, "k");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], str("from a"));
    EXPECT_EQ(all[1], str("from b"));
    EXPECT_EQ(**a.get(root, "k"), str("from b"));
    // merging again changes nothing; the base merges both
    auto heads = a.heads();
    // Merging changes that are already held is idempotent; the heads stay the same.
    ASSERT_TRUE(a.merge(b));
    EXPECT_EQ(a.heads(), heads);
    // Save and load keep the conflict, not just the winner.
    auto loaded = *Document::load(a.save());
    EXPECT_EQ(*loaded.get_all(root, "k"), all);
    EXPECT_EQ(loaded.heads(), heads);
    // putting the winner again settles the conflict
    ASSERT_TRUE(a.put(root, "k", Scalar::str("from b")));
    // The new put comes after both conflicting ones, so it overwrites both and a single value
    // remains.
    EXPECT_EQ(a.get_all(root, "k")->size(), 1u);
}

TEST(Document, MergingIntoANewDocumentTakesEverything) {
    auto saved = doc_with("01");
    auto m = *saved.put_object(root, "m", ObjType::Map);
    ASSERT_TRUE(saved.put(m, "x", Scalar::integer(1)));
    auto loaded = *Document::load(saved.save());
    auto live = doc_with("02");
    // live keeps its own actor after taking in every change from loaded.
    ASSERT_TRUE(live.merge(loaded));
    EXPECT_EQ(live.heads(), saved.heads());
    EXPECT_EQ(live.actor_id(), ActorId(hex("02")));
    // m's id came from saved, yet live can write to it because the merge brought the object in.
    ASSERT_TRUE(live.put(m, "y", Scalar::integer(2)));
    ASSERT_TRUE(saved.merge(live));
    EXPECT_EQ(saved.heads(), live.heads());
    EXPECT_EQ(**saved.get(m, "y"), Value(Scalar::integer(2)));
    EXPECT_EQ(*loaded.get(m, "y"), std::nullopt);  // the merged-in document is untouched
}

TEST(Document, SetConcurrentWithDeleteSurvives) {
    auto base = doc_with("01");
    auto l = *base.put_object(root, "l", ObjType::List);
    ASSERT_TRUE(base.insert(l, 0, Scalar::integer(1)));
    ASSERT_TRUE(base.insert(l, 1, Scalar::integer(2)));
    auto a = *base.fork_with_actor(hex("aa"));
    auto b = *base.fork_with_actor(hex("bb"));
    // a deletes the element holding 1 while b overwrites that same element with 10; b's set keeps
    // the element alive in the merge.
    ASSERT_TRUE(a.delete_at(l, 0));
    ASSERT_TRUE(b.set(l, 0, Scalar::integer(10)));
    ASSERT_TRUE(b.insert(l, 0, Scalar::integer(0)));
    // Before the merge a holds -1, 2 and b holds 0, 10, 2.
    ASSERT_TRUE(a.insert(l, 0, Scalar::integer(-1)));
    ASSERT_TRUE(a.merge(b));
    // both inserts at the head: the larger op id (actor bb) comes first
    EXPECT_EQ(list_values(a, l), (std::vector<Value>{Scalar::integer(0), Scalar::integer(-1), Scalar::integer(10),
                                                     Scalar::integer(2)}));
}

TEST(Document, ForkIsIndependentAndMovesToAnotherThread) {
    Document d;
    ASSERT_TRUE(d.put(root, "a", Scalar::integer(1)));
    auto m = *d.put_object(root, "m", ObjType::Map);
    // fork gives a new actor but the same heads.
    Document f = d.fork();
    EXPECT_NE(f.actor_id(), d.actor_id());
    EXPECT_EQ(f.heads(), d.heads());
    Bytes saved;
    // the fork shares unchanged objects with the original: both sides write while the other runs
    std::thread t([&saved, m, f = std::move(f)]() mutable {
        (void)f.put(root, "b", Scalar::integer(3));
        for (int i = 0; i < 200; ++i) (void)f.put(m, "f" + std::to_string(i), Scalar::integer(i));
        saved = f.save();
    });
    ASSERT_TRUE(d.put(root, "a", Scalar::integer(2)));
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(d.put(m, "d" + std::to_string(i), Scalar::integer(i)));
    t.join();
    // d sees only its own 200 keys in m, none of the fork's.
    EXPECT_EQ(*d.length(m), 200u);
    auto back = *Document::load(saved);
    EXPECT_EQ(**back.get(root, "a"), Value(Scalar::integer(1)));
    EXPECT_EQ(**back.get(root, "b"), Value(Scalar::integer(3)));
    EXPECT_EQ(*back.length(m), 200u);
    // The fork never saw d's later writes: a is still 1 there and none of d's keys are in m.
    EXPECT_EQ(*back.get(m, "d0"), std::nullopt);
    EXPECT_EQ(**d.get(root, "a"), Value(Scalar::integer(2)));
    EXPECT_EQ(*d.get(root, "b"), std::nullopt);
}

TEST(Document, ChangesWaitForTheirDependencies) {
    auto d = doc_with("01");
    // Three commits, each setting k to the next value, so each change depends on the one before.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(d.put(root, "k", Scalar::integer(i)));
        d.commit();
    }
    auto changes = d.changes();
    Bytes reversed;
    // All three change chunks joined in reverse order, newest first.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) reversed.insert(reversed.end(), it->begin(), it->end());

    Document other;
    // The last change alone is accepted but held back until the changes it depends on arrive, so
    // nothing is visible yet.
    ASSERT_TRUE(other.apply_changes(changes[2]));
    EXPECT_TRUE(other.heads().empty());  // queued
    // The reversed bytes deliver changes[2] again along with its dependencies; the queue applies
    // them in order and the result matches d.
    ASSERT_TRUE(other.apply_changes(reversed));
    EXPECT_EQ(other.heads(), d.heads());
    EXPECT_EQ(**other.get(root, "k"), Value(Scalar::integer(2)));

    // a file of change chunks whose dependencies never arrive does not load
    Bytes tail = changes[1];
    tail.insert(tail.end(), changes[2].begin(), changes[2].end());
    // Without the first change, changes 1 and 2 can never be applied, and load reports
    // MissingDeps.
    auto r = Document::load(tail);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), Error::Code::MissingDeps);
    // a document followed by later changes loads them
    auto first = doc_with("01");
    ASSERT_TRUE(first.put(root, "k", Scalar::integer(0)));
    Bytes file = first.save();
    // first repeats d's first edit with the same actor; the test expects d's later changes to find
    // their dependency in it.
    file.insert(file.end(), changes[1].begin(), changes[1].end());
    file.insert(file.end(), changes[2].begin(), changes[2].end());
    auto loaded = Document::load(file);
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->heads(), d.heads());
    // so does one followed by a later whole document
    Bytes two = first.save();
    Bytes later = d.save();
    // Two whole documents joined: loading takes the second in on top of the first.
    two.insert(two.end(), later.begin(), later.end());
    auto both = Document::load(two);
    ASSERT_TRUE(both) << both.error().message();
    EXPECT_EQ(both->heads(), d.heads());
    EXPECT_EQ(**both->get(root, "k"), Value(Scalar::integer(2)));
}

TEST(Document, DamagedBytesNeverCrash) {
    auto d = doc_with("0102030405060708");
    auto l = *d.put_object(root, "l", ObjType::List);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(d.insert(l, 0, Scalar::str(std::string(i * 10, 'x'))));
    d.commit();
    ASSERT_TRUE(d.delete_at(l, 2));
    Bytes good = d.save();
    // Every truncated prefix must fail; only the zero-length one loads, as the empty document.
    for (std::size_t n = 0; n < good.size(); ++n) {
        auto r = Document::load(std::span(good.data(), n));
        EXPECT_EQ(static_cast<bool>(r), n == 0) << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        // XOR with 0x41 flips two bits of one byte at a time.
        bad[i] ^= 0x41;
        (void)Document::load(bad);  // checksum catches most; must not crash either way
    }
}

TEST(Document, HugeRunsInTinyInputAreRefused) {
    using namespace detail;
    // A change claiming 2^40 operations in a few bytes: refused quickly, never materialised.
    Bytes body = {0, 1, 0xaa, 1, 1, 0, 0, 0};  // no deps, actor aa, seq 1, start op 1, time 0, no message, no others
    Bytes keys, action, meta;
    // Each column holds a repeat run whose count is 2^40, followed by one value: a one-byte key k,
    // action 1 and meta 0; the comma operator sequences the puts.
    put_sleb(keys, std::int64_t{1} << 40), put_uleb(keys, 1), keys.push_back('k');
    put_sleb(action, std::int64_t{1} << 40), put_uleb(action, 1);
    put_sleb(meta, std::int64_t{1} << 40), put_uleb(meta, 0);
    std::vector<ColumnOut> cols = {{col::KeyString, keys}, {col::Action, action}, {col::ValueMeta, meta}};
    // Column metadata and then column data are appended to the body, and the whole is framed as a
    // change chunk.
    write_column_metadata(body, cols);
    write_column_data(body, cols);
    auto r = Document::load(make_chunk(ChunkType::Change, body));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), Error::Code::Decode);
}

}  // namespace
}  // namespace crdt
