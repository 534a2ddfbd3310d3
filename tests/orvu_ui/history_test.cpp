// The undo history over a plain document: steps, the write-back of maps and lists, values changed
// elsewhere, the redo chain, the step limit and the keys that drive it.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/orvu_ui/history.hpp"

namespace orvu_ui::history {
namespace {

using crdt::Document;
using crdt::ObjId;
using crdt::ObjType;
using crdt::Scalar;

const ObjId root = ObjId::root();

std::string dump(const Document &d, const ObjId &obj) {
    auto type = *d.object_type(obj);
    auto value = [&](const crdt::Value &v) {
        if (auto *o = v.object()) return dump(d, o->id);
        if (auto *s = v.scalar()->get_if<std::string>()) return "'" + *s + "'";
        if (auto *i = v.scalar()->get_if<std::int64_t>()) return std::to_string(*i);
        return std::string("?");
    };
    std::string out = type == ObjType::Map ? "{" : "[";
    if (type == ObjType::Map) {
        const auto keys = *d.keys(obj);
        for (const auto &k : keys)
            out += k + ":" + value(**d.get(obj, k)) + ",";
    } else {
        for (std::size_t i = 0; i < *d.length(obj); ++i)
            out += value(**d.get(obj, i)) + ",";
    }
    return out + (type == ObjType::Map ? "}" : "]");
}
std::string dump(const Document &d) {
    return dump(d, root);
}

// A small workbook-like document: a list of sheet maps, each with a name and a cells map.
struct Book {
    Document doc;
    ObjId sheets;
    Book() {
        sheets = *doc.put_object(root, "sheets", ObjType::List);
        for (const char *name : {"one", "two", "three"}) {
            auto s = *doc.insert_object(sheets, *doc.length(sheets), ObjType::Map);
            (void)doc.put(s, "name", Scalar::str(name));
            auto cells = *doc.put_object(s, "cells", ObjType::Map);
            (void)doc.put(cells, "0,0", Scalar::str(std::string(name) + "!"));
        }
        (void)doc.put(root, "setting", Scalar::integer(1));
        doc.commit();
    }
    ObjId sheet(std::size_t i) { return (**doc.get(sheets, i)).object()->id; }
    ObjId cells(std::size_t i) { return (**doc.get(sheet(i), "cells")).object()->id; }
};

// Runs an edit as one step and checks that undo gives back the state before it, redo the state
// after, and a second undo (whose values are the copies redo wrote) the state before again.
void round_trip(const std::function<void(Book &)> &edit) {
    Book b;
    History h;
    const auto before = b.doc.heads();
    const std::string s0 = dump(b.doc);
    edit(b);
    h.record(b.doc, before, "Edit");
    const std::string s1 = dump(b.doc);
    ASSERT_NE(s0, s1);
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid Edit");
    EXPECT_EQ(dump(b.doc), s0);
    EXPECT_EQ(h.run(b.doc, Command::Redo), "Redid Edit");
    EXPECT_EQ(dump(b.doc), s1);
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid Edit");
    EXPECT_EQ(dump(b.doc), s0);
    EXPECT_EQ(h.run(b.doc, Command::Redo), "Redid Edit");
    EXPECT_EQ(dump(b.doc), s1);
}

TEST(History, EveryKindOfEditRoundTrips) {
    // Keys set, added and removed; objects made, replaced and removed; list elements added,
    // removed, moved (remove and insert a copy) and overwritten.
    round_trip([](Book &b) { (void)b.doc.put(b.cells(0), "0,0", Scalar::str("changed")); });
    round_trip([](Book &b) { (void)b.doc.put(b.cells(1), "3,4", Scalar::str("new")); });
    round_trip([](Book &b) { (void)b.doc.delete_key(b.cells(2), "0,0"); });
    round_trip([](Book &b) { (void)b.doc.delete_key(root, "setting"); });
    round_trip([](Book &b) {
        auto m = *b.doc.put_object(b.sheet(0), "charts", ObjType::Map);
        auto c = *b.doc.put_object(m, "c1", ObjType::Map);
        (void)b.doc.put(c, "title", Scalar::str("T"));
    });
    round_trip([](Book &b) { (void)b.doc.put_object(b.sheet(1), "cells", ObjType::Map); });
    round_trip([](Book &b) {
        auto s = *b.doc.insert_object(b.sheets, 1, ObjType::Map);
        (void)b.doc.put(s, "name", Scalar::str("inserted"));
    });
    round_trip([](Book &b) { (void)b.doc.delete_at(b.sheets, 0); });
    round_trip([](Book &b) { (void)b.doc.delete_at(b.sheets, 2); });
    round_trip([](Book &b) {
        // A move as the workbook does it: the sheet goes, and a copy comes at its new place.
        (void)b.doc.delete_at(b.sheets, 0);
        auto s = *b.doc.insert_object(b.sheets, 2, ObjType::Map);
        (void)b.doc.put(s, "name", Scalar::str("one"));
    });
    round_trip([](Book &b) {
        auto l = *b.doc.put_object(root, "list", ObjType::List);
        (void)b.doc.insert(l, 0, Scalar::integer(1));
    });
    round_trip([](Book &b) {
        auto t = *b.doc.put_object(root, "t", ObjType::Text);
        (void)b.doc.insert(t, 0, Scalar::str("a"));
        b.doc.commit();
        (void)b.doc.insert(t, 1, Scalar::str("b"));
    });
}

TEST(History, UndoNamesEachPlaceItWroteOnceByItsPath) {
    Book b;
    History h;
    const auto before = b.doc.heads();
    (void)b.doc.put(b.cells(0), "0,0", Scalar::str("x"));
    (void)b.doc.put(b.cells(1), "0,0", Scalar::str("y"));
    (void)b.doc.put(b.cells(2), "5,5", Scalar::str("new"));
    (void)b.doc.put(b.sheet(1), "name", Scalar::str("renamed"));
    b.doc.commit();
    h.record(b.doc, before, "Edit");
    auto out = h.outcome(b.doc, Command::Undo);
    std::multiset<std::string> got;
    for (std::size_t i = 0; i < out.places.size(); ++i) {
        std::string path;
        for (const auto &part : out.places.path(i))
            path += "/" + part;
        got.insert(path);
    }
    auto sheet = [&](std::size_t i) { return "/sheets/elem:" + b.sheet(i).to_string(); };
    EXPECT_EQ(got, (std::multiset<std::string>{sheet(0) + "/cells/0,0", sheet(1) + "/cells/0,0",
                                                sheet(2) + "/cells/5,5", sheet(1) + "/name"}));
}

TEST(Places, PathsComeBackWholeWhateverTheyShare) {
    const std::vector<std::vector<std::string>> paths = {
        {},
        {"a"},
        {"wb", "sheets", "id:1", "cells", "0,0", "raw"},
        {"wb", "sheets", "id:1", "cells", "1,0", "raw"},
        {"wb", "sheets", "id:2", "cells", "1,0", "raw"},
        {"wb", "sheets", "id:2", "name"},
        {"wb", "sheets"},
        {"wb", "sheets", "id:2", "cells", "1,0", "fmt"},
    };
    Places places;
    for (const auto &p : paths)
        places.add(p);
    ASSERT_EQ(places.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(places.length(i), paths[i].size());
        EXPECT_EQ(places.path(i), paths[i]);
    }
}

TEST(History, ListValuesOverwrittenInPlaceComeBack) {
    Book b;
    auto l = *b.doc.put_object(root, "list", ObjType::List);
    for (int i = 0; i < 4; ++i)
        (void)b.doc.insert(l, i, Scalar::integer(i));
    History h;
    const auto before = b.doc.heads();
    const auto s0 = dump(b.doc);
    (void)b.doc.set(l, 1, Scalar::integer(10));
    (void)b.doc.delete_at(l, 3);
    (void)b.doc.insert(l, 0, Scalar::integer(-1));
    h.record(b.doc, before, "Edit");
    const auto s1 = dump(b.doc);
    h.run(b.doc, Command::Undo);
    EXPECT_EQ(dump(b.doc), s0);
    h.run(b.doc, Command::Redo);
    EXPECT_EQ(dump(b.doc), s1);
}

TEST(History, ValuesChangedElsewhereAfterTheStepAreKeptAndCounted) {
    Book b;
    History h;
    auto before = b.doc.heads();
    for (const char *k : {"1,1", "2,2", "3,3"})
        (void)b.doc.put(b.cells(0), k, Scalar::str("mine"));
    h.record(b.doc, before, "Edit range");

    // A second writer changes two of the step's cells and adds a sheet; its change is merged in.
    Document other = *b.doc.fork_with_actor(std::vector<std::uint8_t>{0xee});
    auto cells = (**other.get((**other.get(b.sheets, 0)).object()->id, "cells")).object()->id;
    (void)other.put(cells, "1,1", Scalar::str("theirs"));
    (void)other.put(cells, "2,2", Scalar::str("theirs 2"));
    (void)other.put(cells, "9,9", Scalar::str("theirs too"));
    auto s = *other.insert_object(b.sheets, 0, ObjType::Map);
    (void)other.put(s, "name", Scalar::str("their sheet"));
    ASSERT_TRUE(b.doc.merge(other));

    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid Edit range; 2 cells changed elsewhere were kept");
    auto c = b.cells(1); // their sheet is first now
    EXPECT_EQ(**b.doc.get(c, "1,1"), crdt::Value(Scalar::str("theirs")));
    EXPECT_EQ(**b.doc.get(c, "2,2"), crdt::Value(Scalar::str("theirs 2")));
    EXPECT_FALSE(*b.doc.get(c, "3,3"));
    EXPECT_EQ(**b.doc.get(c, "9,9"), crdt::Value(Scalar::str("theirs too")));
    EXPECT_EQ(*b.doc.length(b.sheets), 4u);

    // A sheet someone edited after it was added stays: nothing is left for the undo to do.
    Book d;
    History h2;
    before = d.doc.heads();
    auto added = *d.doc.insert_object(d.sheets, 3, ObjType::Map);
    (void)d.doc.put(added, "name", Scalar::str("four"));
    h2.record(d.doc, before, "Add sheet");
    (void)d.doc.put(added, "name", Scalar::str("renamed later"));
    d.doc.commit();
    EXPECT_EQ(h2.run(d.doc, Command::Undo), "Nothing left to undo for Add sheet: it was changed elsewhere");
    EXPECT_EQ(*d.doc.length(d.sheets), 4u);
}

// Two writers made a cell at one key at once (or a whole cells map at a sheet's key): once
// merged, one of them wins there and the other is a hidden loser. Undoing the local edit of the
// local cell acts on what a walk from the root sees, never on the hidden copy: the visible cell
// becomes the step's old value only when it still holds what the step left, and the status says
// "Undid" only when something visible was written.
TEST(History, UndoOfACellThatLostAConflictActsOnTheVisibleOne) {
    struct Case {
        const char *name;
        bool whole_map; // theirs is a new cells map at the sheet's key, holding the cell
        const char *theirs;
        const char *status;
        const char *visible;
    } cases[] = {
        {"their cell holds other text", false, "b", "Nothing left to undo for Edit: it was changed elsewhere",
         "b"},
        {"their cell holds what the step left", false, "a2", "Undid Edit", "a"},
        {"their cells map holds other text", true, "b",
         "Nothing left to undo for Edit: it was changed elsewhere", "b"},
        {"their cells map holds what the step left", true, "a2", "Undid Edit", "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Book b;
        History h;
        Document other = *b.doc.fork_with_actor(std::vector<std::uint8_t>{0xee});
        auto home = c.whole_map ? *b.doc.put_object(b.sheet(0), "cells", ObjType::Map) : b.cells(0);
        auto mine = *b.doc.put_object(home, "5,5", ObjType::Map);
        (void)b.doc.put(mine, "raw", Scalar::str("a"));
        b.doc.commit();
        const auto before = b.doc.heads();
        (void)b.doc.put(mine, "raw", Scalar::str("a2"));
        h.record(b.doc, before, "Edit");

        // Their writes come later in op order than ours, so theirs wins at the key.
        auto sheet = (**other.get(b.sheets, 0)).object()->id;
        for (int i = 0; i < 10; ++i)
            (void)other.put(root, "their counter", Scalar::integer(i));
        auto cells = c.whole_map ? *other.put_object(sheet, "cells", ObjType::Map)
                                 : (**other.get(sheet, "cells")).object()->id;
        auto theirs = *other.put_object(cells, "5,5", ObjType::Map);
        (void)other.put(theirs, "raw", Scalar::str(c.theirs));
        ASSERT_TRUE(b.doc.merge(other));
        auto raw = [&](const ObjId &cell) {
            return *(**b.doc.get(cell, "raw")).scalar()->get_if<std::string>();
        };
        auto visible = [&] { return raw((**b.doc.get(b.cells(0), "5,5")).object()->id); };
        ASSERT_EQ(visible(), c.theirs);
        ASSERT_EQ(raw(mine), "a2");

        EXPECT_EQ(h.run(b.doc, Command::Undo), c.status);
        EXPECT_EQ(visible(), c.visible);
        // The hidden copy is left as it was.
        EXPECT_EQ(raw(mine), "a2");
    }
}

TEST(History, AValueAlreadyPutBackElsewhereIsNotCounted) {
    Book b;
    History h;
    auto before = b.doc.heads();
    (void)b.doc.put(b.cells(0), "1,1", Scalar::str("mine"));
    (void)b.doc.put(b.cells(0), "0,0", Scalar::str("mine too"));
    h.record(b.doc, before, "Edit range");
    (void)b.doc.delete_key(b.cells(0), "1,1");
    b.doc.commit();
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid Edit range");
    EXPECT_EQ(dump(b.doc), dump(Book().doc));
}

TEST(History, NewStepEndsTheRedoChainAndNothingLeftIsSaid) {
    Book b;
    History h;
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Nothing to undo");
    EXPECT_EQ(h.run(b.doc, Command::Redo), "Nothing to redo");
    auto before = b.doc.heads();
    h.record(b.doc, before, "Nothing"); // no change, no step
    EXPECT_EQ(h.undo_count(), 0u);
    (void)b.doc.put(root, "a", Scalar::integer(1));
    h.record(b.doc, before, "First");
    before = b.doc.heads();
    (void)b.doc.put(root, "b", Scalar::integer(2));
    h.record(b.doc, before, "Second");
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid Second");
    EXPECT_EQ(h.redo_count(), 1u);
    before = b.doc.heads();
    (void)b.doc.put(root, "c", Scalar::integer(3));
    h.record(b.doc, before, "Third");
    EXPECT_EQ(h.redo_count(), 0u);
    EXPECT_EQ(h.run(b.doc, Command::Redo), "Nothing to redo");
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid Third");
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Undid First");
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Nothing to undo");
    EXPECT_EQ(dump(b.doc), dump(Book().doc));
}

TEST(History, KeepsTheLatestHundredSteps) {
    Book b;
    History h;
    for (int i = 0; i < 105; ++i) {
        auto before = b.doc.heads();
        (void)b.doc.put(root, "n", Scalar::integer(i));
        h.record(b.doc, before, "Step " + std::to_string(i));
    }
    EXPECT_EQ(h.undo_count(), History::max_steps);
    std::string last;
    for (std::size_t i = 0; i < History::max_steps; ++i)
        last = h.run(b.doc, Command::Undo);
    EXPECT_EQ(last, "Undid Step 5");
    EXPECT_EQ(**b.doc.get(root, "n"), crdt::Value(Scalar::integer(4)));
    EXPECT_EQ(h.run(b.doc, Command::Undo), "Nothing to undo");
}

TEST(History, KeysThatUndoAndRedo) {
    using event::Key;
    using event::Modifiers;
    const Modifiers ctrl = Modifiers::ctrl(), ctrl_shift{true, true, false, false},
                    ctrl_alt{false, true, true, false};
    struct Case {
        event::Event event;
        Modifiers mods;
        std::optional<Command> want;
    } cases[] = {
        {Key::character("z"), ctrl, Command::Undo},
        {Key::character("Z"), ctrl_shift, Command::Redo},
        {Key::character("z"), ctrl_shift, Command::Redo},
        {Key::character("y"), ctrl, Command::Redo},
        {Key::character("y"), ctrl_shift, std::nullopt},
        {Key::character("z"), Modifiers::none(), std::nullopt},
        {Key::character("z"), ctrl_alt, std::nullopt},
        {Key::character("z", std::nullopt, false), ctrl, std::nullopt},
        {Key::named(event::NamedKey::Escape), ctrl, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(command_for_key(c.event, c.mods), c.want);
}

} // namespace
} // namespace orvu_ui::history
