/*
 * Checks the spreadsheet's accessibility layer without any bus, in two stages. The first stage is
 * present(), which maps each AccessNode of the app's tree to an ATK role, states and
 * text/action/cell flags. The second is AccessibleTree, which turns the same tree into live
 * AtkObjects whose names, texts, extents, table answers, actions and signals are read through
 * plain ATK calls. Each test builds a SampleApp, changes app state, then calls refresh with the
 * window title and size before reading anything, since the objects only follow the app on refresh.
 * Actions queue until run_activations, and SDL key batches pass through KeyRouter to ATK key
 * listeners before reaching the window.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "platform/orvu_ui/atspi/bridge.hpp"
#include "src/app/opening.hpp"
#include "src/app/selection_commands.hpp"
#include <SDL.h>
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"
#include "src/app/status_line.hpp"

// The sample workbook's accessibility tree as assistive technology sees it, without any bus: the
// role and state mapping, the objects with their texts, extents and events, and activation.
namespace plenko::app {
namespace {

using orvu_ui::a11y::AccessNode;
using orvu_ui::atspi::AccessibleTree;
using orvu_ui::atspi::present;
using orvu_ui::atspi::Presentation;

// Fixture with the sample workbook loaded and a small fixed chrome. The document is written before
// refresh_from_document so the app mirrors it. workbook_open is set so the worksheet is not
// reported busy: the roles test shows it is busy only while closed and loading. The rects give the
// File button, the add-sheet button and the first tab real bounds, so they can report SHOWING.
struct SampleApp {
    PlenkoApp app;
    crdt::Document doc;
    // rebuild_offsets is called after the viewport is set, so the grid's offsets are built against
    // this 800-wide window starting at y 60; the described cells are those this window holds.
    SampleApp() {
        write_sample_workbook(doc);
        app.life.workbook_open = true;
        refresh_from_document(app, doc);
        app.chrome.toolbar_buttons = {{"File", {0, 0, 40, 30}, {}, kFileMenu}};
        app.chrome.add_sheet_rect = {200, 500, 230, 530};
        app.chrome.tab_hits = {{{10, 500, 90, 530}, 0}};
        // The viewport decides which cells exist as objects: with the cursor at column 47, row 199
        // the grid scrolls and A1 drops out, which the out-of-view and table tests rely on.
        app.grid.viewport = {0, 60, 800, 480};
        app.grid.rebuild_offsets();
    }
};

// Linear search of the presentation's state list; the lists are short, so order does not matter,
// only membership.
bool has_state(const Presentation &p, AtkStateType s) {
    return std::find(p.states.begin(), p.states.end(), s) != p.states.end();
}

// Each node of the tree with its parent, by label (a tab and the worksheet share the sheet's name,
// so the label is prefixed by the node's role code).
using Nodes = std::map<std::string, std::pair<const AccessNode *, const AccessNode *>>;
// Iterative depth-first walk with an explicit stack of (node, parent) pairs, so each node is keyed
// together with the parent present() needs. emplace never overwrites, so if two nodes share a key
// the first one popped is kept. Children are pushed in order and popped last-first, so later
// siblings are visited first.
Nodes by_label(const AccessNode &root) {
    Nodes out;
    std::vector<std::pair<const AccessNode *, const AccessNode *>> stack{{&root, nullptr}};
    while (!stack.empty()) {
        auto [n, parent] = stack.back();
        stack.pop_back();
        // The key is the role printed as a decimal number, ":" and the label, with "" when there
        // is none. to_string promotes the code to an integer, so code 0x0c gives "12:B2" (looked
        // up later) rather than a raw byte.
        out.emplace(std::to_string(n->role) + ":" + n->label.value_or(""), std::pair{n, parent});
        for (const auto &c : n->children)
            stack.emplace_back(&c, n);
    }
    return out;
}

// Table-driven check of present() over the sample workbook. Each case names a node by role code
// and label and gives the expected ATK role, states that must be on, states that must be off, and
// the text, action and cell flags. An empty list means that side is not checked.
TEST(AtspiPresentation, SampleWorkbookRolesAndStates) {
    SampleApp s;
    const AccessNode root = s.app.accessibility_tree();
    const auto nodes = by_label(root);
    struct Case {
        std::uint8_t code;
        std::string label;
        AtkRole role;
        std::vector<AtkStateType> on, off;
        bool text, action, cell;
    };
    const std::vector<Case> cases = {
        {0x24,
         "Spreadsheet",
         ATK_ROLE_DOCUMENT_SPREADSHEET,
         {ATK_STATE_FOCUSABLE, ATK_STATE_SHOWING},
         {ATK_STATE_FOCUSED},
         false,
         false,
         false},
        {0x04,
         "Spreadsheet actions",
         ATK_ROLE_TOOL_BAR,
         {ATK_STATE_SHOWING},
         {ATK_STATE_FOCUSABLE},
         false,
         false,
         false},
        {0x11,
         "File menu",
         ATK_ROLE_PUSH_BUTTON,
         {ATK_STATE_FOCUSABLE},
         {ATK_STATE_SELECTED},
         false,
         true,
         false},
        {0x11,
         "Add sheet",
         ATK_ROLE_PUSH_BUTTON,
         {ATK_STATE_FOCUSABLE, ATK_STATE_SHOWING},
         {},
         false,
         true,
         false},
        {0x19,
         "Name box",
         ATK_ROLE_TEXT,
         {ATK_STATE_FOCUSABLE, ATK_STATE_SINGLE_LINE},
         {ATK_STATE_FOCUSED},
         true,
         true,
         false},
        {0x05, "Sheets", ATK_ROLE_PAGE_TAB_LIST, {}, {}, false, false, false},
        {0x06,
         "Budget",
         ATK_ROLE_PAGE_TAB,
         {ATK_STATE_SELECTED, ATK_STATE_SELECTABLE, ATK_STATE_SHOWING},
         {},
         false,
         true,
         false},
        {0x0b, "Column headers", ATK_ROLE_TABLE_ROW, {}, {}, false, false, false},
        {0x0c, "Column A", ATK_ROLE_COLUMN_HEADER, {}, {ATK_STATE_FOCUSABLE}, true, false, false},
        {0x0b,
         "Row 1",
         ATK_ROLE_TABLE_ROW,
         {ATK_STATE_SELECTED, ATK_STATE_SELECTABLE},
         {ATK_STATE_FOCUSABLE},
         false,
         false,
         false},
        {0x0b,
         "Row 2",
         ATK_ROLE_TABLE_ROW,
         {ATK_STATE_SELECTABLE},
         {ATK_STATE_SELECTED},
         false,
         false,
         false},
        {0x0c,
         "A1",
         ATK_ROLE_TABLE_CELL,
         {ATK_STATE_FOCUSED, ATK_STATE_SELECTED},
         {ATK_STATE_FOCUSABLE},
         true,
         false,
         true},
        {0x0c,
         "B2",
         ATK_ROLE_TABLE_CELL,
         {ATK_STATE_SHOWING},
         {ATK_STATE_FOCUSED, ATK_STATE_SELECTED},
         true,
         false,
         true},
        {0x08, "Comments and charts", ATK_ROLE_PANEL, {}, {}, false, false, false},
    };
    // SCOPED_TRACE puts the label into every failure message from this iteration, so a failing
    // case is known without counting rows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Built exactly as by_label builds its keys, so a hex code in the table finds the decimal
        // key; the ASSERT stops the case early rather than calling at() on a missing key, which
        // would throw.
        const std::string key = std::to_string(c.code) + ":" + c.label;
        ASSERT_TRUE(nodes.contains(key));
        const auto [node, parent] = nodes.at(key);
        // present() gets the parent that by_label recorded for the node, the same pairing the live
        // tree has.
        const Presentation p = present(*node, parent);
        EXPECT_EQ(p.role, c.role);
        for (AtkStateType st : c.on)
            EXPECT_TRUE(has_state(p, st)) << atk_state_type_get_name(st);
        for (AtkStateType st : c.off)
            EXPECT_FALSE(has_state(p, st)) << atk_state_type_get_name(st);
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.action, c.action);
        EXPECT_EQ(p.cell, c.cell);
    }
    // The worksheet is a table, busy exactly while the workbook loads.
    EXPECT_EQ(present(root.children.at(2), &root).role, ATK_ROLE_TABLE);
    EXPECT_FALSE(has_state(present(root.children.at(2), &root), ATK_STATE_BUSY));
    // The earlier root is a value snapshot, so after switching to "not open, load started" the
    // tree must be built again before BUSY can show on the worksheet.
    s.app.life.workbook_open = false;
    s.app.persistence.load_started = true;
    const AccessNode loading = s.app.accessibility_tree();
    EXPECT_TRUE(has_state(present(loading.children.at(2), &loading), ATK_STATE_BUSY));
    // A chart or comment thread is a section; a tab placed nowhere is not on screen.
    EXPECT_EQ(present(AccessNode(0x09), nullptr).role, ATK_ROLE_SECTION);
    // Empty bounds mean no place on screen, so SHOWING must be absent even for a tab.
    EXPECT_FALSE(has_state(present(AccessNode(0x06).with_bounds({}), nullptr), ATK_STATE_SHOWING));
}

// Depth-first search of the live ATK tree for the first object with this exact name, and with this
// role unless ATK_ROLE_INVALID (any role) is given. The pointer returned carries no reference of
// its own: each child's temporary reference is dropped at once because the tree holds them.
// Callers must therefore not unref the result, and it is valid only while the tree keeps the
// object.
AtkObject *child_named(AtkObject *root, std::string_view name, AtkRole role = ATK_ROLE_INVALID) {
    std::vector<AtkObject *> stack{root};
    while (!stack.empty()) {
        AtkObject *o = stack.back();
        stack.pop_back();
        const gchar *n = atk_object_get_name(o);
        // Unnamed objects are skipped rather than compared; the name match is exact, so "Command"
        // never matches "Commands".
        if (n && name == n && (role == ATK_ROLE_INVALID || atk_object_get_role(o) == role)) return o;
        // Children are pushed from the last index down, so index 0 is popped first and the search
        // runs in document order.
        for (gint i = atk_object_get_n_accessible_children(o); i-- > 0;) {
            AtkObject *c = atk_object_ref_accessible_child(o, i);
            stack.push_back(c);
            g_object_unref(c); // the tree keeps it
        }
    }
    return nullptr;
}

// Reads the whole text with end offset -1 and frees ATK's copy; a null result becomes "" so
// comparisons never meet a null pointer.
std::string text_of(AtkObject *o) {
    gchar *t = atk_text_get_text(ATK_TEXT(o), 0, -1);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

// The state set is a new reference per call and is released before returning, so only the boolean
// survives.
bool state_of(AtkObject *o, AtkStateType s) {
    AtkStateSet *set = atk_object_ref_state_set(o);
    const bool on = atk_state_set_contains_state(set, s);
    g_object_unref(set);
    return on;
}

// Records each state change as "<name> <state> on|off" and each added child as "<name> child
// <index>". This lets a test compare the exact events a refresh emitted.
struct Recorder {
    std::vector<std::string> events;
    static void on_state(AtkObject *o, const gchar *name, gboolean on, gpointer self) {
        static_cast<Recorder *>(self)->events.push_back(std::string(atk_object_get_name(o)) + " " + name +
                                                        (on ? " on" : " off"));
    }
    static void on_children(AtkObject *o, guint index, gpointer, gpointer self) {
        static_cast<Recorder *>(self)->events.push_back(std::string(atk_object_get_name(o)) + " child " +
                                                        std::to_string(index));
    }
    // Both handlers get this Recorder as user data; they are connected but never disconnected.
    void watch(AtkObject *o) {
        g_signal_connect(o, "state-change", G_CALLBACK(on_state), this);
        g_signal_connect(o, "children-changed::add", G_CALLBACK(on_children), this);
    }
};

// Checks the live objects: the application, its frame named after the window title, and cell B2's
// text, position, table, extents and attributes. It then checks that a refresh after a cursor move
// and value change keeps the same objects and emits only the differences.
TEST(AtspiTree, ObjectsTextsExtentsAndEvents) {
    SampleApp s;
    // The lambda gives the window's origin on screen; ATK_XY_SCREEN extents must be window
    // coordinates plus (100, 50), while ATK_XY_WINDOW extents are the bare window coordinates.
    AccessibleTree tree("Plenko", [] { return std::pair{100, 50}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *app = tree.application();
    EXPECT_STREQ(atk_object_get_name(app), "Plenko");
    EXPECT_EQ(atk_object_get_role(app), ATK_ROLE_APPLICATION);
    ASSERT_EQ(atk_object_get_n_accessible_children(app), 1);
    AtkObject *frame = atk_object_ref_accessible_child(app, 0);
    EXPECT_EQ(atk_object_get_role(frame), ATK_ROLE_FRAME);
    EXPECT_STREQ(atk_object_get_name(frame), "Budget");
    g_object_unref(frame);

    const AccessNode root = s.app.accessibility_tree();
    const auto nodes = by_label(root);
    // 0x0c prints as 12, so "12:B2" is by_label's key for the B2 cell node.
    const AccessNode &b2_node = *nodes.at("12:B2").first;
    AtkObject *a1 = child_named(app, "A1");
    AtkObject *b2 = child_named(app, "B2");
    ASSERT_TRUE(a1 && b2);
    EXPECT_EQ(text_of(b2), b2_node.value.value_or(""));
    // The character count is in UTF-8 characters, not bytes, so it is compared with g_utf8_strlen
    // of the node's value rather than its size().
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(b2)),
              g_utf8_strlen(b2_node.value.value_or("").c_str(), -1));
    EXPECT_STREQ(atk_object_get_description(b2), "Column B, row 2");
    gint row = -1, col = -1;
    EXPECT_TRUE(atk_table_cell_get_position(ATK_TABLE_CELL(b2), &row, &col));
    // Positions are zero-based row then column, so B2 is (1, 1).
    EXPECT_EQ(std::pair(row, col), std::pair(1, 1));
    // atk_table_cell_get_table returns a new reference, released right after the role check.
    AtkObject *table = atk_table_cell_get_table(ATK_TABLE_CELL(b2));
    EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_TABLE);
    g_object_unref(table);

    const orvu_ui::Rect r = *b2_node.bounds;
    gint x, y, w, h;
    atk_component_get_extents(ATK_COMPONENT(b2), &x, &y, &w, &h, ATK_XY_SCREEN);
    // Worked numbers: with B2's node bounds at x0, y0, the screen extents are (x0 + 100, y0 + 50)
    // with width and height unchanged.
    EXPECT_EQ(std::vector<gint>({x, y, w, h}),
              std::vector<gint>({gint(r.x0 + 100), gint(r.y0 + 50), gint(r.width()), gint(r.height())}));
    atk_component_get_extents(ATK_COMPONENT(b2), &x, &y, &w, &h, ATK_XY_WINDOW);
    EXPECT_EQ(std::pair(x, y), std::pair(gint(r.x0), gint(r.y0)));
    AtkAttributeSet *attrs = atk_object_get_attributes(b2);
    std::map<std::string, std::string> attr;
    for (GSList *l = attrs; l; l = l->next)
        attr[static_cast<AtkAttribute *>(l->data)->name] = static_cast<AtkAttribute *>(l->data)->value;
    atk_attribute_set_free(attrs);
    // B2's posinset is one-based ("2"), while its table position above was zero-based; setsize is
    // the sheet's full column extent, not the visible count.
    EXPECT_EQ(attr["posinset"], "2");
    EXPECT_EQ(attr["setsize"], std::to_string(s.app.grid.extent_cols));
    EXPECT_TRUE(state_of(a1, ATK_STATE_FOCUSED));

    // The cursor moves and a value changes: the same objects, and only the differences told.
    Recorder rec;
    rec.watch(a1);
    rec.watch(b2);
    // Text changes come as the characters removed and inserted: applied to the old text, they give
    // the new one.
    std::string seen = text_of(b2);
    g_signal_connect(b2, "text-remove", G_CALLBACK(+[](AtkObject *, gint pos, gint n, const gchar *, gpointer v) {
                         auto &t = *static_cast<std::string *>(v);
                         const glong len = g_utf8_strlen(t.c_str(), -1);
                         gchar *head = g_utf8_substring(t.c_str(), 0, pos);
                         gchar *tail = g_utf8_substring(t.c_str(), pos + n, len);
                         t = std::string(head) + tail;
                         g_free(head);
                         g_free(tail);
                     }),
                     &seen);
    std::vector<std::string> inserted;
    // The insert handler's user data is the inserted list, so it finds seen through object data
    // set under "seen". It turns the character offset into a byte offset by measuring the head's
    // byte length before inserting. For example, at pos 1 in "é…" it inserts at byte 2.
    g_signal_connect(b2, "text-insert", G_CALLBACK(+[](AtkObject *o, gint pos, gint, const gchar *t, gpointer v) {
                         static_cast<std::vector<std::string> *>(v)->push_back(t);
                         auto &seen = *static_cast<std::string *>(g_object_get_data(G_OBJECT(o), "seen"));
                         gchar *head = g_utf8_substring(seen.c_str(), 0, pos);
                         const std::size_t at = std::string(head).size();
                         g_free(head);
                         seen.insert(at, t);
                     }),
                     &inserted);
    // Set before the refresh that emits text-insert; without it the handler would dereference a
    // null pointer.
    g_object_set_data(G_OBJECT(b2), "seen", &seen);
    // Moves the cursor to column 1, row 1 (B2). The patch then gives B2 input "x" and value
    // "changed", which the cell's text shows as "changed (input: x)".
    s.app.grid.set_cursor(1, 1);
    const grid::GridState::CellPatch patch{
        {1, 1}, "x", std::nullopt, formula::CellValue(std::string("changed"))};
    s.app.grid.patch_cells({&patch, 1});
    tree.refresh(s.app, "Budget", 800, 600);
    // The refresh must reuse the existing objects; identity is checked by pointer.
    EXPECT_EQ(child_named(app, "A1"), a1);
    EXPECT_EQ(child_named(app, "B2"), b2);
    EXPECT_FALSE(state_of(a1, ATK_STATE_FOCUSED));
    EXPECT_TRUE(state_of(b2, ATK_STATE_FOCUSED));
    EXPECT_EQ(text_of(b2), "changed (input: x)");
    EXPECT_EQ(seen, "changed (input: x)");
    ASSERT_EQ(inserted.size(), 1u);
    // If the insertion were as long as the final text, the whole value would have been sent
    // instead of the changed part.
    EXPECT_LT(inserted[0].size(), seen.size()) << "the whole text was announced, not what changed";
    // Sorted because the order of the four state changes is not part of the contract, only the set
    // of them.
    std::sort(rec.events.begin(), rec.events.end());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"A1 focused off", "A1 selected off", "B2 focused on",
                                                    "B2 selected on"}));
    rec.events.clear();
    tree.refresh(s.app, "Budget", 800, 600);
    // front() is only evaluated when the expectation fails, that is when events is non-empty.
    EXPECT_TRUE(rec.events.empty()) << "an unchanged tree announced " << rec.events.front();
}

// Words for a screen reader: a run of non-spaces with the spaces after it; an offset past the
// end gives the last word; other units are the whole one-line value.
TEST(AtspiTree, TextUnitsAtAnOffset) {
    // Worked trace for "é ab  c": characters are é(0) space(1) a(2) b(3) space(4) space(5) c(6).
    // Offsets 0 and 1 give "é " over [0,2); offsets 3 and 5 give "ab  " over [2,6), trailing
    // spaces included. Offsets are in characters even though é takes two bytes.
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    // Input and value are set equal, then refreshed, so B2's text follows each new value.
    const auto set_b2 = [&](std::string input) {
        const grid::GridState::CellPatch patch{{1, 1}, input, std::nullopt, formula::CellValue(input)};
        s.app.grid.patch_cells({&patch, 1});
        tree.refresh(s.app, "Budget", 800, 600);
    };
    set_b2("é ab  c");
    AtkObject *b2 = child_named(tree.application(), "B2");
    ASSERT_NE(b2, nullptr);
    const std::string text = text_of(b2);
    // Checks that the returned string is exactly the text between the returned start and end (in
    // characters) before handing back all three for comparison.
    const auto unit = [&](gint offset, AtkTextGranularity g) {
        gint start = -1, end = -1;
        gchar *t = atk_text_get_string_at_offset(ATK_TEXT(b2), offset, g, &start, &end);
        std::string got = t ? t : "";
        g_free(t);
        gchar *expected = g_utf8_substring(text.c_str(), start, end);
        EXPECT_EQ(got, expected) << "offset " << offset;
        g_free(expected);
        return std::tuple{got, start, end};
    };
    const gint n = static_cast<gint>(g_utf8_strlen(text.c_str(), -1));
    EXPECT_EQ(unit(0, ATK_TEXT_GRANULARITY_WORD), std::tuple(std::string("é "), 0, 2));
    EXPECT_EQ(unit(1, ATK_TEXT_GRANULARITY_WORD), std::tuple(std::string("é "), 0, 2));
    EXPECT_EQ(unit(3, ATK_TEXT_GRANULARITY_WORD), std::tuple(std::string("ab  "), 2, 6));
    EXPECT_EQ(unit(5, ATK_TEXT_GRANULARITY_WORD), std::tuple(std::string("ab  "), 2, 6));
    // n + 50 is far past the end; its start must equal the start of the last character's word (the
    // "c" at 6).
    EXPECT_EQ(std::get<1>(unit(n + 50, ATK_TEXT_GRANULARITY_WORD)), std::get<1>(unit(n - 1, ATK_TEXT_GRANULARITY_WORD)));
    EXPECT_EQ(unit(3, ATK_TEXT_GRANULARITY_CHAR), std::tuple(std::string("b"), 3, 4));
    // Line and other units are the whole one-line value, from 0 to its character count n.
    EXPECT_EQ(unit(2, ATK_TEXT_GRANULARITY_LINE), std::tuple(text, 0, n));

    // A long value of one word and one of many words: each asked at both ends and the middle.
    for (const std::string &input : {std::string(200000, 'x'), [] {
                                         std::string many;
                                         for (int i = 0; i < 40000; ++i)
                                             many += "wörd ";
                                         return many;
                                     }()}) {
        set_b2(input);
        const std::string long_text = text_of(b2);
        const gint m = static_cast<gint>(g_utf8_strlen(long_text.c_str(), -1));
        // Selects the bound on the returned span: the whole text for the single word, 16
        // characters for the many short words, so a lookup never returns far more than the word at
        // hand.
        const bool one_word = input.find(' ') == std::string::npos;
        // m is one past the last character, so the past-the-end rule is exercised on long text as
        // well; start must never exceed the offset asked for.
        for (gint at : {0, m / 2, m}) {
            gint start = -1, end = -1;
            gchar *t = atk_text_get_string_at_offset(ATK_TEXT(b2), at, ATK_TEXT_GRANULARITY_WORD, &start, &end);
            ASSERT_NE(t, nullptr);
            EXPECT_LE(start, std::min(at, m));
            EXPECT_LE(end - start, one_word ? m : 16) << "at " << at;
            g_free(t);
        }
    }
}

// Activation by identity: the add-sheet button, found by its id, has exactly one action named
// "click". An out-of-range action index (1) is refused.
TEST(AtspiTree, ActionActivatesTheIdentity) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *add = tree.find("plenko.new-sheet");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(add)), 1);
    EXPECT_STREQ(atk_action_get_name(ATK_ACTION(add), 0), "click");
    const std::size_t sheets = s.app.view.sheet_names.size();
    EXPECT_FALSE(atk_action_do_action(ATK_ACTION(add), 1));
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(add), 0));
    // Queued until the frame loop runs it.
    EXPECT_EQ(s.app.view.sheet_names.size(), sheets);
    EXPECT_TRUE(tree.run_activations(s.app, s.doc));
    EXPECT_FALSE(tree.run_activations(s.app, s.doc));
    ASSERT_EQ(s.app.view.sheet_names.size(), sheets + 1);

    AtkObject *tabs = child_named(tree.application(), "Sheets");
    Recorder rec;
    rec.watch(tabs);
    // The new sheet's name is passed as title, and the tab list must announce one added child at
    // index sheets, the old count, that is at the end.
    tree.refresh(s.app, s.app.view.sheet_names.back(), 800, 600);
    EXPECT_EQ(atk_object_get_n_accessible_children(tabs), gint(sheets + 1));
    EXPECT_EQ(rec.events, std::vector<std::string>{"Sheets child " + std::to_string(sheets)});
    // The role filter matters because the worksheet table can carry the same name as the tab.
    AtkObject *tab = child_named(tree.application(), s.app.view.sheet_names.back(), ATK_ROLE_PAGE_TAB);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(atk_object_get_role(tab), ATK_ROLE_PAGE_TAB);

    // A tab's action selects its sheet, as a click on it does.
    AtkObject *budget = child_named(tree.application(), "Budget", ATK_ROLE_PAGE_TAB);
    // Selecting the Budget tab through its action, then running the queue, makes sheet 0 active.
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(budget), 0));
    EXPECT_TRUE(tree.run_activations(s.app, s.doc));
    EXPECT_EQ(s.app.view.active_sheet, 0u);
}

// Checks lifetime: a cell that leaves the described window becomes defunct and unlinked, and is
// freed once its last outside reference goes. Destroying the tree frees the application object.
TEST(AtspiTree, ObjectsOutOfViewAreAnnouncedGoneAndFreed) {
    SampleApp s;
    bool a1_freed = false, app_freed = false;
    // Weak-reference callback: marks the bool it was given when the object is finalized.
    auto mark = +[](gpointer flag, GObject *) { *static_cast<bool *>(flag) = true; };
    {
        AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
        tree.refresh(s.app, "Budget", 800, 600);
        AtkObject *a1 = child_named(tree.application(), "A1");
        ASSERT_NE(a1, nullptr);
        // Weak references do not keep the objects alive, so the flags show exactly when
        // finalization happens.
        g_object_weak_ref(G_OBJECT(a1), mark, &a1_freed);
        g_object_weak_ref(G_OBJECT(tree.application()), mark, &app_freed);
        Recorder rec;
        rec.watch(a1);
        // The extra reference keeps A1 alive past its removal so its state can be read; a1_freed
        // stays false until this reference is dropped.
        g_object_ref(a1);
        // The far corner of the sheet: the described window no longer holds A1. A cell is the
        // worksheet's to manage: it goes without a word, defunct and linked to nothing.
        s.app.grid.set_cursor(47, 199);
        tree.refresh(s.app, "Budget", 800, 600);
        EXPECT_TRUE(rec.events.empty()) << rec.events.front();
        EXPECT_TRUE(state_of(a1, ATK_STATE_DEFUNCT));
        EXPECT_EQ(atk_object_get_parent(a1), nullptr);
        EXPECT_EQ(atk_table_cell_get_table(ATK_TABLE_CELL(a1)), nullptr);
        EXPECT_FALSE(a1_freed);
        g_object_unref(a1);
        EXPECT_TRUE(a1_freed);
        EXPECT_EQ(child_named(tree.application(), "A1"), nullptr);
        // Column 47, row 199 in A1 notation is AV200 (columns A–Z are 0–25, AA starts at 26, AV is
        // 47; rows are one-based).
        EXPECT_NE(child_named(tree.application(), "AV200"), nullptr);
    }
    EXPECT_TRUE(app_freed);
}


// Counts the signals an object emits, by name.
struct Signals {
    std::map<std::string, int> count;
    std::vector<AtkObject *> descendants;
    void watch(AtkObject *o) {
        for (const char *name : {"children-changed::add", "children-changed::remove"})
            g_signal_connect(o, name, G_CALLBACK(+[](AtkObject *, guint, gpointer, gpointer self) {
                                 static_cast<Signals *>(self)->count["children-changed"]++;
                             }),
                             this);
        g_signal_connect(o, "active-descendant-changed", G_CALLBACK(+[](AtkObject *, gpointer child, gpointer self) {
                             static_cast<Signals *>(self)->descendants.push_back(ATK_OBJECT(child));
                         }),
                         this);
        g_signal_connect(o, "state-change", G_CALLBACK(+[](AtkObject *, const gchar *name, gboolean on, gpointer self) {
                             static_cast<Signals *>(self)->count[std::string(name) + (on ? " on" : " off")]++;
                         }),
                         this);
    }
};

// Finds a sheet's table by name; the role filter skips the tab that shares the name.
AtkObject *worksheet_of(AccessibleTree &tree, std::string_view name) {
    return child_named(tree.application(), name, ATK_ROLE_TABLE);
}

// The worksheet manages its descendants: cells are transient, focus moves through
// active-descendant-changed, and scrolling creates or drops cells without children-changed on the
// table or its rows.
TEST(AtspiTree, TheWorksheetManagesItsCellsAndAnswersAsATable) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *table = worksheet_of(tree, "Budget");
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(state_of(table, ATK_STATE_MANAGES_DESCENDANTS));
    EXPECT_TRUE(state_of(child_named(table, "A1"), ATK_STATE_TRANSIENT));
    // Before any move the focused object is A1, the sample app's starting cursor.
    EXPECT_EQ(tree.focus(), child_named(table, "A1"));

    // Cursor moves, near and far (the grid scrolls): no structure announced, the new cell is the
    // table's active descendant and has the focus.
    Signals table_signals, row_signals;
    table_signals.watch(table);
    AtkObject *row1 = child_named(table, "Row 1", ATK_ROLE_TABLE_ROW);
    row_signals.watch(row1);
    // Two moves give exactly two active-descendant signals. The first, to B1, is near; the second,
    // to AV200, scrolls the grid.
    s.app.grid.set_cursor(1, 0);
    tree.refresh(s.app, "Budget", 800, 600);
    s.app.grid.set_cursor(47, 199);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(table_signals.count["children-changed"], 0);
    EXPECT_EQ(row_signals.count["children-changed"], 0);
    AtkObject *far = child_named(table, "AV200");
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(table_signals.descendants.size(), 2u);
    EXPECT_EQ(table_signals.descendants.back(), far);
    EXPECT_EQ(tree.focus(), far);
    EXPECT_TRUE(state_of(far, ATK_STATE_FOCUSED));

    // The table: the sheet's extent, cells by position, column headers by column.
    AtkTable *t = ATK_TABLE(table);
    // Row and column counts come from the sheet's extent, not the visible window.
    EXPECT_EQ(atk_table_get_n_rows(t), gint(s.app.grid.extent_rows));
    EXPECT_EQ(atk_table_get_n_columns(t), gint(s.app.grid.extent_cols));
    // atk_table_ref_at takes row before column, unlike set_cursor's column, row order; it returns
    // a new reference.
    AtkObject *at = atk_table_ref_at(t, 199, 47);
    EXPECT_EQ(at, far);
    if (at) g_object_unref(at);
    // (0, 0) is A1, which after the scroll has no object, so nothing is returned.
    EXPECT_EQ(atk_table_ref_at(t, 0, 0), nullptr); // not on screen
    AtkObject *header = atk_table_get_column_header(t, 47);
    ASSERT_NE(header, nullptr);
    EXPECT_STREQ(atk_object_get_name(header), "Column AV");
    // There are no row headers; only columns have header objects, named "Column <letters>".
    EXPECT_EQ(atk_table_get_row_header(t, 199), nullptr);
    // Header cells come as an array, empty (the description names the column and row).
    GPtrArray *cols = atk_table_cell_get_column_header_cells(ATK_TABLE_CELL(far));
    GPtrArray *rows = atk_table_cell_get_row_header_cells(ATK_TABLE_CELL(far));
    ASSERT_TRUE(cols && rows);
    EXPECT_EQ(cols->len, 0u);
    EXPECT_EQ(rows->len, 0u);
    g_ptr_array_unref(cols);
    g_ptr_array_unref(rows);
}

// Switching sheets through a tab's action replaces the worksheet table. The old one becomes
// defunct, and the focus lands on a cell owned by a table named for the new sheet, with that table
// itself focused.
TEST(AtspiTree, ASheetChangeMovesTheFocusIntoATableNamedForTheSheet) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    ASSERT_GE(s.app.view.sheet_names.size(), 2u);
    const std::string second = s.app.view.sheet_names[1];
    AtkObject *budget = worksheet_of(tree, "Budget");
    // Held so the replaced table can still be inspected for DEFUNCT after the refresh, and
    // released afterwards.
    g_object_ref(budget);
    AtkObject *tab = child_named(tree.application(), second, ATK_ROLE_PAGE_TAB);
    ASSERT_TRUE(atk_action_do_action(ATK_ACTION(tab), 0));
    ASSERT_TRUE(tree.run_activations(s.app, s.doc));
    Signals focus;
    // The new sheet's name is passed as title for this refresh.
    tree.refresh(s.app, second, 800, 600);
    AtkObject *table = worksheet_of(tree, second);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(state_of(budget, ATK_STATE_DEFUNCT));
    g_object_unref(budget);
    AtkObject *cell = tree.focus();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(atk_object_get_role(cell), ATK_ROLE_TABLE_CELL);
    // get_table returns a new reference, released after the identity check.
    AtkObject *owner = atk_table_cell_get_table(ATK_TABLE_CELL(cell));
    EXPECT_EQ(owner, table);
    g_object_unref(owner);
    EXPECT_TRUE(state_of(cell, ATK_STATE_FOCUSED));
    // The table holds the focus with its cell, so that entering it tells the sheet's name.
    EXPECT_TRUE(state_of(table, ATK_STATE_FOCUSED));

    // On the window's activation the focused cell is told again.
    Signals again;
    again.watch(cell);
    // Window activation re-sends the focus: the already focused cell emits "focused on" exactly
    // once more.
    tree.set_active(true);
    EXPECT_EQ(again.count["focused on"], 1);
}

// A cell edit moves the focus to the formula bar. Each typed character and each caret move is
// emitted as an insert or caret event, and ending the edit returns the focus to the cell.
TEST(AtspiTree, EditingIsHeardInAnEditableFormulaBar) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *bar = child_named(tree.application(), "Formula bar");
    AtkObject *name_box = child_named(tree.application(), "Name box");
    ASSERT_TRUE(bar && name_box);
    EXPECT_TRUE(state_of(bar, ATK_STATE_EDITABLE));
    EXPECT_TRUE(state_of(name_box, ATK_STATE_EDITABLE));

    // The edit starts with "ab", so the caret is at character 2 and A1 gives up the focus.
    s.app.grid.begin_cell_edit(std::string("ab"));
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(tree.focus(), bar);
    EXPECT_FALSE(state_of(child_named(tree.application(), "A1"), ATK_STATE_FOCUSED));
    EXPECT_EQ(atk_text_get_caret_offset(ATK_TEXT(bar)), 2);

    std::vector<std::string> heard;
    g_signal_connect(bar, "text-insert", G_CALLBACK(+[](AtkObject *, gint pos, gint n, const gchar *t, gpointer v) {
                         static_cast<std::vector<std::string> *>(v)->push_back(
                             "insert " + std::to_string(pos) + " " + std::to_string(n) + " " + t);
                     }),
                     &heard);
    g_signal_connect(bar, "text-remove", G_CALLBACK(+[](AtkObject *, gint pos, gint n, const gchar *t, gpointer v) {
                         static_cast<std::vector<std::string> *>(v)->push_back(
                             "remove " + std::to_string(pos) + " " + std::to_string(n) + " " + t);
                     }),
                     &heard);
    g_signal_connect(bar, "text-caret-moved", G_CALLBACK(+[](AtkObject *, gint at, gpointer v) {
                         static_cast<std::vector<std::string> *>(v)->push_back("caret " + std::to_string(at));
                     }),
                     &heard);
    // Worked trace: é inserted at 2 gives "insert 2 1 é" (one character though two bytes) and
    // caret 3. Left gives caret 2. x inserted there gives "insert 2 1 x" and caret 3, for "abxé".
    // No remove is emitted, since nothing was deleted.
    s.app.grid.insert_editor_text("é");
    tree.refresh(s.app, "Budget", 800, 600);
    s.app.grid.move_editor_caret(grid::CaretMotion::Left, false);
    tree.refresh(s.app, "Budget", 800, 600);
    s.app.grid.insert_editor_text("x");
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(heard, (std::vector<std::string>{"insert 2 1 é", "caret 3", "caret 2", "insert 2 1 x", "caret 3"}));

    // The edit ends: the focus is back on the cell, told again.
    Signals a1;
    AtkObject *cell = child_named(tree.application(), "A1");
    a1.watch(cell);
    // Discarding the edit puts the focus back on A1, announced with a single focused-on signal.
    s.app.grid.discard_cell_edit();
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(tree.focus(), cell);
    EXPECT_EQ(a1.count["focused on"], 1);
}

// The open command palette is a dialog between the document and the status line. Its query field
// holds the focus, its list rows take selection and focus with the arrows, typing returns the
// focus to the query, and Escape removes the dialog.
TEST(AtspiTree, TheOpenPaletteIsAFocusedDialog) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *app = tree.application();
    // The frame's reference is dropped at once; the tree keeps it, so the borrowed pointer stays
    // usable for the test.
    AtkObject *frame = atk_object_ref_accessible_child(app, 0);
    g_object_unref(frame);
    auto &palette = s.app.popups.palette;
    open_command_palette(s.app, s.doc);
    // The rect gives the palette bounds before the refresh that exposes it.
    palette.set_rect({100, 100, 660, 500});
    tree.refresh(s.app, "Budget", 800, 600);
    // The document, the dialog, and the status line's two objects last.
    ASSERT_EQ(atk_object_get_n_accessible_children(frame), 4);
    // The dialog sits at index 1, right after the document.
    AtkObject *dialog = atk_object_ref_accessible_child(frame, 1);
    g_object_unref(dialog);
    EXPECT_EQ(atk_object_get_role(dialog), ATK_ROLE_DIALOG);
    EXPECT_STREQ(atk_object_get_name(dialog), "Command palette");
    AtkObject *query = child_named(dialog, "Command");
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(tree.focus(), query);
    EXPECT_TRUE(state_of(query, ATK_STATE_EDITABLE));
    // The window's cell gives the focus up while the dialog is open.
    EXPECT_FALSE(state_of(child_named(app, "A1"), ATK_STATE_FOCUSED));
    AtkObject *list = child_named(dialog, "Commands", ATK_ROLE_LIST);
    ASSERT_NE(list, nullptr);
    ASSERT_GE(atk_object_get_n_accessible_children(list), 2);
    AtkObject *first = atk_object_ref_accessible_child(list, 0);
    g_object_unref(first);
    EXPECT_EQ(atk_object_get_role(first), ATK_ROLE_LIST_ITEM);
    EXPECT_TRUE(state_of(first, ATK_STATE_SELECTED));

    // Down: the next row is selected and has the focus, named as the palette shows it.
    palette.handle_event(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::ArrowDown),
                         orvu_ui::event::Modifiers::none());
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *row = tree.focus();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(atk_object_get_role(row), ATK_ROLE_LIST_ITEM);
    // The focused row is named with the label of the entry at the second visible position, the one
    // the arrow moved to.
    EXPECT_EQ(std::string(atk_object_get_name(row)), palette.entries()[palette.visible_entries()[1]].label());
    EXPECT_TRUE(state_of(row, ATK_STATE_SELECTED));
    EXPECT_FALSE(state_of(first, ATK_STATE_SELECTED));
    // Typing gives the focus back to the query.
    palette.handle_event(orvu_ui::event::Key::typed("s"), orvu_ui::event::Modifiers::none());
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(tree.focus(), query);
    EXPECT_EQ(text_of(query), "s");

    // Escape closes it: the dialog is gone and the cell has the focus again.
    palette.handle_event(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::Escape),
                         orvu_ui::event::Modifiers::none());
    tree.refresh(s.app, "Budget", 800, 600);
    // Back to three children: the dialog is gone and the document and status objects remain.
    EXPECT_EQ(atk_object_get_n_accessible_children(frame), 3);
    EXPECT_EQ(tree.focus(), child_named(app, "A1"));
    EXPECT_TRUE(state_of(child_named(app, "A1"), ATK_STATE_FOCUSED));
}

// Tearing the tree down unlinks and marks defunct any object still held from outside, so it can be
// inspected and released afterwards without touching the destroyed tree.
TEST(AtspiTree, ATornDownTreeLeavesItsObjectsDefunctAndUnlinked) {
    SampleApp s;
    AtkObject *a1 = nullptr;
    {
        AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
        tree.refresh(s.app, "Budget", 800, 600);
        a1 = child_named(tree.application(), "A1");
        ASSERT_NE(a1, nullptr);
        // This reference outlives the tree's scope; the checks below run on it and it is released
        // at the end.
        g_object_ref(a1);
    }
    EXPECT_TRUE(state_of(a1, ATK_STATE_DEFUNCT));
    EXPECT_EQ(atk_object_get_parent(a1), nullptr);
    EXPECT_EQ(atk_table_cell_get_table(ATK_TABLE_CELL(a1)), nullptr);
    g_object_unref(a1);
}

// The status line: a status bar named for the whole line (last in the window, where readers look),
// and before it a notification named for the message. Each message shown comes on screen once: a
// message that stays, or a summary that changes beside it, is not told again; one posted again
// (an undo that reads as the last one did) is; none takes the notification off screen.
TEST(AtspiTree, EachStatusMessageShownIsToldOnceAsANotification) {
    // show follows the same four steps the undo block at the end repeats: set the message and its
    // posted flag, compose the status line, note the shown message, refresh.
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    const auto show = [&](std::string status, bool posted = false) {
        s.app.status.status = std::move(status);
        s.app.status.message_posted = posted;
        s.app.status.status_line = compose_status_line(s.app);
        note_shown_message(s.app);
        tree.refresh(s.app, "Budget", 800, 600);
    };
    // The pill rect gives the notification's window extents: (600, 440) with width 790 - 600 = 190
    // and height 470 - 440 = 30.
    s.app.status.pill_rect = {600, 440, 790, 470};
    show("Ready");
    AtkObject *frame = atk_object_ref_accessible_child(tree.application(), 0);
    g_object_unref(frame);
    const gint n = atk_object_get_n_accessible_children(frame);
    // The status bar is the frame's last child and the notification the one before it.
    AtkObject *bar = atk_object_ref_accessible_child(frame, n - 1);
    g_object_unref(bar);
    ASSERT_EQ(atk_object_get_role(bar), ATK_ROLE_STATUSBAR);
    EXPECT_TRUE(state_of(bar, ATK_STATE_SHOWING));
    EXPECT_EQ(atk_object_get_n_accessible_children(bar), 0);
    AtkObject *notice = atk_object_ref_accessible_child(frame, n - 2);
    g_object_unref(notice);
    EXPECT_EQ(atk_object_get_role(notice), ATK_ROLE_NOTIFICATION);
    // With "Ready" the notification is not showing and its name is empty.
    EXPECT_FALSE(state_of(notice, ATK_STATE_SHOWING));
    EXPECT_STREQ(atk_object_get_name(notice), "");

    std::vector<std::string> told;
    // The handler reads the name when the signal fires, so "showing off" lines carry whatever name
    // the object has at that moment. The test expects the new message's name there, or "" on the
    // way to Ready.
    g_signal_connect(notice, "state-change",
                     G_CALLBACK(+[](AtkObject *o, const gchar *name, gboolean on, gpointer v) {
                         static_cast<std::vector<std::string> *>(v)->push_back(
                             std::string(name) + (on ? " on " : " off ") + atk_object_get_name(o));
                     }),
                     &told);
    struct Step {
        std::string status;
        bool posted;
        std::vector<std::string> told;
    };
    // Worked trace: first undo shows (on). Same text again, or padded with spaces, says nothing.
    // Same text posted gives off then on. A new message gives off then on. Repeat says nothing.
    // Ready gives off with an empty name. Ready posted says nothing. The message again gives only
    // on, since the notification was already off.
    const std::vector<Step> steps = {
        {"Undid Edit range", false, {"showing on Undid Edit range"}},
        {"Undid Edit range", false, {}},
        {"  Undid Edit range ", false, {}},
        {"Undid Edit range", true, {"showing off Undid Edit range", "showing on Undid Edit range"}},
        {"Could not save workbook: disk full",
         false,
         {"showing off Could not save workbook: disk full", "showing on Could not save workbook: disk full"}},
        {"Could not save workbook: disk full", false, {}},
        {"Ready", false, {"showing off "}},
        {"Ready", true, {}},
        {"Could not save workbook: disk full", false, {"showing on Could not save workbook: disk full"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.status + (step.posted ? " (posted)" : ""));
        told.clear();
        show(step.status, step.posted);
        EXPECT_EQ(told, step.told);
        // Only "Ready" leaves the notification off screen; every other step ends with it showing.
        EXPECT_EQ(state_of(notice, ATK_STATE_SHOWING), step.status != "Ready");
        EXPECT_STREQ(atk_object_get_name(bar), s.app.status.status_line.c_str());
        EXPECT_EQ(text_of(notice), status_message(s.app));
        EXPECT_STREQ(atk_object_get_name(notice), status_message(s.app).c_str());
    }
    gint x, y, w, h;
    atk_component_get_extents(ATK_COMPONENT(notice), &x, &y, &w, &h, ATK_XY_WINDOW);
    EXPECT_EQ(std::vector<gint>({x, y, w, h}), std::vector<gint>({600, 440, 190, 30}));

    // A summary that changes beside a standing message: the bar reads the new line, the message
    // is not told again.
    s.app.grid.select_range(0, 0, 3, 3);
    told.clear();
    show("Could not save workbook: disk full");
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_STREQ(atk_object_get_name(bar), s.app.status.status_line.c_str());

    // An undo that reads as the last one did is news: the notification is shown again.
    const orvu_ui::widget::HistoryOutcome undid{"Undid Edit range", "", {}};
    // The first outcome sets the baseline; told is cleared only after it. Repeating the same
    // outcome must then give off followed by on.
    s.app.show_history_outcome(undid);
    s.app.status.status_line = compose_status_line(s.app);
    note_shown_message(s.app);
    tree.refresh(s.app, "Budget", 800, 600);
    told.clear();
    s.app.show_history_outcome(undid);
    s.app.status.status_line = compose_status_line(s.app);
    note_shown_message(s.app);
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(told,
              (std::vector<std::string>{"showing off Undid Edit range", "showing on Undid Edit range"}));
}

// Returns the value of the named attribute, or "" when absent; if the name occurred twice, the
// last one would win.
std::string attribute(AtkObject *o, const std::string &name) {
    AtkAttributeSet *attrs = atk_object_get_attributes(o);
    std::string value;
    for (GSList *l = attrs; l; l = l->next)
        if (static_cast<AtkAttribute *>(l->data)->name == name)
            value = static_cast<AtkAttribute *>(l->data)->value;
    atk_attribute_set_free(attrs);
    return value;
}

// Where Am I asks the table for a cell's row and column by the cell's index (through calls ATK
// marks deprecated, which readers still use): each cell gives its index in the table (row by row
// over the sheet's extent), whatever row object holds it.
TEST(AtspiTree, EachCellsIndexGivesItsRowAndColumnInTheTable) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    // Pairs are (column, row). They cover A1, a near cell, the far corner and a row far down in
    // column F, so indices are checked both with and without scrolling.
    for (auto [col, row] : {std::pair{0u, 0u}, {2u, 6u}, {47u, 199u}, {5u, 150u}}) {
        s.app.grid.set_cursor(col, row);
        tree.refresh(s.app, "Budget", 800, 600);
        AtkObject *table = worksheet_of(tree, "Budget");
        ASSERT_NE(table, nullptr);
        int cells = 0;
        // Walks the table's children as rows and their children as cells, counting only TABLE_CELL
        // objects because a row can hold other roles.
        for (gint r = 0; r < atk_object_get_n_accessible_children(table); ++r) {
            AtkObject *row_obj = atk_object_ref_accessible_child(table, r);
            for (gint c = 0; c < atk_object_get_n_accessible_children(row_obj); ++c) {
                AtkObject *cell = atk_object_ref_accessible_child(row_obj, c);
                if (atk_object_get_role(cell) == ATK_ROLE_TABLE_CELL) {
                    ++cells;
                    gint at_row = -1, at_col = -1;
                    ASSERT_TRUE(atk_table_cell_get_position(ATK_TABLE_CELL(cell), &at_row, &at_col));
                    const std::string index = attribute(cell, "table-cell-index");
                    ASSERT_FALSE(index.empty()) << atk_object_get_name(cell);
                    // The emptiness check above comes first, because std::stoi throws on an empty
                    // or non-numeric string.
                    const gint i = std::stoi(index);
                    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                    EXPECT_EQ(atk_table_get_row_at_index(ATK_TABLE(table), i), at_row)
                        << atk_object_get_name(cell);
                    EXPECT_EQ(atk_table_get_column_at_index(ATK_TABLE(table), i), at_col);
                    EXPECT_EQ(atk_table_get_index_at(ATK_TABLE(table), at_row, at_col), i);
                    G_GNUC_END_IGNORE_DEPRECATIONS
                    const std::string a1 = model::format_a1(static_cast<std::uint32_t>(at_col),
                                                            static_cast<std::uint32_t>(at_row));
                    EXPECT_STREQ(atk_object_get_name(cell), a1.c_str());
                }
                g_object_unref(cell);
            }
            g_object_unref(row_obj);
        }
        EXPECT_GT(cells, 8);
        AtkObject *focused = tree.focus();
        ASSERT_NE(focused, nullptr);
        const std::string expected = model::format_a1(col, row);
        EXPECT_STREQ(atk_object_get_name(focused), expected.c_str());
        const gint i = std::stoi(attribute(focused, "table-cell-index"));
        // Worked number: with the cursor at (2, 6) the focused cell's index is 6 × extent_cols +
        // 2, counting row by row over the whole sheet.
        EXPECT_EQ(i, gint(row * s.app.grid.extent_cols + col));
    }
}

// Typing into the palette's filter keeps the focus in the text; each time it selects another
// row, the list says its selection changed (so readers speak the row), and every row tells its
// place among all the matches.
TEST(AtspiTree, ThePalettesListTellsEachNewSelectedRow) {
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    auto &palette = s.app.popups.palette;
    open_command_palette(s.app, s.doc);
    palette.set_rect({100, 100, 660, 500});
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *list = child_named(tree.application(), "Commands", ATK_ROLE_LIST);
    AtkObject *query = child_named(tree.application(), "Command");
    ASSERT_TRUE(list && query);
    // The list must implement AtkSelection so the selected row can be read back and the
    // selection-changed signal counted.
    ASSERT_TRUE(ATK_IS_SELECTION(list));
    int changes = 0;
    g_signal_connect(list, "selection-changed",
                     G_CALLBACK(+[](AtkObject *, gpointer n) { ++*static_cast<int *>(n); }), &changes);
    // Requires exactly one selected row and returns its name, or "" when none is returned.
    const auto selected = [&]() -> std::string {
        EXPECT_EQ(atk_selection_get_selection_count(ATK_SELECTION(list)), 1);
        AtkObject *row = atk_selection_ref_selection(ATK_SELECTION(list), 0);
        if (!row) return "";
        std::string name = atk_object_get_name(row);
        g_object_unref(row);
        return name;
    };
    const std::string first = selected();
    const auto type = [&](const char *text) {
        palette.handle_event(orvu_ui::event::Key::typed(text), orvu_ui::event::Modifiers::none());
        tree.refresh(s.app, "Budget", 800, 600);
    };
    std::string typed;
    std::vector<std::string> heard;
    std::string last = first;
    // Types "new sheet" one character at a time. Each step must keep the focus in the query and
    // emit selection-changed exactly when the selected row's name differs from the previous
    // step's.
    for (const char *c : {"n", "e", "w", " ", "s", "h", "e", "e", "t"}) {
        const int before = changes;
        type(c);
        typed += c;
        EXPECT_EQ(tree.focus(), query) << typed;
        const std::string now = selected();
        EXPECT_EQ(changes - before, now != last ? 1 : 0) << typed << ": " << last << " -> " << now;
        if (now != last) heard.push_back(now);
        last = now;
    }
    EXPECT_EQ(last, "New sheet");
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "New sheet");
    // The selected row's place among all the matches, in its description.
    const gint rows = atk_object_get_n_accessible_children(list);
    AtkObject *row = atk_selection_ref_selection(ATK_SELECTION(list), 0);
    ASSERT_NE(row, nullptr);
    const std::string description = atk_object_get_description(row);
    g_object_unref(row);
    // The count is all matches, visible entries plus visible results, which can exceed the rows
    // shown; the selected top match is "1 of" that total.
    EXPECT_TRUE(description.ends_with(
        "1 of " + std::to_string(palette.visible_entries().size() + palette.visible_results().size())))
        << description << " (" << rows << " rows shown)";

    // An arrow moves the selection and the focus together: told once more.
    if (rows > 1) {
        const int before = changes;
        palette.handle_event(orvu_ui::event::Key::named(orvu_ui::event::NamedKey::ArrowDown),
                             orvu_ui::event::Modifiers::none());
        tree.refresh(s.app, "Budget", 800, 600);
        EXPECT_EQ(changes - before, 1);
        EXPECT_EQ(std::string(atk_object_get_name(tree.focus())), selected());
    }
    // Nothing changed: nothing told.
    const int before = changes;
    // A refresh with nothing changed must not re-emit selection-changed.
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(changes, before);
}

// Back from an edit (or the name box) to the table it left, the reader's focus goes straight to the
// cell: the table is not announced again. Another sheet's table is.
TEST(AtspiTree, BackFromAnEditOnlyTheCellIsAnnounced) {
    // Returning from an edit straight to another cell of the same table emits no focused-on for
    // the table. The new cell is the single active descendant announced, and both table and cell
    // end up focused.
    SampleApp s;
    AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *table = worksheet_of(tree, "Budget");
    ASSERT_NE(table, nullptr);
    Signals signals;
    signals.watch(table);
    s.app.grid.begin_cell_edit(std::string("5"));
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(tree.focus(), child_named(tree.application(), "Formula bar"));
    // Discard and cursor move happen before one refresh, so the tree sees the edit end and the
    // move together.
    s.app.grid.discard_cell_edit();
    s.app.grid.set_cursor(0, 1);
    tree.refresh(s.app, "Budget", 800, 600);
    AtkObject *a2 = child_named(table, "A2");
    EXPECT_EQ(tree.focus(), a2);
    EXPECT_EQ(signals.count["focused on"], 0);
    EXPECT_EQ(signals.descendants, std::vector<AtkObject *>{a2});
    EXPECT_TRUE(state_of(table, ATK_STATE_FOCUSED));
    EXPECT_TRUE(state_of(a2, ATK_STATE_FOCUSED));
}

// Keys: every press and release goes to ATK's key listeners first, as X11 tells keys; one a
// listener consumes never reaches the window, nor does the text it typed.
struct Heard {
    std::vector<std::string> keys;
    // Records each key as "<press|release> <string> <keyval> <state> <keycode> <length>
    // <timestamp>". A nonzero return consumes the key.
    static gint listen(AtkKeyEventStruct *e, gpointer self) {
        auto &h = *static_cast<Heard *>(self);
        h.keys.push_back(std::string(e->type == ATK_KEY_EVENT_PRESS ? "press " : "release ") + e->string + " " +
                         std::to_string(e->keyval) + " " + std::to_string(e->state) + " " +
                         std::to_string(e->keycode) + " " + std::to_string(e->length) + " " +
                         std::to_string(e->timestamp));
        return e->keyval == 0xff8d; // KP_Enter is the listener's own
    }
};

// Builds an SDL key event with everything else zeroed; the default time 5 is the timestamp
// expected for keys given no explicit time.
SDL_Event key(bool down, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint32 time = 5) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    e.key.timestamp = time;
    return e;
}

// Text input event; snprintf bounds the copy to SDL's fixed text buffer and terminates it.
SDL_Event text(const char *t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    return e;
}

// Renders a batch as "text <chars>" or "down|up <keycode>" so batches compare as strings; SDLK_b
// shows as 98 and SDLK_SPACE as 32.
std::vector<std::string> kinds(const std::vector<SDL_Event> &batch) {
    std::vector<std::string> out;
    for (const SDL_Event &e : batch)
        out.push_back(e.type == SDL_TEXTINPUT ? std::string("text ") + e.text.text
                                              : std::string(e.type == SDL_KEYDOWN ? "down " : "up ") +
                                                    std::to_string(e.key.keysym.sym));
    return out;
}

TEST(AtspiKeys, ListenersHearEveryKeyFirstAndAConsumedKeyStops) {
    // The util class is referenced once and kept for the process, so install can place its
    // key-listener functions on it.
    static AtkUtilClass *util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    orvu_ui::atspi::keys::install(util);
    // The lambda maps a keysym to the hardware keycode the router reports: 104 for the one keysym
    // it singles out, 38 for every other.
    orvu_ui::atspi::keys::KeyRouter router([](unsigned keysym) { return keysym == 0xff8d ? 104u : 38u; });
    const std::vector<SDL_Event> batch = {
        key(true, SDLK_KP_ENTER, KMOD_NONE, 7), key(false, SDLK_KP_ENTER, KMOD_NONE, 9),
        key(true, SDLK_b, KMOD_LSHIFT),         text("B"),
        key(false, SDLK_b, KMOD_LSHIFT),        key(true, SDLK_SPACE),
        text(" ")};
    // Without a listener the keys pass untouched.
    EXPECT_EQ(kinds(router.route(batch)), kinds(batch));

    Heard heard;
    const guint id = atk_add_key_event_listener(Heard::listen, &heard);
    ASSERT_NE(id, 0u);
    const auto passed = router.route(batch);
    // The keypad-enter press and release are consumed by the listener and missing from the output;
    // b, its text, space and its text pass.
    EXPECT_EQ(kinds(passed), (std::vector<std::string>{"down 98", "text B", "up 98", "down 32", "text  "}));
    // The timestamps 7 and 9 come from the key() calls, 5 is the default, state 1 marks the
    // shifted b, and length is the string's length (8 for "KP_Enter", 5 for "space"). The shifted
    // press is heard as B (66) and its release as b (98). The space's text event is not heard as a
    // key.
    EXPECT_EQ(heard.keys, (std::vector<std::string>{
                              "press KP_Enter 65421 0 104 8 7",
                              "release KP_Enter 65421 0 104 8 9",
                              "press B 66 1 38 1 5",
                              "release b 98 1 38 1 5",
                              "press space 32 0 38 5 5",
                          }));

    // A consumed key's text goes with it, even when it arrives in a later batch.
    heard.keys.clear();
    // A second listener that consumes 'q'. One listener consuming is enough for the key to be
    // dropped.
    const guint eat = atk_add_key_event_listener(+[](AtkKeyEventStruct *e, gpointer) -> gint { return e->keyval == 'q'; },
                                                 nullptr);
    // The router keeps state across calls: after the q press is consumed, the later batch's "q"
    // text and q release are dropped too, while w passes.
    EXPECT_EQ(kinds(router.route({key(true, SDLK_q)})), std::vector<std::string>{});
    EXPECT_EQ(kinds(router.route({text("q"), key(false, SDLK_q), key(true, SDLK_w), text("w")})),
              (std::vector<std::string>{"down 119", "text w"}));
    // With both listeners removed the batch passes untouched again and Heard records nothing.
    atk_remove_key_event_listener(eat);
    atk_remove_key_event_listener(id);
    heard.keys.clear();
    EXPECT_EQ(kinds(router.route(batch)), kinds(batch));
    EXPECT_TRUE(heard.keys.empty());
}

} // namespace
} // namespace plenko::app
