/*
 * Tests the chart and comment readers and writers of a sheet, including sheets where a key holds
 * concurrent maps after a merge. Readers gather entries from every concurrent map, keep the first
 * copy of each id in map order, skip entries whose fields have the wrong kind or range, and return
 * the rest sorted by id. New entries go to the first map, while updates and deletes reach every
 * map that already holds the id. Replies sit in a per-sheet map keyed by reply id and point to
 * their parent comment, and a replies map inside a comment entry is read as well.
 */
#include "src/doc/annotations.hpp"

#include <gtest/gtest.h>

#include "src/doc/sheet_ops.hpp"
#include "src/doc/workbook.hpp"
#include "tests/doc/doc_test_util.hpp"

namespace plenko::doc {
namespace {

using crdt::ObjId;
using crdt::ObjType;
using crdt::Scalar;
using testing::put;

// Keeps the order the reader returned, so the comparisons also check sorting.
std::vector<std::string> ids(const auto &items) {
    std::vector<std::string> out;
    for (const auto &i : items)
        out.push_back(i.id);
    return out;
}

// A sheet whose annotation maps are absent, as on a sheet that was moved or made elsewhere.
crdt::Document bare_sheet_doc() {
    // With the three keys gone, the first write of each kind on each peer creates that peer's own
    // map.
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "S", "id-s");
    ObjId s = testing::sheet_of(doc, 0);
    for (const char *k : {"charts", "comments", "comment_replies"})
        (void)doc.delete_key(s, k);
    return doc;
}

// Two peers each add the first entry of a map at once; after the merge the sheet holds two
// concurrent Maps at the key, the first one (lower op id: same counter, lower actor) from `doc`.
template <class F, class G> crdt::Document concurrent(F &&mine, G &&theirs) {
    crdt::Document doc = bare_sheet_doc();
    crdt::Document peer = testing::fork_with_actor(doc, 2);
    mine(doc);
    theirs(peer);
    EXPECT_TRUE(doc.merge(peer).has_value());
    return doc;
}

// Only r0 varies, so a test can tell which copy of an id was read.
SheetChart chart(std::string id, std::uint32_t r0 = 0) {
    return {std::move(id), "T", ChartKind::Column, 0, r0, 1, 2};
}
CommentThread comment(std::string id, std::vector<CommentReply> replies = {}) {
    return {std::move(id), "ann", "body", std::move(replies), 0, 0, 0, 0, false};
}

TEST(Annotations, ChartsAreReadAcrossConcurrentMapsAndNewOnesGoToTheFirst) {
    crdt::Document doc = concurrent([](crdt::Document &d) { write_chart(d, 0, chart("b")); },
                                    [](crdt::Document &d) { write_chart(d, 0, chart("a")); });
    // Index 0 is doc's map holding b, index 1 is the peer's holding a.
    auto maps = sheet_child_map_ids(doc, 0, "charts");
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(ids(read_charts(doc, 0)), (std::vector<std::string>{"a", "b"}));

    // A new chart goes to the first map, and the accessor returns that map rather than making a
    // third.
    write_chart(doc, 0, chart("c"));
    EXPECT_EQ(*doc.keys(maps[0]), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(*doc.keys(maps[1]), (std::vector<std::string>{"a"}));
    EXPECT_EQ(get_or_create_child_map(doc, 0, "charts"), maps[0]);

    // "a" is found in the second map, so deletes search every concurrent map.
    delete_chart(doc, 0, "a");
    delete_chart(doc, 0, "b");
    EXPECT_EQ(ids(read_charts(doc, 0)), (std::vector<std::string>{"c"}));
    EXPECT_EQ(doc.keys(maps[1])->size(), 0u);
}

TEST(Annotations, TheFirstCopyOfAChartIdWinsEvenWhenIncomplete) {
    crdt::Document doc = concurrent(
        [](crdt::Document &d) {
            // In doc's map y then loses its title, so that copy is unreadable.
            write_chart(d, 0, chart("x", 7));
            write_chart(d, 0, chart("y", 1));
            (void)d.delete_key(*map_at(d, *get_or_create_child_map(d, 0, "charts"), "y"), "title");
        },
        [](crdt::Document &d) {
            write_chart(d, 0, chart("x", 9));
            write_chart(d, 0, chart("y", 2));
        });
    // x is doc's copy (r0 7, not 9); y's first copy is incomplete but still claims the id, so the
    // peer's complete copy is not used and y is absent.
    auto charts = read_charts(doc, 0);
    ASSERT_EQ(ids(charts), std::vector<std::string>{"x"});
    EXPECT_EQ(charts[0].r0, 7u);
}

TEST(Annotations, ChartFieldsMustHaveTheirKindsAndRanges) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "S", "id");
    ObjId charts = *get_or_create_child_map(doc, 0, "charts");
    // r0 is stored unsigned, c1 as a counter and r1 as a signed integer; the "ok" entry shows all
    // three kinds are accepted as corners.
    auto entry = [&](const char *id, Scalar kind, Scalar c0) {
        ObjId m = *doc.put_object(charts, id, ObjType::Map);
        put(doc, m, "title", Scalar::str(id));
        put(doc, m, "kind", kind);
        put(doc, m, "c0", c0);
        put(doc, m, "r0", Scalar::uint(1));
        put(doc, m, "c1", Scalar::counter(2));
        put(doc, m, "r1", Scalar::integer(3));
    };
    // A float corner is truncated: 2.9 reads as 2.
    entry("ok", Scalar::str("line"), Scalar::f64(2.9));
    entry("max", Scalar::str("column"), Scalar::integer(4294967295));
    // Rejected: the kind text is matched case by case, "bar" is no known kind, corners below 0,
    // above 4294967295 or held as text fail, and so does a kind that is not text.
    entry("Line", Scalar::str("Line"), Scalar::integer(0));
    entry("bar", Scalar::str("bar"), Scalar::integer(0));
    entry("negative", Scalar::str("line"), Scalar::integer(-1));
    entry("too big", Scalar::str("line"), Scalar::integer(4294967296));
    entry("text corner", Scalar::str("line"), Scalar::str("1"));
    entry("int kind", Scalar::integer(0), Scalar::integer(0));
    // A non-map value and a map with only a kind are skipped as well.
    put(doc, charts, "scalar", Scalar::str("chart"));
    ObjId untitled = *doc.put_object(charts, "untitled", ObjType::Map);
    put(doc, untitled, "kind", Scalar::str("line"));

    auto read = read_charts(doc, 0);
    // Bytewise order puts "max" before "ok".
    ASSERT_EQ(ids(read), (std::vector<std::string>{"max", "ok"}));
    EXPECT_EQ(read[1], (SheetChart{"ok", "ok", ChartKind::Line, 2, 1, 2, 3}));
    EXPECT_EQ(read[0].c0, 4294967295u);
}

TEST(Annotations, CommentsReadResolvedOnlyFromTrue) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "S", "id");
    write_comment(doc, 0, comment("a"));
    write_comment(doc, 0, comment("b"));
    write_comment(doc, 0, comment("c"));
    ObjId comments = *get_or_create_child_map(doc, 0, "comments");
    // An integer 1 is not true, so a stays unresolved; b, with no resolved key at all, is still
    // read, as unresolved.
    put(doc, *map_at(doc, comments, "a"), "resolved", Scalar::integer(1));
    (void)doc.delete_key(*map_at(doc, comments, "b"), "resolved");
    set_comment_resolved(doc, 0, "c", true);
    (void)doc.delete_key(*map_at(doc, comments, "c"), "body"); // incomplete: skipped
    write_comment(doc, 0, comment("d"));
    set_comment_resolved(doc, 0, "d", true);
    auto read = read_comments(doc, 0);
    // c was resolved but lost its body and is left out.
    ASSERT_EQ(ids(read), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_FALSE(read[0].resolved);
    EXPECT_FALSE(read[1].resolved);
    EXPECT_TRUE(read[2].resolved);
}

TEST(Annotations, RepliesFollowTheirCommentAndDeletingACommentTakesOnlyItsReplies) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "S", "id");
    write_comment(doc, 0, comment("c1", {{"r2", "x", "two"}, {"r1", "y", "one"}}));
    write_comment(doc, 0, comment("c2", {{"r3", "z", "three"}}));
    // Parent "gone" names no comment: the reply is stored, never listed, and survives comment
    // deletes.
    write_comment_reply(doc, 0, "r9", "gone", "w", "orphan");
    ObjId replies = *get_or_create_child_map(doc, 0, "comment_replies");
    put(doc, *map_at(doc, replies, "r3"), "body", Scalar::integer(3)); // no longer readable

    auto read = read_comments(doc, 0);
    ASSERT_EQ(read.size(), 2u);
    // Replies come back sorted by id, not in write order.
    EXPECT_EQ(read[0].replies, (std::vector<CommentReply>{{"r1", "y", "one"}, {"r2", "x", "two"}}));
    EXPECT_TRUE(read[1].replies.empty());

    delete_comment(doc, 0, "c1");
    // Only the replies whose parent is c1 (r1, r2) are removed; c2's r3 and the orphan r9 stay.
    EXPECT_EQ(*doc.keys(replies), (std::vector<std::string>{"r3", "r9"}));
    EXPECT_EQ(ids(read_comments(doc, 0)), std::vector<std::string>{"c2"});
}

TEST(Annotations, OlderFormRepliesAreListedOnceAlsoAfterARewrite) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "S", "id");
    write_comment(doc, 0, comment("c"));
    write_comment_reply(doc, 0, "r0", "c", "new", "reply");
    ObjId entry = *map_at(doc, *get_or_create_child_map(doc, 0, "comments"), "c");
    // A replies map inside the comment entry: r1 is complete, r2 lacks a body and is skipped.
    ObjId old = *doc.put_object(entry, "replies", ObjType::Map);
    ObjId r1 = *doc.put_object(old, "r1", ObjType::Map);
    put(doc, r1, "author", Scalar::str("old"));
    put(doc, r1, "body", Scalar::str("form"));
    ObjId broken = *doc.put_object(old, "r2", ObjType::Map);
    put(doc, broken, "author", Scalar::str("old"));

    auto read = read_comments(doc, 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].replies, (std::vector<CommentReply>{{"r0", "new", "reply"}, {"r1", "old", "form"}}));

    // Writing back the read comment copies r1 into the per-sheet reply map, yet later reads list
    // it only once.
    write_comment(doc, 0, read[0]);
    ObjId replies = *get_or_create_child_map(doc, 0, "comment_replies");
    EXPECT_EQ(*doc.keys(replies), (std::vector<std::string>{"r0", "r1"}));
    EXPECT_EQ(*doc.keys(old), (std::vector<std::string>{"r1", "r2"})); // the older form stays
    EXPECT_EQ(read_comments(doc, 0), read);                            // and r1 is still listed once

    // An unreadable older-form copy does not hide the rewritten one.
    write_comment_reply(doc, 0, "r2", "c", "fixed", "reply");
    EXPECT_EQ(ids(read_comments(doc, 0)[0].replies), (std::vector<std::string>{"r0", "r1", "r2"}));
}

TEST(Annotations, CommentUpdatesReachEveryConcurrentCopyAndCreateNothing) {
    crdt::Document doc = concurrent([](crdt::Document &d) { write_comment(d, 0, comment("a")); },
                                    [](crdt::Document &d) {
                                        write_comment(d, 0, comment("a"));
                                        write_comment(d, 0, comment("b", {{"rb", "p", "q"}}));
                                    });
    auto maps = sheet_child_map_ids(doc, 0, "comments");
    ASSERT_EQ(maps.size(), 2u);
    // Only one reply map exists, so doc's write of a comment with no replies created none.
    ASSERT_EQ(sheet_child_map_ids(doc, 0, "comment_replies").size(), 1u);
    auto read = read_comments(doc, 0);
    EXPECT_EQ(ids(read), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read[1].replies.size(), 1u);

    // The body edit and the resolution reach the copy of a in both maps.
    edit_comment_body(doc, 0, "a", "edited");
    set_comment_resolved(doc, 0, "a", true);
    for (const ObjId &m : maps) {
        EXPECT_EQ(text_at(doc, *map_at(doc, m, "a"), "body"), "edited");
        EXPECT_EQ(as_boolean(value_at(doc, *map_at(doc, m, "a"), "resolved")), true);
    }
    // Updates never add an id to a map lacking it: b is not put into doc's map.
    EXPECT_FALSE(map_at(doc, maps[0], "b"));
    auto before = doc.heads();
    // Updates to an unknown id record no change.
    edit_comment_body(doc, 0, "nobody", "x");
    set_comment_resolved(doc, 0, "nobody", true);
    EXPECT_EQ(doc.heads(), before);

    delete_comment(doc, 0, "a");
    delete_comment(doc, 0, "b");
    EXPECT_TRUE(read_comments(doc, 0).empty());
}

TEST(Annotations, ConcurrentReplyMapsAreReadTogether) {
    crdt::Document base = bare_sheet_doc();
    write_comment(base, 0, comment("c"));
    crdt::Document peer = testing::fork_with_actor(base, 2);
    // Both sides add r1 for c; after the merge base's copy is the one read, and the peer's r0
    // joins it.
    write_comment_reply(base, 0, "r1", "c", "me", "mine");
    write_comment_reply(peer, 0, "r0", "c", "you", "yours");
    write_comment_reply(peer, 0, "r1", "c", "you", "duplicate");
    ASSERT_TRUE(base.merge(peer).has_value());
    auto read = read_comments(base, 0);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].replies, (std::vector<CommentReply>{{"r0", "you", "yours"}, {"r1", "me", "mine"}}));
}

TEST(Annotations, NoSheetMeansNothingReadAndNothingWritten) {
    crdt::Document doc = testing::doc_with_actor(1);
    append_sheet(doc, "S", "id");
    ObjId sheet = testing::sheet_of(doc, 0);
    // The charts key holds text: readers see no charts and the creating accessor replaces the text
    // with a map.
    put(doc, sheet, "charts", Scalar::str("x"));
    EXPECT_TRUE(read_charts(doc, 0).empty());
    auto made = get_or_create_child_map(doc, 0, "charts");
    ASSERT_TRUE(made);
    EXPECT_EQ(map_at(doc, sheet, "charts"), made);

    auto before = doc.heads();
    // Index 3 is past the only sheet: readers return empty, writers leave the heads unchanged, and
    // no map is created.
    EXPECT_TRUE(read_charts(doc, 3).empty());
    EXPECT_TRUE(read_comments(doc, 3).empty());
    write_chart(doc, 3, chart("a"));
    write_comment(doc, 3, comment("a", {{"r", "a", "b"}}));
    write_comment_reply(doc, 3, "r", "a", "b", "c");
    delete_chart(doc, 3, "a");
    delete_comment(doc, 3, "a");
    EXPECT_EQ(doc.heads(), before);
    EXPECT_FALSE(get_or_create_child_map(doc, 3, "charts"));
}

} // namespace
} // namespace plenko::doc
