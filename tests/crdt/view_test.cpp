// Views at earlier heads and diffs between heads, on a document that goes on changing.
#include <gtest/gtest.h>

#include "platform/crdt/document.hpp"
#include "tests/crdt/test_util.hpp"

namespace crdt {
namespace {

const ObjId root = ObjId::root();

Value str(const char *s) {
    return Scalar::str(s);
}

TEST(View, ReadsTheStateAtItsHeadsWhileTheDocumentMovesOn) {
    Document d;
    ASSERT_TRUE(d.put(root, "a", Scalar::str("one")));
    auto list = *d.put_object(root, "l", ObjType::List);
    ASSERT_TRUE(d.insert(list, 0, Scalar::integer(1)));
    ASSERT_TRUE(d.insert(list, 1, Scalar::integer(2)));
    auto text = *d.put_object(root, "t", ObjType::Text);
    ASSERT_TRUE(d.insert(text, 0, Scalar::str("h")));
    ASSERT_TRUE(d.insert(text, 1, Scalar::str("i")));
    const auto before = d.heads();

    auto view = d.view_at(before);
    ASSERT_TRUE(view);
    ASSERT_TRUE(d.put(root, "a", Scalar::str("two")));
    ASSERT_TRUE(d.put(root, "b", Scalar::boolean(true)));
    ASSERT_TRUE(d.delete_at(list, 0));
    ASSERT_TRUE(d.insert(list, 1, Scalar::integer(3)));
    ASSERT_TRUE(d.delete_at(text, 1));
    auto fresh = *d.put_object(root, "m", ObjType::Map);
    d.commit();

    EXPECT_EQ(**view->get(root, "a"), str("one"));
    EXPECT_FALSE(*view->get(root, "b"));
    EXPECT_EQ(*view->keys(root), (std::vector<std::string>{"a", "l", "t"}));
    EXPECT_EQ(*view->length(list), 2u);
    EXPECT_EQ(**view->get(list, 0), Value(Scalar::integer(1)));
    EXPECT_EQ(*view->text(text), "hi");
    EXPECT_EQ(view->object_type(fresh).error().code(), Error::Code::NoSuchObject);
    EXPECT_EQ(view->get(list, "k").error().code(), Error::Code::WrongObjectType);
    auto elems = *view->elements(list);
    ASSERT_EQ(elems.size(), 2u);
    EXPECT_EQ(elems[1].second, Value(Scalar::integer(2)));

    // The view at the present heads agrees with the document.
    auto now = *d.view_at(d.heads());
    EXPECT_EQ(*now.keys(root), *d.keys(root));
    EXPECT_EQ(*now.length(list), 2u);
    EXPECT_EQ(**now.get(list, 1), Value(Scalar::integer(3)));
    EXPECT_EQ(*now.text(text), "h");

    auto diff = d.diff(before, d.heads());
    ASSERT_TRUE(diff);
    ASSERT_EQ(diff->size(), 3u); // the root, the list and the text; the new map is only a key of the root
    EXPECT_EQ((*diff)[0].obj, root);
    EXPECT_EQ((*diff)[0].keys, (std::vector<std::string>{"a", "b", "m"}));
    EXPECT_EQ((*diff)[1].obj, list);
    EXPECT_TRUE((*diff)[1].keys.empty());
    EXPECT_EQ((*diff)[2].obj, text);
    // Heads equal on both sides: nothing differs.
    EXPECT_TRUE(d.diff(before, before)->empty());
}

TEST(View, ConcurrentChangesShowOnlyWhereTheirHeadsReach) {
    Document a = *Document::with_actor(test::hex("aa"));
    ASSERT_TRUE(a.put(root, "k", Scalar::integer(0)));
    const auto base = a.heads();
    Document b = *a.fork_with_actor(test::hex("bb"));
    ASSERT_TRUE(a.put(root, "k", Scalar::integer(1)));
    ASSERT_TRUE(b.put(root, "j", Scalar::integer(2)));
    const auto only_b = b.heads();
    ASSERT_TRUE(a.merge(b));

    auto at_b = *a.view_at(only_b);
    EXPECT_EQ(**at_b.get(root, "k"), Value(Scalar::integer(0)));
    EXPECT_EQ(**at_b.get(root, "j"), Value(Scalar::integer(2)));
    EXPECT_EQ((*a.diff(base, only_b))[0].keys, std::vector<std::string>{"j"});
    EXPECT_EQ((*a.diff(only_b, a.heads()))[0].keys, std::vector<std::string>{"k"});
}

// An object read through a view must still hang from the root at the view's heads: a map that was
// overwritten, a list element that was deleted, and what they held, are gone, also after a save
// and load; an object replaced by a new one at the same key is read only through the new one.
TEST(View, ReadsOnlyObjectsReachableFromTheRootAtItsHeads) {
    Document d;
    auto sheets = *d.put_object(root, "sheets", ObjType::List);
    auto sheet = *d.insert_object(sheets, 0, ObjType::Map);
    auto cells = *d.put_object(sheet, "cells", ObjType::Map);
    auto entry = *d.put_object(cells, "0,0", ObjType::Map);
    ASSERT_TRUE(d.put(entry, "raw", Scalar::str("y")));
    d.commit();
    const auto with_entry = d.heads();
    ASSERT_TRUE(d.delete_key(cells, "0,0"));
    auto again = *d.put_object(cells, "0,0", ObjType::Map);
    ASSERT_TRUE(d.put(again, "raw", Scalar::str("z")));
    d.commit();
    const auto replaced = d.heads();
    ASSERT_TRUE(d.delete_at(sheets, 0));
    d.commit();
    const auto no_sheet = d.heads();

    auto loaded = Document::load(d.save());
    ASSERT_TRUE(loaded);
    for (Document *doc : {&d, &*loaded}) {
        auto at = [&](const std::vector<ChangeHash> &heads) { return *doc->view_at(heads); };
        EXPECT_EQ(**at(with_entry).get(entry, "raw"), str("y"));
        EXPECT_FALSE(at(replaced).get(entry, "raw"));
        EXPECT_EQ(at(replaced).get(entry, "raw").error().code(), Error::Code::NoSuchObject);
        EXPECT_EQ(**at(replaced).get(again, "raw"), str("z"));
        EXPECT_FALSE(at(no_sheet).get(again, "raw"));
        EXPECT_FALSE(at(no_sheet).keys(cells));
        EXPECT_FALSE(at(no_sheet).object_type(sheet));
        EXPECT_EQ(*at(no_sheet).length(sheets), 0u);
        // Where each was made stays known.
        auto place = at(no_sheet).place(again);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->parent, cells);
        EXPECT_EQ(place->key, std::optional<std::string>("0,0"));
        EXPECT_EQ(at(no_sheet).place(sheet)->elem, sheet);
    }
}

// Two writers each made a map at one key: once merged, one wins there. Both stay readable, but
// only the winner, and what it holds, is where a walk down from the root by winning values goes;
// asking that first leaves the loser readable as before.
TEST(View, OnlyTheWinnerAtAKeyIsPlacedInEveryView) {
    Document a = *Document::with_actor(test::hex("aa"));
    auto cells = *a.put_object(root, "cells", ObjType::Map);
    a.commit();
    Document b = *a.fork_with_actor(test::hex("bb"));
    auto mine = *a.put_object(cells, "0,0", ObjType::Map);
    auto my_cells = *a.put_object(root, "other", ObjType::Map);
    auto my_entry = *a.put_object(my_cells, "1,1", ObjType::Map);
    ASSERT_TRUE(a.put(mine, "raw", Scalar::str("a")));
    const auto alone = a.heads();
    // Theirs carry the same counters and the greater actor: they win.
    auto theirs = *b.put_object(cells, "0,0", ObjType::Map);
    auto their_cells = *b.put_object(root, "other", ObjType::Map);
    ASSERT_TRUE(b.put(theirs, "raw", Scalar::str("b")));
    ASSERT_TRUE(b.put(their_cells, "x", Scalar::str("c")));
    ASSERT_TRUE(a.merge(b));

    auto at_alone = *a.view_at(alone);
    auto now = *a.view_at(a.heads());
    const View *both[] = {&at_alone, &now};
    const View *just_now[] = {&now};
    const View *just_alone[] = {&at_alone};
    EXPECT_TRUE(View::place_everywhere(just_alone, mine));
    EXPECT_TRUE(View::place_everywhere(just_alone, my_entry));
    EXPECT_FALSE(View::place_everywhere(both, mine));
    EXPECT_FALSE(View::place_everywhere(just_now, mine));
    // Won at its own key, but under a map that lost at its own.
    EXPECT_FALSE(View::place_everywhere(just_now, my_entry));
    EXPECT_FALSE(View::place_everywhere(both, my_entry));
    auto place = View::place_everywhere(just_now, theirs);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->parent, cells);
    EXPECT_EQ(place->key, std::optional<std::string>("0,0"));
    EXPECT_TRUE(View::place_everywhere(just_now, their_cells));

    EXPECT_EQ((**now.get(cells, "0,0")).object()->id, theirs);
    EXPECT_EQ(now.get_all(cells, "0,0")->size(), 2u);
    EXPECT_EQ(**now.get(mine, "raw"), str("a"));
    EXPECT_TRUE(now.keys(my_entry));
    auto each = View::get(both, mine, "raw");
    ASSERT_EQ(each.size(), 2u);
    EXPECT_EQ(**each[0], str("a"));
    EXPECT_EQ(**each[1], str("a"));
}

TEST(View, UnknownHeadsAreMissingDependencies) {
    Document d;
    ChangeHash unknown;
    unknown.bytes[0] = 1;
    const std::vector<ChangeHash> heads{unknown};
    EXPECT_EQ(d.view_at(heads).error().code(), Error::Code::MissingDeps);
    EXPECT_EQ(d.diff(heads, d.heads()).error().code(), Error::Code::MissingDeps);
    // No heads at all: the empty document.
    EXPECT_TRUE(d.put(root, "x", Scalar::null()));
    EXPECT_TRUE(d.view_at({})->keys(root)->empty());
}

} // namespace
} // namespace crdt
