#include <gtest/gtest.h>

#include <map>

#include "platform/orvu_ui/atspi_bridge.hpp"
#include "src/app/opening.hpp"
#include "src/app/plenko_app.hpp"
#include "src/app/refresh.hpp"

// The sample workbook's accessibility tree as assistive technology sees it, without any bus: the
// role and state mapping, the objects with their texts, extents and events, and activation.
namespace plenko::app {
namespace {

using orvu_ui::a11y::AccessNode;
using orvu_ui::atspi::AccessibleTree;
using orvu_ui::atspi::present;
using orvu_ui::atspi::Presentation;

struct SampleApp {
    PlenkoApp app;
    crdt::Document doc;
    SampleApp() {
        write_sample_workbook(doc);
        app.life.workbook_open = true;
        refresh_from_document(app, doc);
        app.chrome.toolbar_buttons = {{"File", {0, 0, 40, 30}, {}, kFileMenu}};
        app.chrome.add_sheet_rect = {200, 500, 230, 530};
        app.chrome.tab_hits = {{{10, 500, 90, 530}, 0}};
        app.grid.viewport = {0, 60, 800, 480};
        app.grid.rebuild_offsets();
    }
};

bool has_state(const Presentation &p, AtkStateType s) {
    return std::find(p.states.begin(), p.states.end(), s) != p.states.end();
}

// Each node of the tree with its parent, by label (a tab and the worksheet share the sheet's name,
// so the label is prefixed by the node's role code).
using Nodes = std::map<std::string, std::pair<const AccessNode *, const AccessNode *>>;
Nodes by_label(const AccessNode &root) {
    Nodes out;
    std::vector<std::pair<const AccessNode *, const AccessNode *>> stack{{&root, nullptr}};
    while (!stack.empty()) {
        auto [n, parent] = stack.back();
        stack.pop_back();
        out.emplace(std::to_string(n->role) + ":" + n->label.value_or(""), std::pair{n, parent});
        for (const auto &c : n->children)
            stack.emplace_back(&c, n);
    }
    return out;
}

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
         ATK_ROLE_PANEL,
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string key = std::to_string(c.code) + ":" + c.label;
        ASSERT_TRUE(nodes.contains(key));
        const auto [node, parent] = nodes.at(key);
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
    s.app.life.workbook_open = false;
    s.app.persistence.load_started = true;
    const AccessNode loading = s.app.accessibility_tree();
    EXPECT_TRUE(has_state(present(loading.children.at(2), &loading), ATK_STATE_BUSY));
    // A chart or comment thread is a section; a tab placed nowhere is not on screen.
    EXPECT_EQ(present(AccessNode(0x09), nullptr).role, ATK_ROLE_SECTION);
    EXPECT_FALSE(has_state(present(AccessNode(0x06).with_bounds({}), nullptr), ATK_STATE_SHOWING));
}

AtkObject *child_named(AtkObject *root, std::string_view name, AtkRole role = ATK_ROLE_INVALID) {
    std::vector<AtkObject *> stack{root};
    while (!stack.empty()) {
        AtkObject *o = stack.back();
        stack.pop_back();
        const gchar *n = atk_object_get_name(o);
        if (n && name == n && (role == ATK_ROLE_INVALID || atk_object_get_role(o) == role)) return o;
        for (gint i = atk_object_get_n_accessible_children(o); i-- > 0;) {
            AtkObject *c = atk_object_ref_accessible_child(o, i);
            stack.push_back(c);
            g_object_unref(c); // the tree keeps it
        }
    }
    return nullptr;
}

std::string text_of(AtkObject *o) {
    gchar *t = atk_text_get_text(ATK_TEXT(o), 0, -1);
    std::string s = t ? t : "";
    g_free(t);
    return s;
}

bool state_of(AtkObject *o, AtkStateType s) {
    AtkStateSet *set = atk_object_ref_state_set(o);
    const bool on = atk_state_set_contains_state(set, s);
    g_object_unref(set);
    return on;
}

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
    void watch(AtkObject *o) {
        g_signal_connect(o, "state-change", G_CALLBACK(on_state), this);
        g_signal_connect(o, "children-changed::add", G_CALLBACK(on_children), this);
    }
};

TEST(AtspiTree, ObjectsTextsExtentsAndEvents) {
    SampleApp s;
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
    const AccessNode &b2_node = *nodes.at("12:B2").first;
    AtkObject *a1 = child_named(app, "A1");
    AtkObject *b2 = child_named(app, "B2");
    ASSERT_TRUE(a1 && b2);
    EXPECT_EQ(text_of(b2), b2_node.value.value_or(""));
    EXPECT_EQ(atk_text_get_character_count(ATK_TEXT(b2)),
              g_utf8_strlen(b2_node.value.value_or("").c_str(), -1));
    EXPECT_STREQ(atk_object_get_description(b2), "Column B, row 2");
    gint row = -1, col = -1;
    EXPECT_TRUE(atk_table_cell_get_position(ATK_TABLE_CELL(b2), &row, &col));
    EXPECT_EQ(std::pair(row, col), std::pair(1, 1));
    AtkObject *table = atk_table_cell_get_table(ATK_TABLE_CELL(b2));
    EXPECT_EQ(atk_object_get_role(table), ATK_ROLE_TABLE);
    g_object_unref(table);

    const orvu_ui::Rect r = *b2_node.bounds;
    gint x, y, w, h;
    atk_component_get_extents(ATK_COMPONENT(b2), &x, &y, &w, &h, ATK_XY_SCREEN);
    EXPECT_EQ(std::vector<gint>({x, y, w, h}),
              std::vector<gint>({gint(r.x0 + 100), gint(r.y0 + 50), gint(r.width()), gint(r.height())}));
    atk_component_get_extents(ATK_COMPONENT(b2), &x, &y, &w, &h, ATK_XY_WINDOW);
    EXPECT_EQ(std::pair(x, y), std::pair(gint(r.x0), gint(r.y0)));
    AtkAttributeSet *attrs = atk_object_get_attributes(b2);
    std::map<std::string, std::string> attr;
    for (GSList *l = attrs; l; l = l->next)
        attr[static_cast<AtkAttribute *>(l->data)->name] = static_cast<AtkAttribute *>(l->data)->value;
    atk_attribute_set_free(attrs);
    EXPECT_EQ(attr["posinset"], "2");
    EXPECT_EQ(attr["setsize"], std::to_string(s.app.grid.extent_cols));
    EXPECT_TRUE(state_of(a1, ATK_STATE_FOCUSED));

    // The cursor moves and a value changes: the same objects, and only the differences told.
    Recorder rec;
    rec.watch(a1);
    rec.watch(b2);
    std::vector<std::string> texts;
    g_signal_connect(b2, "text-insert", G_CALLBACK(+[](AtkObject *, gint, gint, const gchar *t, gpointer v) {
                         static_cast<std::vector<std::string> *>(v)->push_back(t);
                     }),
                     &texts);
    s.app.grid.set_cursor(1, 1);
    const grid::GridState::CellPatch patch{
        {1, 1}, "x", std::nullopt, formula::CellValue(std::string("changed"))};
    s.app.grid.patch_cells({&patch, 1});
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_EQ(child_named(app, "A1"), a1);
    EXPECT_EQ(child_named(app, "B2"), b2);
    EXPECT_FALSE(state_of(a1, ATK_STATE_FOCUSED));
    EXPECT_TRUE(state_of(b2, ATK_STATE_FOCUSED));
    EXPECT_EQ(text_of(b2), "changed (input: x)");
    EXPECT_EQ(texts, std::vector<std::string>{"changed (input: x)"});
    std::sort(rec.events.begin(), rec.events.end());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"A1 focused off", "A1 selected off", "B2 focused on",
                                                    "B2 selected on"}));
    rec.events.clear();
    tree.refresh(s.app, "Budget", 800, 600);
    EXPECT_TRUE(rec.events.empty()) << "an unchanged tree announced " << rec.events.front();
}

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
    tree.refresh(s.app, s.app.view.sheet_names.back(), 800, 600);
    EXPECT_EQ(atk_object_get_n_accessible_children(tabs), gint(sheets + 1));
    EXPECT_EQ(rec.events, std::vector<std::string>{"Sheets child " + std::to_string(sheets)});
    AtkObject *tab = child_named(tree.application(), s.app.view.sheet_names.back(), ATK_ROLE_PAGE_TAB);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(atk_object_get_role(tab), ATK_ROLE_PAGE_TAB);

    // A tab's action selects its sheet, as a click on it does.
    AtkObject *budget = child_named(tree.application(), "Budget", ATK_ROLE_PAGE_TAB);
    EXPECT_TRUE(atk_action_do_action(ATK_ACTION(budget), 0));
    EXPECT_TRUE(tree.run_activations(s.app, s.doc));
    EXPECT_EQ(s.app.view.active_sheet, 0u);
}

TEST(AtspiTree, ObjectsOutOfViewAreAnnouncedGoneAndFreed) {
    SampleApp s;
    bool a1_freed = false, app_freed = false;
    auto mark = +[](gpointer flag, GObject *) { *static_cast<bool *>(flag) = true; };
    {
        AccessibleTree tree("Plenko", [] { return std::pair{0, 0}; });
        tree.refresh(s.app, "Budget", 800, 600);
        AtkObject *a1 = child_named(tree.application(), "A1");
        ASSERT_NE(a1, nullptr);
        g_object_weak_ref(G_OBJECT(a1), mark, &a1_freed);
        g_object_weak_ref(G_OBJECT(tree.application()), mark, &app_freed);
        Recorder rec;
        rec.watch(a1);
        // The far corner of the sheet: the described window no longer holds A1.
        s.app.grid.set_cursor(47, 199);
        tree.refresh(s.app, "Budget", 800, 600);
        EXPECT_EQ(rec.events, std::vector<std::string>{"A1 defunct on"});
        EXPECT_TRUE(a1_freed);
        EXPECT_EQ(child_named(tree.application(), "A1"), nullptr);
        EXPECT_NE(child_named(tree.application(), "AV200"), nullptr);
    }
    EXPECT_TRUE(app_freed);
}

} // namespace
} // namespace plenko::app
