/*
 * Drives GridState's cell editor and grid key handling with simulated key presses and pointer
 * events. Each test then checks the editor's text, anchor and caret, the cursor, and the
 * PendingWrite list that collects committed cell texts. During a formula edit, point mode lets a
 * click or drag insert or replace a reference, while a press where no operand can follow commits
 * the edit. Each test starts from grid_with_viewport, sometimes with cell inputs installed. The
 * editor keeps its own undo history, which ends with the edit.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/grid/grid_state.hpp"
#include "tests/grid/grid_test_support.hpp"

namespace plenko::grid {
namespace {

using namespace plenko::grid::testing;
using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;

// Sends one key press through handle_grid_key and returns whether the grid took it; any edit the
// press commits is appended to pending.
bool press(GridState &g, Key key, std::vector<PendingWrite> &pending, Modifiers mods = {}) {
    return g.handle_grid_key(orvu_ui::event::Event{std::move(key)}, mods, pending);
}

// Sends one typed press per byte, so it suits ASCII text; a press the grid refuses fails the test.
void type(GridState &g, std::string_view text, std::vector<PendingWrite> &pending) {
    for (char c : text)
        ASSERT_TRUE(press(g, Key::typed(std::string(1, c)), pending));
}

// A press in the middle of a cell, as the pointer would give it.
bool click(GridState &g, const char *ref, std::vector<PendingWrite> &pending) {
    const CellCoord c = at(ref);
    const orvu_ui::Point p = g.cell_rect(c.col, c.row).center();
    // Returns whether the grid took the press; a press that ends an edit appends the committed
    // text to pending.
    return g.grid_pointer_press(p.x, p.y, false, false, pending);
}

// Moves the pointer to a cell's centre to extend a drag begun by click; it sends no release, so
// the drag stays live until end_pointer_drag.
void drag_to(GridState &g, const char *ref) {
    const CellCoord c = at(ref);
    const orvu_ui::Point p = g.cell_rect(c.col, c.row).center();
    g.grid_pointer_move(p.x, p.y);
}

// The click puts B2 after the open parenthesis. Dragging makes the range run from the pressed cell
// to the last cell dragged over, giving B2:B6. A new click after the drag ends replaces that
// pointed reference instead of appending another.
TEST(CellEditor, PointModeClicksDragsAndCommits) {
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    type(g, "=SUM(", pending);
    ASSERT_TRUE(click(g, "B2", pending));
    EXPECT_EQ(g.editor->text, "=SUM(B2");
    drag_to(g, "B4");
    drag_to(g, "B6");
    EXPECT_EQ(g.editor->text, "=SUM(B2:B6");
    g.end_pointer_drag();
    EXPECT_FALSE(g.point_dragging);
    ASSERT_TRUE(click(g, "C3", pending));
    EXPECT_EQ(g.editor->text, "=SUM(C3");
    g.end_pointer_drag();
    type(g, ")", pending);
    EXPECT_EQ(g.editor->text, "=SUM(C3)");
    EXPECT_TRUE(pending.empty());
    ASSERT_TRUE(click(g, "D4", pending)); // ")" takes no operand: the press commits
    // The write goes to column 0, row 0, where the edit began, and the cursor moves to the clicked
    // cell.
    EXPECT_EQ(pending, (std::vector<PendingWrite>{{"=SUM(C3)", 0, 0}}));
    EXPECT_FALSE(g.editor.has_value());
    EXPECT_EQ(g.cursor, at("D4"));
}

// A press where an operand can follow points, and one where none can commits. After "=A" the text
// ends in an operand, so the press commits, and pressing the edited cell itself commits even after
// an operator. Dragging from C5 to A2 gives the range with its smaller corner first, and dragging
// back to the start cell shrinks it to that cell alone.
TEST(CellEditor, PointModeTable) {
    struct Case {
        const char *typed;
        std::vector<const char *> path; // press on the first cell, drag over the rest
        const char *text;               // editor text afterwards, "" when the press committed
        const char *committed;
    } cases[] = {
        {"=A", {"B1"}, "", "=A"},
        {"=1+", {"A1"}, "", "=1+"}, // the edited cell itself
        {"=", {"C5", "B3", "A2"}, "=A2:C5", nullptr},
        {"=1*", {"B2", "D2", "B2"}, "=1*B2", nullptr},
        {"=A1&", {"E9"}, "=A1&E9", nullptr},
    };
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        std::vector<PendingWrite> pending;
        type(g, c.typed, pending);
        ASSERT_TRUE(click(g, c.path[0], pending));
        for (std::size_t i = 1; i < c.path.size(); ++i)
            drag_to(g, c.path[i]);
        g.end_pointer_drag();
        if (c.committed) {
            EXPECT_FALSE(g.editor.has_value()) << c.typed;
            EXPECT_EQ(pending, (std::vector<PendingWrite>{{c.committed, 0, 0}}));
            // After a committing press, the cursor is the pressed cell.
            EXPECT_EQ(g.cursor, at(c.path[0]));
        } else {
            ASSERT_TRUE(g.editor.has_value()) << c.typed;
            EXPECT_EQ(g.editor->text, c.text);
            EXPECT_TRUE(pending.empty());
        }
    }
}

TEST(CellEditor, PointingReplacesTheSelectionItStartsAt) {
    GridState g = grid_with_viewport();
    g.begin_cell_edit("=1+2");
    g.editor->core.anchor = 3; // "2" selected, the caret after it
    g.editor->core.caret = 4;
    // Column 1, row 1 is B2. It replaces the selected "2", and the next point_at_cell replaces the
    // reference just inserted instead of adding one.
    g.point_at_cell_once(1, 1);
    EXPECT_EQ(g.editor->text, "=1+B2");
    g.point_at_cell(2, 2);
    EXPECT_EQ(g.editor->text, "=1+C3");
}

// A paste is refused whole when the edit it makes would be longer than the limit: what stays of
// the edit counts, the selection it replaces does not. A refused paste changes nothing, and the
// edit's own undo has no step for it.
TEST(CellEditor, PasteOverTheLimitIsRefusedAndTheEditKept) {
    struct Case {
        const char *name;
        std::size_t before, selected, pasted;
        bool taken;
    };
    const Case cases[] = {
        {"up to the limit", 6, 0, 4, true},
        {"one byte over", 6, 0, 5, false},
        {"over the selection", 10, 5, 5, true},
        {"one over the selection", 10, 5, 6, false},
        {"alone longer than the limit", 0, 0, 11, false},
        {"a huge text", 2, 2, std::size_t{1} << 24, false},
    };
    // With a limit of 10, six kept bytes plus four pasted make exactly 10 and are taken, but five
    // pasted are refused. Replacing five of ten selected bytes leaves room for five more, not six.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridState g = grid_with_viewport();
        g.begin_cell_edit(std::string(c.before, 'a'));
        // The selection is the last `selected` bytes, since the caret stays at the text's end; the
        // taken result keeps only the bytes before it.
        g.editor->core.anchor = c.before - c.selected;
        const std::string was = g.editor->text;
        const auto caret = g.editor->core.caret, anchor = g.editor->core.anchor;
        // Cleared so the test can see that a refused paste asks for no redraw.
        g.redraw = false;
        EXPECT_EQ(g.editor_paste_text(std::string(c.pasted, 'b'), 10), c.taken);
        if (c.taken) {
            EXPECT_EQ(g.editor->text, std::string(c.before - c.selected, 'a') + std::string(c.pasted, 'b'));
            continue;
        }
        EXPECT_EQ(g.editor->text, was);
        EXPECT_EQ(std::pair(g.editor->core.anchor, g.editor->core.caret), std::pair(anchor, caret));
        EXPECT_FALSE(g.redraw);
        EXPECT_EQ(g.editor_undo(), !was.empty()); // the typing that began the edit, not a paste
    }
}

TEST(CellEditor, TextOperations) {
    GridState g = grid_with_viewport();
    install(g, inputs_of({{"A1", "old"}}));
    std::vector<PendingWrite> pending;
    type(g, "x", pending); // typing replaces the cell's content
    EXPECT_EQ(g.editor->text, "x");
    EXPECT_EQ(g.editor_text(), "x");
    // Each tab, CR and LF becomes one space, so CR LF gives two spaces: "x1 2  3".
    g.editor_paste_text("1\t2\r\n3");
    EXPECT_EQ(g.editor->text, "x1 2  3");

    g.editor_select_all();
    EXPECT_EQ(g.editor_selection_chars(), (std::pair<std::size_t, std::size_t>{0, 7}));
    // Extending to character 1 keeps anchor 0 from select-all, so the selection is just "x".
    g.set_editor_caret(1, true);
    EXPECT_EQ(g.editor_selection_text(), "x");
    EXPECT_EQ(g.editor_cut(), "x");
    EXPECT_EQ(g.editor->text, "1 2  3");
    // Once the cut leaves nothing selected, another cut gives nullopt rather than an empty text.
    EXPECT_EQ(g.editor_cut(), std::nullopt);

    g.editor->text = "abc";
    // A character index past the end clamps to the end of "abc", and false collapses the anchor
    // onto the caret.
    g.set_editor_caret(99, false);
    EXPECT_EQ(g.editor->core.anchor, 3u);
    EXPECT_EQ(g.editor->core.caret, 3u);

    g.editor->text = "\xC3\xA9="; // "é="
    // core.caret is a byte offset, while editor_caret_char counts characters. Byte 1 falls inside
    // é's two bytes and reports character 0, byte 2 reports character 1, and character 1 maps back
    // to byte 2.
    g.editor->core.caret = 1;
    EXPECT_EQ(g.editor_caret_char(), 0u);
    g.editor->core.caret = 2;
    EXPECT_EQ(g.editor_caret_char(), 1u);
    g.set_editor_caret(1, false);
    EXPECT_EQ(g.editor->core.caret, 2u);
    // Shift+Home keeps the anchor at the caret and moves the caret to 0, selecting characters 0 to
    // 1.
    g.move_editor_caret(CaretMotion::Home, true);
    EXPECT_EQ(g.editor_selection_chars(), (std::pair<std::size_t, std::size_t>{0, 1}));

    // "é=" doesn't begin with "=", so it has no formula body; "=A1+1" gives the text after the
    // sign.
    EXPECT_EQ(g.formula_body(), std::nullopt);
    g.editor->text = "=A1+1";
    EXPECT_EQ(g.formula_body(), "A1+1");
    // Discarding writes nothing; editor_text then shows the cell's stored input, and with no edit
    // there is no caret.
    g.discard_cell_edit();
    EXPECT_EQ(g.editor_text(), "old");
    EXPECT_EQ(g.editor_caret_char(), std::nullopt);
    EXPECT_TRUE(pending.empty());
}

// The edit's own undo history, step by step: (what to do, the text and the selection after it).
TEST(CellEditor, UndoAndRedoWithinTheEdit) {
    GridState g = grid_with_viewport();
    install(g, inputs_of({{"A1", "old"}}));
    std::vector<PendingWrite> pending;
    struct Step {
        const char *what;
        std::function<void()> act;
        const char *text;
        std::size_t anchor, caret;
    };
    // key and typed build deferred actions so each step's effect runs inside the loop, in order. k
    // and m are captured by value because the lambda outlives the call that made it.
    auto key = [&](NamedKey k, Modifiers m = {}) {
        return [&, k, m] { press(g, Key::named(k), pending, m); };
    };
    auto typed = [&](const char *t) { return [&, t] { type(g, t, pending); }; };
    auto undo = [&] { g.editor_undo(); };
    auto redo = [&] { g.editor_redo(); };
    // Runs of one kind of edit undo as one step: both backspaces come back together. Moving the
    // caret with Home starts a new typing step, a paste is a step of its own, and typing after an
    // undo leaves nothing to redo.
    const Step steps[] = {
        // Typing into the cell replaces its input; undoing that typing gives the input back,
        // selected as it was about to be replaced.
        {"type abc", typed("abc"), "abc", 3, 3},
        {"undo", undo, "old", 0, 3},
        {"undo with nothing left", undo, "old", 0, 3},
        {"redo", redo, "abc", 3, 3},
        {"redo with nothing left", redo, "abc", 3, 3},
        {"backspace", key(NamedKey::Backspace), "ab", 2, 2},
        {"backspace joins", key(NamedKey::Backspace), "a", 1, 1},
        {"home", key(NamedKey::Home), "a", 0, 0},
        {"type after moving", typed("xy"), "xya", 2, 2},
        {"undo the typing", undo, "a", 0, 0},
        {"undo the backspaces", undo, "abc", 3, 3},
        {"redo gives the text and caret as they were when undone", redo, "a", 0, 0},
        {"end", key(NamedKey::End), "a", 1, 1},
        {"paste", [&] { g.editor_paste_text("1\t2"); }, "a1 2", 4, 4},
        {"type after paste", typed("3"), "a1 23", 5, 5},
        {"undo the typing", undo, "a1 2", 4, 4},
        {"undo the paste", undo, "a", 1, 1},
        {"shift+left", key(NamedKey::ArrowLeft, Modifiers::shifted()), "a", 1, 0},
        {"cut", [&] { g.editor_cut(); }, "", 0, 0},
        {"undo the cut", undo, "a", 1, 0},
        {"new typing", typed("q"), "q", 1, 1},
        {"nothing to redo after it", redo, "q", 1, 1},
    };
    // The editor is asserted present before each step's text and selection are read.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        ASSERT_TRUE(g.editor.has_value());
        EXPECT_EQ(g.editor->text, s.text);
        EXPECT_EQ(g.editor->core.anchor, s.anchor);
        EXPECT_EQ(g.editor->core.caret, s.caret);
    }
    // The history ends with the edit: a new edit of the same cell has nothing to undo.
    ASSERT_TRUE(press(g, Key::named(NamedKey::Escape), pending));
    // Escape ends the edit without a write, and F2 opens a fresh edit on the same cell showing its
    // stored input.
    ASSERT_TRUE(press(g, Key::named(NamedKey::F2), pending));
    EXPECT_FALSE(g.editor_undo());
    EXPECT_EQ(g.editor->text, "old");
    EXPECT_TRUE(pending.empty());
}

// A click that replaces a reference just pointed joins the same undo step, so one undo removes
// both B2:B4 and its replacement C3:D3. That leaves =A1+ with the caret after the operator.
TEST(CellEditor, UndoTakesBackAPointedReferenceAsOneStep) {
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    type(g, "=A1+", pending);
    ASSERT_TRUE(click(g, "B2", pending));
    drag_to(g, "B4");
    g.end_pointer_drag();
    ASSERT_TRUE(click(g, "C3", pending)); // replaces the reference: the same step
    drag_to(g, "D3");
    g.end_pointer_drag();
    EXPECT_EQ(g.editor->text, "=A1+C3:D3");
    EXPECT_TRUE(g.editor_undo());
    EXPECT_EQ(g.editor->text, "=A1+");
    EXPECT_EQ(g.editor->core.caret, 4u);
    // After the undo a click points afresh: the caret follows an operator again.
    EXPECT_FALSE(g.point_start.has_value());
    EXPECT_TRUE(g.editor_redo());
    EXPECT_EQ(g.editor->text, "=A1+C3:D3");
    EXPECT_TRUE(g.editor_undo());
    // The second undo takes back the typed "=A1+", leaving an empty text. With no operator before
    // the caret, the next click commits that empty text to column 0, row 0.
    EXPECT_TRUE(g.editor_undo());
    EXPECT_EQ(g.editor->text, "");
    ASSERT_TRUE(click(g, "E5", pending)); // nothing to point after: the press commits the edit
    EXPECT_EQ(pending, (std::vector<PendingWrite>{{"", 0, 0}}));
}

// Gives the index of the nearest stop, with a tie going to the lower one. 15 lies midway between
// 10 and 20 and gives 0, while 15.1 gives 1. A point beyond either end gives that end, and no
// stops give 0.
TEST(CellEditor, CaretIndexAt) {
    const std::vector<double> stops{10, 20, 30};
    struct Case {
        double x;
        std::size_t index;
    } cases[] = {{-5, 0}, {14.9, 0}, {15, 0}, {15.1, 1}, {25, 1}, {99, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(caret_index_at(stops, c.x), c.index) << c.x;
    EXPECT_EQ(caret_index_at({}, 5), 0u);
}

TEST(GridKeys, EditorKeys) {
    GridState g = grid_with_viewport();
    install(g, inputs_of({{"B2", "ab"}}));
    std::vector<PendingWrite> pending;
    g.set_cursor(1, 1);
    ASSERT_TRUE(press(g, Key::named(NamedKey::F2), pending));
    EXPECT_EQ(g.editor->text, "ab");
    // F2 leaves the caret at the end, so ArrowLeft puts it between a and b, and Backspace removes
    // the a.
    ASSERT_TRUE(press(g, Key::named(NamedKey::ArrowLeft), pending));
    ASSERT_TRUE(press(g, Key::named(NamedKey::Backspace), pending));
    EXPECT_EQ(g.editor->text, "b");
    ASSERT_TRUE(press(g, Key{NamedKey::Space, std::string(" "), true, false}, pending));
    ASSERT_TRUE(press(g, Key::character("c", "c"), pending));
    ASSERT_TRUE(press(g, Key::named(NamedKey::End), pending));
    ASSERT_TRUE(press(g, Key::named(NamedKey::Delete), pending)); // nothing after the caret
    EXPECT_EQ(g.editor->text, " cb");
    // The open edit doesn't take ArrowUp, so the press returns false and the edit stays open with
    // its text.
    EXPECT_FALSE(press(g, Key::named(NamedKey::ArrowUp), pending));
    ASSERT_TRUE(press(g, Key{NamedKey::Other, std::string("~"), true, false}, pending));
    EXPECT_EQ(g.editor->text, " cb~");
    EXPECT_FALSE(press(g, Key::character("z", "z", false), pending)); // a release
    // Shift+8: the key's character is "8", what it types is "*".
    ASSERT_TRUE(press(g, Key::character("8", "*"), pending, Modifiers::shifted()));
    EXPECT_EQ(g.editor->text, " cb~*");
    ASSERT_TRUE(press(g, Key::named(NamedKey::Backspace), pending));

    ASSERT_TRUE(press(g, Key::named(NamedKey::Enter), pending, Modifiers::shifted())); // still moves down
    EXPECT_EQ(pending, (std::vector<PendingWrite>{{" cb~", 1, 1}}));
    // CellCoord lists the column first, so the cursor moves from B2 down to B3 and the write names
    // B2.
    EXPECT_EQ(g.cursor, (CellCoord{1, 2}));

    type(g, "7", pending);
    // Typing on a cell with no edit open starts one, and Tab commits it and moves one column
    // right.
    ASSERT_TRUE(press(g, Key::named(NamedKey::Tab), pending));
    EXPECT_EQ(pending.back(), (PendingWrite{"7", 1, 2}));
    EXPECT_EQ(g.cursor, (CellCoord{2, 2}));

    type(g, "9", pending);
    // Escape drops the open edit without writing, so pending still holds its two entries.
    ASSERT_TRUE(press(g, Key::named(NamedKey::Escape), pending));
    EXPECT_FALSE(g.editor.has_value());
    EXPECT_EQ(pending.size(), 2u);
}

// A key held with Control or Super types nothing into an open edit, whatever text the press
// carries; the edit stays open as it was. Alt (and AltGr) still type.
TEST(GridKeys, ShortcutKeysTypeNothingIntoAnEdit) {
    const Modifiers ctrl = Modifiers::ctrl();
    const Modifiers super{false, false, false, true};
    const Modifiers ctrl_shift{true, true, false, false};
    const Modifiers alt{false, false, true, false};
    struct Case {
        const char *name;
        Key key;
        Modifiers mods;
        const char *text; // the edit's text afterwards
    } cases[] = {
        {"Control+S", Key::character("s"), ctrl, "Total"},
        {"Control+E with its letter as text", Key::character("e", "e"), ctrl, "Total"},
        {"Control+Shift+J", Key::character("J"), ctrl_shift, "Total"},
        {"Control+1 whose layout types 1", Key::character("1", "1"), ctrl, "Total"},
        {"Super+B", Key::character("b", "b"), super, "Total"},
        {"Control+Space", Key::named(NamedKey::Space), ctrl, "Total"},
        {"Control with a text-carrying other key", Key{NamedKey::Other, std::string("~"), true, false}, ctrl,
         "Total"},
        {"Alt+s types", Key::character("s", "s"), alt, "Totals"},
        {"AltGr+q types its @", Key::character("q", "@"), alt, "Total@"},
    };
    // Each case types "Total" and then sends one press. Only the Alt cases add text, and no case
    // commits.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridState g = grid_with_viewport();
        std::vector<PendingWrite> pending;
        type(g, "Total", pending);
        press(g, c.key, pending, c.mods);
        ASSERT_TRUE(g.editor);
        EXPECT_EQ(g.editor->text, c.text);
        EXPECT_TRUE(pending.empty());
    }
}

// A press types the text the layout and input method gave it, never the key's own symbol or a
// plain space: the events are those the window gives for the US International layout's dead keys.
TEST(GridKeys, TypesWhatTheLayoutComposed) {
    const Key dead_acute = Key::named(NamedKey::Other); // the dead key's press: no character, no text
    // The space after a dead key carries the apostrophe that the layout composed as its text.
    const Key space_after_dead = Key{NamedKey::Space, std::string("'"), true, false};
    const Key second_dead = Key{NamedKey::Other, std::string("\xC2\xB4"), true, false};
    struct Case {
        const char *name;
        bool editing; // an edit is open before the keys
        std::vector<Key> keys;
        const char *text; // the edit's text afterwards, or nullptr for no edit
    } cases[] = {
        {"don't",
         true,
         {Key::typed("d"), Key::typed("o"), Key::typed("n"), dead_acute, space_after_dead, Key::typed("t")},
         "don't"},
        {"dead acute, e", true, {dead_acute, Key::character("e", "\xC3\xA9")}, "\xC3\xA9"},
        {"dead acute twice", true, {dead_acute, second_dead}, "\xC2\xB4"},
        {"a key whose text came on its own types once",
         true,
         {Key::character("e"), Key::typed("\xC3\xA9")},
         "\xC3\xA9"},
        {"a space typed as a space",
         true,
         {Key::typed("a"), Key{NamedKey::Space, std::string(" "), true, false}},
         "a "},
        {"a space that typed nothing", true, {Key::typed("a"), Key::named(NamedKey::Space)}, "a"},
        // With no edit open, composed text starts one; a dead key or the space bar alone does not.
        {"the apostrophe starts an edit", false, {dead_acute, space_after_dead}, "'"},
        {"\xC3\xA9 starts an edit", false, {dead_acute, Key::character("e", "\xC3\xA9")}, "\xC3\xA9"},
        {"dead acute twice starts an edit", false, {dead_acute, second_dead}, "\xC2\xB4"},
        {"a dead key alone", false, {dead_acute}, nullptr},
        {"the space bar alone", false, {Key{NamedKey::Space, std::string(" "), true, false}}, nullptr},
    };
    // Cases with editing set open an empty edit first; the others check whether the presses alone
    // start one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GridState g = grid_with_viewport();
        std::vector<PendingWrite> pending;
        if (c.editing) g.begin_cell_edit(std::string());
        for (const Key &k : c.keys)
            press(g, k, pending);
        // nullptr means the presses must leave no edit open.
        if (!c.text) {
            EXPECT_FALSE(g.editor);
            continue;
        }
        ASSERT_TRUE(g.editor);
        EXPECT_EQ(g.editor->text, c.text);
    }
}

// BackSpace and Delete take, and the arrows step over, a whole user-perceived character in the
// cell edit; a click inside one puts the caret before it.
TEST(CellEditor, StepsAndDeletesWholeCharacters) {
    const std::string coder = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"; // 👩‍💻
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";             // 👍🏽
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    g.begin_cell_edit("a" + coder + thumb);
    // Backspace at the end removes the whole last cluster, leaving "a" followed by the coder
    // sequence.
    press(g, Key::named(NamedKey::Backspace), pending);
    EXPECT_EQ(g.editor->text, "a" + coder);
    press(g, Key::named(NamedKey::ArrowLeft), pending);
    // ArrowLeft steps back over the whole coder sequence to character 1, so Delete then takes all
    // of it.
    EXPECT_EQ(g.editor_caret_char(), 1u);
    press(g, Key::named(NamedKey::Delete), pending);
    EXPECT_EQ(g.editor->text, "a");
    g.insert_editor_text(coder + "b");
    g.set_editor_caret(3, false); // after the joiner
    // Character indices count code points, and the coder sequence spans indices 1 to 3. Index 3
    // lies inside it, so the caret moves back to the cluster's start, 1, and ArrowRight lands
    // after the cluster at 4.
    EXPECT_EQ(g.editor_caret_char(), 1u);
    press(g, Key::named(NamedKey::ArrowRight), pending);
    EXPECT_EQ(g.editor_caret_char(), 4u);
    press(g, Key::named(NamedKey::Backspace), pending);
    EXPECT_EQ(g.editor->text, "ab");
}

TEST(GridKeys, NavigationKeys) {
    struct Case {
        Key key;
        Modifiers mods;
        bool handled;
        CellCoord anchor, cursor;
    } cases[] = {
        {Key::named(NamedKey::Enter), {}, true, {3, 6}, {3, 6}},
        {Key::named(NamedKey::Enter), Modifiers::shifted(), true, {3, 4}, {3, 4}},
        {Key::named(NamedKey::Tab), {}, true, {4, 5}, {4, 5}},
        {Key::named(NamedKey::Tab), Modifiers::shifted(), true, {2, 5}, {2, 5}},
        {Key::named(NamedKey::ArrowDown), Modifiers::shifted(), true, {3, 5}, {3, 6}},
        {Key::named(NamedKey::ArrowLeft), {}, true, {2, 5}, {2, 5}},
        {Key::named(NamedKey::PageDown), {}, true, {3, 17}, {3, 17}},
        {Key::named(NamedKey::PageUp), Modifiers::shifted(), true, {3, 5}, {3, 0}},
        {Key::named(NamedKey::Home), {}, true, {0, 5}, {0, 5}},
        {Key::named(NamedKey::Home), Modifiers::shifted(), true, {3, 5}, {0, 5}},
        {Key::named(NamedKey::End), {}, false, {3, 5}, {3, 5}},
        {Key::named(NamedKey::Space), {}, false, {3, 5}, {3, 5}},
        {Key::character("c"), Modifiers::ctrl(), false, {3, 5}, {3, 5}},
        {Key::typed("c"), Modifiers{false, false, false, true}, false, {3, 5}, {3, 5}},
        {Key::named(NamedKey::ArrowUp, false), {}, false, {3, 5}, {3, 5}},
    };
    // The cursor starts at D6, column 3, row 5. Plain moves set the anchor and the cursor
    // together, while shifted moves keep the anchor. PageDown moves 12 rows in this viewport, and
    // Shift+PageUp stops at row 0. End, Space, shortcut presses and a release are declined, and
    // none of them opens an edit or writes.
    for (const Case &c : cases) {
        GridState g = grid_with_viewport();
        std::vector<PendingWrite> pending;
        g.set_cursor(3, 5);
        EXPECT_EQ(press(g, c.key, pending, c.mods), c.handled);
        EXPECT_EQ(g.anchor, c.anchor);
        EXPECT_EQ(g.cursor, c.cursor);
        EXPECT_FALSE(g.editor.has_value());
        EXPECT_TRUE(pending.empty());
    }
    GridState g = grid_with_viewport();
    std::vector<PendingWrite> pending;
    // An event that isn't a key is declined.
    EXPECT_FALSE(g.handle_grid_key(orvu_ui::event::PointerMove{1, 1}, {}, pending));
}

TEST(GridKeys, DeleteWritesEmptyTextToPopulatedSelectedCells) {
    GridState g = grid_with_viewport();
    install(g, inputs_of({{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B9", "x"}}));
    std::vector<PendingWrite> pending;
    g.select_range(0, 0, 0, 3); // A1:A4, A4 empty
    ASSERT_TRUE(press(g, Key::named(NamedKey::Delete), pending));
    // Only populated cells get an empty write, in row order; A4 is empty and gets none.
    EXPECT_EQ(pending, (std::vector<PendingWrite>{{"", 0, 0}, {"", 0, 1}, {"", 0, 2}}));
    pending.clear();
    // The added range runs from B9 to A1, so together with A1:A4 the populated cells are A1 to A3
    // and B9. Each gets one write, B9 last, and Backspace clears just as Delete does.
    g.add_selection_range(1, 8, 0, 0);
    ASSERT_TRUE(press(g, Key::named(NamedKey::Backspace), pending));
    EXPECT_EQ(pending.size(), 4u);
    EXPECT_EQ(pending.back(), (PendingWrite{"", 1, 8}));
}

TEST(GridKeys, DeleteOnTheWholeGridOfALargeSheet) {
    GridState g = grid_with_viewport();
    InputMap m;
    for (std::uint32_t i = 0; i < 65536; ++i)
        m.emplace(CellCoord{i % 256u * 64u, i / 256u * 4096u}, "v");
    install(g, std::move(m));
    g.select_range(0, 0, model::MAX_COLS - 1, model::MAX_ROWS - 1);
    std::vector<PendingWrite> pending;
    // Deleting over the whole grid writes once for each stored input and never for an empty cell.
    ASSERT_TRUE(press(g, Key::named(NamedKey::Delete), pending));
    EXPECT_EQ(pending.size(), 65536u);
}

} // namespace
} // namespace plenko::grid
