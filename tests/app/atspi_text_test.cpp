/*
 * Tests the editable texts that the accessible tree exposes by calling the ATK text functions
 * directly on its objects. Each test builds a SampleApp, changes its editing state, and calls
 * refresh before querying, because the tree is read only as of the last refresh. Objects are
 * located by accessible name with find. The helpers below wrap ATK's string-returning calls so
 * each reply is freed and compared as a (text, start, end) tuple. Requests made through ATK, such
 * as caret or selection changes, are applied with run_activations and then read back after another
 * refresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/orvu_ui/atspi/bridge.hpp"
#include "src/app/accessibility.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/selection_commands.hpp"

// The editable texts as assistive technology reads them, without any bus: units around an offset,
// the selection and its signal, where characters are on screen, and the name box and rename field
// while they are typed in.
namespace plenko::app {
namespace {

using orvu_ui::atspi::AccessibleTree;
using orvu_ui::event::Key;
using orvu_ui::event::Modifiers;
using orvu_ui::event::NamedKey;

// An open sample workbook with the chrome and grid geometry set by hand, since nothing is painted.
// The formula bar rectangle here, 40..70 high, is what the character extents below are measured
// against.
struct SampleApp {
    PlenkoApp app;
    crdt::Document doc;
    SampleApp() {
        write_sample_workbook(doc);
        app.life.workbook_open = true;
        refresh_from_document(app, doc);
        app.chrome.name_box_rect = {10, 40, 90, 70};
        app.chrome.formula_bar_rect = {100, 40, 500, 70};
        app.chrome.tab_hits = {{{10, 500, 90, 530}, 0}};
        app.grid.viewport = {0, 80, 800, 480};
        app.grid.rebuild_offsets();
    }
};

// Depth-first search through an explicit stack; children are pushed in reverse index order so
// child 0 is visited first, and the first name match in that order wins. Returns nullptr if no
// object has the name.
AtkObject *find(AtkObject *root, std::string_view name) {
    std::vector<AtkObject *> stack{root};
    while (!stack.empty()) {
        AtkObject *o = stack.back();
        stack.pop_back();
        const gchar *n = atk_object_get_name(o);
        if (n && name == n) return o;
        for (gint i = atk_object_get_n_accessible_children(o); i-- > 0;) {
            AtkObject *c = atk_object_ref_accessible_child(o, i);
            stack.push_back(c);
            // Dropping the reference at once leaves every pointer on the stack, and the returned
            // one, borrowed from the tree.
            g_object_unref(c); // the tree keeps it
        }
    }
    return nullptr;
}

// Takes ownership of a string returned by ATK and frees it; a null reply becomes "", so null and
// empty text compare alike.
std::string take(gchar *t) {
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

using Unit = std::tuple<std::string, gint, gint>;

// The deprecated boundary calls are what the bridge serves GetTextAtOffset and friends with.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
Unit at(AtkObject *o, gint offset, AtkTextBoundary b) {
    // Offsets start at -1 so that a call which never writes them shows up in the comparison.
    gint s = -1, e = -1;
    std::string t = take(atk_text_get_text_at_offset(ATK_TEXT(o), offset, b, &s, &e));
    return {t, s, e};
}
Unit before(AtkObject *o, gint offset, AtkTextBoundary b) {
    gint s = -1, e = -1;
    std::string t = take(atk_text_get_text_before_offset(ATK_TEXT(o), offset, b, &s, &e));
    return {t, s, e};
}
Unit after(AtkObject *o, gint offset, AtkTextBoundary b) {
    gint s = -1, e = -1;
    std::string t = take(atk_text_get_text_after_offset(ATK_TEXT(o), offset, b, &s, &e));
    return {t, s, e};
}
G_GNUC_END_IGNORE_DEPRECATIONS

Unit selection(AtkObject *o) {
    gint s = -1, e = -1;
    // Selection number 0 is the only one asked for; with no selection the expected reply is ("",
    // 0, 0).
    std::string t = take(atk_text_get_selection(ATK_TEXT(o), 0, &s, &e));
    return {t, s, e};
}

std::vector<gint> extents(AtkObject *o, gint offset, AtkCoordType coords) {
    gint x = -1, y = -1, w = -1, h = -1;
    atk_text_get_character_extents(ATK_TEXT(o), offset, &x, &y, &w, &h, coords);
    return {x, y, w, h};
}

// Counts the text signals of one object.
struct TextSignals {
    // Records each signal in the order it is emitted, as "insert <pos> <text>", "remove <pos>
    // <text>", "caret <offset>" or "selection".
    std::vector<std::string> heard;
    void watch(AtkObject *o) {
        // The unary plus turns each captureless lambda into a plain function pointer for
        // G_CALLBACK. `this` is passed as user data, so this object must stay alive while the
        // watched object can emit.
        g_signal_connect(o, "text-insert", G_CALLBACK(+[](AtkObject *, gint pos, gint, const gchar *t, gpointer v) {
                             static_cast<TextSignals *>(v)->heard.push_back("insert " + std::to_string(pos) + " " + t);
                         }),
                         this);
        g_signal_connect(o, "text-remove", G_CALLBACK(+[](AtkObject *, gint pos, gint, const gchar *t, gpointer v) {
                             static_cast<TextSignals *>(v)->heard.push_back("remove " + std::to_string(pos) + " " + t);
                         }),
                         this);
        g_signal_connect(o, "text-caret-moved", G_CALLBACK(+[](AtkObject *, gint at, gpointer v) {
                             static_cast<TextSignals *>(v)->heard.push_back("caret " + std::to_string(at));
                         }),
                         this);
        g_signal_connect(o, "text-selection-changed", G_CALLBACK(+[](AtkObject *, gpointer v) {
                             static_cast<TextSignals *>(v)->heard.push_back("selection");
                         }),
                         this);
    }
};

TEST(AtspiText, TheFormulaBarReadsByUnitsSelectionAndWhereItsCharactersAre) {
    SampleApp s;
    // The lambda gives the window's screen origin: the screen coordinates below are the window
    // ones plus (10, 20).
    AccessibleTree tree("Plenko", [] { return std::pair{10, 20}; });
    // 19 characters but 20 bytes, since "ù" takes two bytes; offsets are in characters.
    const std::string text = "Hi there. Où es-tu?";
    s.app.grid.begin_cell_edit(text);
    // Where the last paint put the bar's characters: 8 px each from x = 104.
    s.app.chrome.caret_stops.clear();
    // 20 stops for 19 characters: stop i is the left edge of character i and stop 19 the right
    // edge of the last. Character 2 therefore spans 120..128.
    for (int i = 0; i <= 19; ++i)
        s.app.chrome.caret_stops.push_back(104.0 + 8.0 * i);
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *bar = find(tree.application(), "Formula bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(bar)), 19);
    // After begin_cell_edit the caret is at the end of the text.
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 19);

    // Each boundary, at a multi-byte character ("ù" is offset 11).
    EXPECT_EQ(at(bar, 11, ATK_TEXT_BOUNDARY_CHAR), Unit("ù", 11, 12));
    EXPECT_EQ(before(bar, 11, ATK_TEXT_BOUNDARY_CHAR), Unit("O", 10, 11));
    EXPECT_EQ(after(bar, 11, ATK_TEXT_BOUNDARY_CHAR), Unit(" ", 12, 13));
    // At the end offset a character unit is empty and zero-length.
    EXPECT_EQ(at(bar, 19, ATK_TEXT_BOUNDARY_CHAR), Unit("", 19, 19));
    // A word-start unit runs from the start of a word to the start of the next, trailing space
    // included. The hyphen also ends a word, which gives "es-".
    EXPECT_EQ(at(bar, 11, ATK_TEXT_BOUNDARY_WORD_START), Unit("Où ", 10, 13));
    EXPECT_EQ(before(bar, 11, ATK_TEXT_BOUNDARY_WORD_START), Unit("there. ", 3, 10));
    EXPECT_EQ(after(bar, 11, ATK_TEXT_BOUNDARY_WORD_START), Unit("es-", 13, 16));
    // A word-end unit runs from the end of the previous word, after "there" at 8, to the end of
    // this one at 12.
    EXPECT_EQ(at(bar, 11, ATK_TEXT_BOUNDARY_WORD_END), Unit(". Où", 8, 12));
    EXPECT_EQ(at(bar, 11, ATK_TEXT_BOUNDARY_SENTENCE_START), Unit("Où es-tu?", 10, 19));
    EXPECT_EQ(before(bar, 11, ATK_TEXT_BOUNDARY_SENTENCE_START), Unit("Hi there. ", 0, 10));
    EXPECT_EQ(at(bar, 3, ATK_TEXT_BOUNDARY_SENTENCE_END), Unit("Hi there.", 0, 9));
    // The text is one line, so the line unit is all of it at any offset, and the units before and
    // after it are empty at 0 and 19.
    for (gint offset : {0, 11, 19})
        EXPECT_EQ(at(bar, offset, ATK_TEXT_BOUNDARY_LINE_START), Unit(text, 0, 19));
    EXPECT_EQ(before(bar, 11, ATK_TEXT_BOUNDARY_LINE_START), Unit("", 0, 0));
    EXPECT_EQ(after(bar, 11, ATK_TEXT_BOUNDARY_LINE_END), Unit("", 19, 19));
    gint s0 = -1, e0 = -1;
    // The word granularity at offset 4 gives the same unit as the word-start boundary.
    EXPECT_EQ(take(atk_text_get_string_at_offset(ATK_TEXT(bar), 4, ATK_TEXT_GRANULARITY_WORD, &s0, &e0)), "there. ");
    EXPECT_EQ(std::pair(s0, e0), std::pair(3, 10));

    // Characters where the bar drew them, on its text line (centred in the bar, 17.5 px high).
    EXPECT_EQ(extents(bar, 2, ATK_XY_WINDOW), (std::vector<gint>{120, 46, 8, 18}));
    // Window (120, 46) plus the origin (10, 20) gives (130, 66).
    EXPECT_EQ(extents(bar, 2, ATK_XY_SCREEN), (std::vector<gint>{130, 66, 8, 18}));
    AtkTextRectangle r{};
    atk_text_get_range_extents(ATK_TEXT(bar), 0, 3, ATK_XY_WINDOW, &r);
    // Characters 0..3 span stops 104..128, so the width is 24.
    EXPECT_EQ((std::vector<gint>{r.x, r.y, r.width, r.height}), (std::vector<gint>{104, 46, 24, 18}));
    EXPECT_EQ(atk_text_get_offset_at_point(ATK_TEXT(bar), 125, 50, ATK_XY_WINDOW), 2);
    // Screen (135, 70) minus the origin is window (125, 50), the same point as the line above.
    EXPECT_EQ(atk_text_get_offset_at_point(ATK_TEXT(bar), 135, 70, ATK_XY_SCREEN), 2);
    // y = 30 is above the bar's text line, and x = 400 is past the last stop at 256; both give -1.
    EXPECT_EQ(atk_text_get_offset_at_point(ATK_TEXT(bar), 125, 30, ATK_XY_WINDOW), -1);
    EXPECT_EQ(atk_text_get_offset_at_point(ATK_TEXT(bar), 400, 50, ATK_XY_WINDOW), -1);

    // Shift+Left twice selects "u?": the caret moves and the selection is told each time; Left
    // collapses it and says so once.
    EXPECT_EQ(atk_text_get_n_selections(ATK_TEXT(bar)), 0);
    TextSignals signals;
    signals.watch(bar);
    // With extend on, Left moves the caret from 19 to 18 and selects 18..19; the second one
    // selects 17..19.
    s.app.grid.move_editor_caret(grid::CaretMotion::Left, true);
    tree.refresh(s.app, "Budget", 800, 600);
    s.app.grid.move_editor_caret(grid::CaretMotion::Left, true);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(atk_text_get_n_selections(ATK_TEXT(bar)), 1);
    EXPECT_EQ(selection(bar), Unit("u?", 17, 19));
    // Home without extend collapses the selection, so one caret and one selection signal follow.
    // Each refresh reports the caret before the selection.
    s.app.grid.move_editor_caret(grid::CaretMotion::Home, false);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(atk_text_get_n_selections(ATK_TEXT(bar)), 0);
    EXPECT_EQ(selection(bar), Unit("", 0, 0));
    EXPECT_EQ(signals.heard,
              (std::vector<std::string>{"caret 18", "selection", "caret 17", "selection", "caret 0", "selection"}));
    // A selection that grows leftwards from the caret keeps its far end as the anchor.
    s.app.grid.move_editor_caret(grid::CaretMotion::End, true);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(selection(bar), Unit(text, 0, 19));
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 19);
}

// A NUL in an edited text (CHAR(0) in a cell, or pasted) would end the C string a reader is
// given: it reads as U+FFFD, one character for one, so the rest is heard at the same offsets.
TEST(AtspiText, ANulInAnEditedTextIsReadAsOneReplacementCharacter) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    // Six bytes, "a", "b", NUL, "c" and the two bytes of "é", make five characters.
    s.app.grid.begin_cell_edit(std::string("ab\0c\xC3\xA9", 6));
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *bar = find(tree.application(), "Formula bar");
    ASSERT_NE(bar, nullptr);
    // The NUL is replaced by the three bytes of U+FFFD, still one character.
    const std::string shown = "ab\xEF\xBF\xBD"
                              "c\xC3\xA9";
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(bar)), 5);
    EXPECT_EQ(take(atk_text_get_text(ATK_TEXT(bar), 0, -1)), shown);
    EXPECT_EQ(atk_text_get_character_at_offset(ATK_TEXT(bar), 2), 0xFFFDu);
    EXPECT_EQ(at(bar, 3, ATK_TEXT_BOUNDARY_CHAR), Unit("c", 3, 4));
    EXPECT_EQ(at(bar, 0, ATK_TEXT_BOUNDARY_LINE_START), Unit(shown, 0, 5));
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 5);

    // Changes after the NUL are told at their own offsets, and a pasted NUL like a typed one.
    TextSignals signals;
    signals.watch(bar);
    // The caret is at 5 after begin_cell_edit, so "!" is inserted at 5 and the caret moves to 6.
    s.app.grid.insert_editor_text("!");
    tree.refresh(s.app, "Budget", 800, 600);
    // Home and the paste share one refresh, so only the final caret position, 1, is signalled,
    // never 0.
    s.app.grid.move_editor_caret(grid::CaretMotion::Home, false);
    s.app.grid.editor_paste_text(std::string("\0", 1));
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(take(atk_text_get_text(ATK_TEXT(bar), 0, -1)), "\xEF\xBF\xBD" + shown + "!");
    EXPECT_EQ(signals.heard,
              (std::vector<std::string>{"insert 5 !", "caret 6", "insert 0 \xEF\xBF\xBD", "caret 1"}));
}

TEST(AtspiText, TheNameBoxReadsWhatIsTypedWhileItsValueStaysTheSelection) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *box = find(tree.application(), "Name box");
    ASSERT_NE(box, nullptr);
    // Closed, the box shows the reference of the selected cell.
    EXPECT_EQ(take(atk_text_get_text(ATK_TEXT(box), 0, -1)), "A1");

    open_name_box(s.app);
    tree.refresh(s.app, "Budget", 800, 600);
    // Opening the box moves focus to it.
    EXPECT_EQ(tree.focus(), box);
    EXPECT_EQ(selection(box), Unit("A1", 0, 2)); // all of it, so typing replaces it
    TextSignals signals;
    signals.watch(box);
    for (const char *ch : {"Z", "5", "0", "0"}) {
        // The first key replaces the selected "A1": one remove, the insert, the caret move, and a
        // selection signal because the selection collapsed. Later keys only insert and move the
        // caret.
        s.app.popups.name_box->handle_event(Key::typed(ch), Modifiers::none());
        tree.refresh(s.app, "Budget", 800, 600);
    }
    // Backspace removes the last "0" at offset 3, leaving "Z50".
    s.app.popups.name_box->handle_event(Key::named(NamedKey::Backspace), Modifiers::none());
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(take(atk_text_get_text(ATK_TEXT(box), 0, -1)), "Z50");
    EXPECT_EQ(signals.heard, (std::vector<std::string>{"remove 0 A1", "insert 0 Z", "caret 1", "selection",
                                                       "insert 1 5", "caret 2", "insert 2 0", "caret 3",
                                                       "insert 3 0", "caret 4", "remove 3 0", "caret 3"}));
    // The node's value is still the selection's reference.
    const auto root = accessibility_tree(s.app);
    const auto *node = orvu_ui::a11y::find_by_identity(root, "plenko.name-box");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value, std::optional<std::string>("A1"));
    EXPECT_EQ(node->text, std::optional<std::string>("Z50"));

    // Closed, it reads the selection's reference again.
    s.app.popups.name_box.reset();
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(take(atk_text_get_text(ATK_TEXT(box), 0, -1)), "A1");
}

TEST(AtspiText, TheRenameFieldIsAFocusedTextWhereItIsDrawn) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    // Until the rename popup is set, no node has this name.
    EXPECT_EQ(find(tree.application(), "Rename sheet"), nullptr);
    RenameLabel rename;
    rename.rect = {10, 500, 160, 530};
    rename.label = orvu_ui::widget::editable_label::EditableLabel("Budget");
    rename.label.set_font_size(10.0f); // 6 px a character with fixed metrics
    // The label is laid out in its rectangle and drawn once before it is handed over; the extents
    // checked below are where that drawing put the characters.
    rename.label.apply_layout_external(rename.rect);
    rename.label.begin_edit();
    orvu_ui::Scene scene;
    rename.label.draw(scene, orvu_ui::Affine::identity(), orvu_ui::text_render::TextRenderer::with_fixed_metrics(),
                      orvu_ui::Theme{}, orvu_ui::presence::PresenceCtx::empty());
    s.app.popups.rename_label = std::move(rename);
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *field = find(tree.application(), "Rename sheet");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(tree.focus(), field);
    EXPECT_EQ(atk_object_get_role(field), ATK_ROLE_TEXT);
    EXPECT_EQ(selection(field), Unit("Budget", 0, 6));
    const std::vector<gint> first = extents(field, 0, ATK_XY_WINDOW);
    const std::vector<gint> third = extents(field, 2, ATK_XY_WINDOW);
    // Each character is 6 px wide, so the third starts 12 px after the first, and the glyphs lie
    // within the rectangle's 500..530 rows.
    EXPECT_EQ(first[2], 6);
    EXPECT_EQ(third[0] - first[0], 12);
    EXPECT_GE(first[1], 500);
    EXPECT_LE(first[1] + first[3], 530);
    // A point one pixel inside the third character maps back to offset 2.
    EXPECT_EQ(atk_text_get_offset_at_point(ATK_TEXT(field), third[0] + 1, third[1] + 1, ATK_XY_WINDOW), 2);
}

} // namespace
} // namespace plenko::app

namespace plenko::app {
namespace {

TEST(AtspiText, ACaretOrSelectionAskedForIsPlacedInTheTextBeingEdited) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *bar = find(tree.application(), "Formula bar");
    AtkObject *box = find(tree.application(), "Name box");
    ASSERT_TRUE(bar && box);
    // Neither is being edited: nothing to place.
    EXPECT_FALSE(atk_text_set_caret_offset(ATK_TEXT(bar), 0));
    EXPECT_FALSE(atk_text_set_selection(ATK_TEXT(box), 0, 0, 1));
    EXPECT_FALSE(tree.run_activations(s.app, s.doc));

    s.app.grid.begin_cell_edit(std::string("wörds"));
    tree.refresh(s.app, "Budget", 800, 600);
    // The request is accepted at once but takes effect only after run_activations and a refresh;
    // the caret then sits at the end offset, 4.
    EXPECT_TRUE(atk_text_set_selection(ATK_TEXT(bar), 0, 1, 4));
    EXPECT_TRUE(tree.run_activations(s.app, s.doc));
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(selection(bar), Unit("örd", 1, 4));
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 4);
    // A second range is refused while one exists.
    EXPECT_FALSE(atk_text_add_selection(ATK_TEXT(bar), 0, 1)); // one range at most
    // Removing the selection collapses it and leaves the caret at 4.
    EXPECT_TRUE(atk_text_remove_selection(ATK_TEXT(bar), 0));
    tree.run_activations(s.app, s.doc);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(atk_text_get_n_selections(ATK_TEXT(bar)), 0);
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 4);
    // "wörds" has 5 characters, so 99 becomes 5.
    EXPECT_TRUE(atk_text_set_caret_offset(ATK_TEXT(bar), 99)); // clamped to the end
    tree.run_activations(s.app, s.doc);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 5);
    s.app.grid.discard_cell_edit();

    open_name_box(s.app);
    tree.refresh(s.app, "Budget", 800, 600);
    // Start 2 and end 1 give the range 1..2, "1", with the caret at the end offset given, 1.
    EXPECT_TRUE(atk_text_set_selection(ATK_TEXT(box), 0, 2, 1));
    EXPECT_TRUE(tree.run_activations(s.app, s.doc));
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(selection(box), Unit("1", 1, 2));
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(box)), 1);
}

} // namespace
} // namespace plenko::app
