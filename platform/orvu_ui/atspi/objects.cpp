/*
 * Defines the GObject types behind every accessible object and the operations the tree uses on
 * them. OrvuNode keeps the children, states and attributes in a NodeData that each instance
 * allocates and frees. Each derived type adds one ATK interface, so type_for can pick the type
 * whose interfaces match what present decided a node offers, and make_object creates it. The tree
 * keeps objects current through set_name, set_description, set_children and set_parent, which
 * report only real changes, and unlink detaches an object before it is dropped. Activation
 * requests are only queued in the Shared the objects point to.
 */
#include "platform/orvu_ui/atspi/objects.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/atspi/bridge.hpp"

namespace orvu_ui::atspi {

namespace detail {

namespace {

// The row of column headers carries the all-ones id; its cells are headers, not data cells.
constexpr std::uint64_t kHeaderRowId = std::numeric_limits<std::uint64_t>::max();

// One type per set of interfaces: the bridge advertises every interface a type implements.
using OrvuVisual = OrvuNode;
using OrvuVisualClass = OrvuNodeClass;
using OrvuButton = OrvuNode;
using OrvuButtonClass = OrvuNodeClass;
using OrvuText = OrvuNode;
using OrvuTextClass = OrvuNodeClass;
using OrvuTextButton = OrvuNode;
using OrvuTextButtonClass = OrvuNodeClass;
using OrvuCell = OrvuNode;
using OrvuCellClass = OrvuNodeClass;
using OrvuTable = OrvuNode;
using OrvuTableClass = OrvuNodeClass;
using OrvuList = OrvuNode;
using OrvuListClass = OrvuNodeClass;
using OrvuFrame = OrvuNode;
using OrvuFrameClass = OrvuNodeClass;

// ---- the base: children, states, attributes ----

gint node_n_children(AtkObject *o) {
    return static_cast<gint>(D(o)->kids.size());
}

// Hands out a new reference, which ref_child callers release; an index out of range gives null.
AtkObject *node_ref_child(AtkObject *o, gint i) {
    const auto &kids = D(o)->kids;
    return i >= 0 && i < static_cast<gint>(kids.size()) ? ATK_OBJECT(g_object_ref(kids[i])) : nullptr;
}

// Searches the parent's own child list; -1 when there is no parent, the parent is not one of these
// nodes, or its list does not hold the object.
gint node_index_in_parent(AtkObject *o) {
    AtkObject *parent = atk_object_get_parent(o);
    if (!parent || !is_node(parent)) return -1;
    const auto &kids = D(parent)->kids;
    const auto it = std::find(kids.begin(), kids.end(), o);
    return it == kids.end() ? -1 : static_cast<gint>(it - kids.begin());
}

// Both strings are copied, so the set owns them; the value is written in decimal, so 12 becomes
// "12".
AtkAttributeSet *add_attribute(AtkAttributeSet *set, const char *name, std::uint32_t value) {
    auto *a = g_new(AtkAttribute, 1);
    a->name = g_strdup(name);
    a->value = g_strdup(std::to_string(value).c_str());
    return g_slist_append(set, a);
}

// A cell's index in its table (row by row), which readers take a cell's row and column from when
// they ask the table rather than the cell; none where it would not fit the table's index type.
std::optional<std::uint32_t> table_cell_index(const NodeData &d) {
    // None for a cell with no position, no table, or a table without an index. Also none for a
    // column past the table's width, which covers a table of zero columns.
    if (d.row < 0 || d.col < 0 || !d.table || !is_node(d.table) || !D(d.table)->index) return std::nullopt;
    const long long cols = D(d.table)->index->cols;
    if (cols <= d.col) return std::nullopt;
    // Computed in long long so the product cannot overflow. Row 3, column 2 in a 10-column table
    // gives 3*10+2 = 32; a result above the gint maximum gives none.
    const long long i = static_cast<long long>(d.row) * cols + d.col;
    if (i > std::numeric_limits<gint>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(i);
}

// Only attributes the node has values for are added; a node with none returns a null set.
AtkAttributeSet *node_attributes(AtkObject *o) {
    AtkAttributeSet *set = nullptr;
    if (D(o)->set_size) set = add_attribute(set, "setsize", *D(o)->set_size);
    if (D(o)->position) set = add_attribute(set, "posinset", *D(o)->position);
    if (const auto index = table_cell_index(*D(o))) set = add_attribute(set, "table-cell-index", *index);
    return set;
}

} // namespace

AtkStateSet *node_ref_state_set(AtkObject *o);
void node_finalize(GObject *o);

// orvu_node is the base of every type below, and the macro provides orvu_node_parent_class, which
// the overrides chain to.
G_DEFINE_TYPE(OrvuNode, orvu_node, ATK_TYPE_OBJECT)

void orvu_node_init(OrvuNode *n) {
    // Derived instance initialisers run after this one, so orvu_table_init can already use d.
    n->d = new NodeData();
}

AtkStateSet *node_ref_state_set(AtkObject *o) {
    // Starts from ATK's default set. A defunct object adds DEFUNCT alone to it and hides its
    // stored states, such as FOCUSED or SELECTED.
    AtkStateSet *set = ATK_OBJECT_CLASS(orvu_node_parent_class)->ref_state_set(o);
    if (D(o)->defunct) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (AtkStateType s : D(o)->states)
        atk_state_set_add_state(set, s);
    return set;
}

// Drops the owned child references and the table index (null for every type but tables) before the
// NodeData that holds them. It chains up last, so D(o) is still reachable while the members are
// freed.
void node_finalize(GObject *o) {
    for (AtkObject *k : D(o)->kids)
        g_object_unref(k);
    delete D(o)->index;
    delete D(o);
    G_OBJECT_CLASS(orvu_node_parent_class)->finalize(o);
}

void orvu_node_class_init(OrvuNodeClass *k) {
    G_OBJECT_CLASS(k)->finalize = node_finalize;
    AtkObjectClass *a = ATK_OBJECT_CLASS(k);
    a->get_n_children = node_n_children;
    a->ref_child = node_ref_child;
    a->get_index_in_parent = node_index_in_parent;
    a->ref_state_set = node_ref_state_set;
    a->get_attributes = node_attributes;
}

namespace {

// ---- component: extents from the node's rectangle ----

void component_extents(AtkComponent *c, gint *x, gint *y, gint *w, gint *h, AtkCoordType coords) {
    // The rectangle is in window coordinates; origin_for gives the offset for the kind asked for,
    // and each value is rounded to the nearest integer. Null out-pointers are skipped.
    const NodeData *d = D(c);
    const auto [ox, oy] = origin_for(ATK_OBJECT(c), coords);
    if (x) *x = static_cast<gint>(std::lround(d->rect.x0 + ox));
    if (y) *y = static_cast<gint>(std::lround(d->rect.y0 + oy));
    if (w) *w = static_cast<gint>(std::lround(d->rect.width()));
    if (h) *h = static_cast<gint>(std::lround(d->rect.height()));
}

void component_init(AtkComponentIface *i) {
    i->get_extents = component_extents;
}

// ---- action: the identity's activation, run later by the frame loop ----

gint action_count(AtkAction *) {
    return 1;
}
const gchar *action_name(AtkAction *, gint i) {
    return i == 0 ? "click" : nullptr;
}
const gchar *action_description(AtkAction *, gint i) {
    return i == 0 ? "Activates the control" : nullptr;
}

// Runs inside the D-Bus dispatch: only queue, so the reply goes out at once and a dialog the
// activation opens cannot block it.
gboolean action_do(AtkAction *a, gint i) {
    NodeData *d = D(a);
    // Refused for any index but 0, for a defunct object, for one with no identity to activate, or
    // with no Shared to queue on. TRUE only means the activation was queued.
    if (i != 0 || d->defunct || d->identity.empty() || !d->shared) return FALSE;
    d->shared->activations.push_back(d->identity);
    return TRUE;
}

void action_init(AtkActionIface *i) {
    i->get_n_actions = action_count;
    i->get_name = action_name;
    i->get_description = action_description;
    i->do_action = action_do;
}

void window_init(AtkWindowIface *) {} // signals only

} // namespace

// Each type derives from the one whose interfaces it also needs: text types are visual, text
// buttons are texts with an action, and cells are texts with a table-cell interface.
G_DEFINE_TYPE_WITH_CODE(OrvuVisual, orvu_visual, orvu_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, component_init))
G_DEFINE_TYPE_WITH_CODE(OrvuButton, orvu_button, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, action_init))
G_DEFINE_TYPE_WITH_CODE(OrvuText, orvu_text, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, text_iface_init))
G_DEFINE_TYPE_WITH_CODE(OrvuTextButton, orvu_text_button, orvu_text_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, action_init))
G_DEFINE_TYPE_WITH_CODE(OrvuCell, orvu_cell, orvu_text_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, table_cell_iface_init))
G_DEFINE_TYPE_WITH_CODE(OrvuTable, orvu_table, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE, table_iface_init))
G_DEFINE_TYPE_WITH_CODE(OrvuList, orvu_list, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, selection_iface_init))
G_DEFINE_TYPE_WITH_CODE(OrvuFrame, orvu_frame, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, window_init))

void orvu_visual_class_init(OrvuVisualClass *) {}
void orvu_visual_init(OrvuVisual *) {}
void orvu_button_class_init(OrvuButtonClass *) {}
void orvu_button_init(OrvuButton *) {}
void orvu_text_class_init(OrvuTextClass *) {}
void orvu_text_init(OrvuText *) {}
void orvu_text_button_class_init(OrvuTextButtonClass *) {}
void orvu_text_button_init(OrvuTextButton *) {}
void orvu_cell_class_init(OrvuCellClass *) {}
void orvu_cell_init(OrvuCell *) {}
void orvu_table_class_init(OrvuTableClass *) {}
// Only tables carry an index; for every other type it stays null, which table_cell_index and
// node_finalize rely on.
void orvu_table_init(OrvuTable *n) {
    n->d->index = new TableIndex();
}
void orvu_list_class_init(OrvuListClass *) {}
void orvu_list_init(OrvuList *) {}
void orvu_frame_class_init(OrvuFrameClass *) {}
void orvu_frame_init(OrvuFrame *) {}

bool is_node(gpointer o) {
    return G_TYPE_CHECK_INSTANCE_TYPE(o, orvu_node_get_type());
}

// Precedence is table, cell, list, then text. The action flag only counts for text or plain visual
// nodes, so a cell, table or list with an identity gets no action interface.
GType type_for(bool text, bool action, bool cell, bool table, bool list) {
    if (table) return orvu_table_get_type();
    if (cell) return orvu_cell_get_type();
    if (list) return orvu_list_get_type();
    if (text) return action ? orvu_text_button_get_type() : orvu_text_get_type();
    return action ? orvu_button_get_type() : orvu_visual_get_type();
}

AtkObject *make_object(GType type, Shared *shared, AtkRole role) {
    auto *o = ATK_OBJECT(g_object_new(type, nullptr));
    D(o)->shared = shared;
    o->role = role; // the first value: nobody has seen the object yet
    return o;
}

// ATK's own setter announces every change; a new or departing object's parent is nobody's news.
void set_parent(AtkObject *o, AtkObject *parent, bool announce) {
    // Setting the same parent again does nothing, with or without an announcement.
    if (o->accessible_parent == parent) return;
    if (announce) {
        atk_object_set_parent(o, parent);
        return;
    }
    // On the quiet path the object holds a reference on its new parent and drops the one on the
    // old parent; a null parent only releases.
    if (parent) g_object_ref(parent);
    if (o->accessible_parent) g_object_unref(o->accessible_parent);
    o->accessible_parent = parent;
}

bool has(const std::vector<AtkStateType> &states, AtkStateType s) {
    return std::find(states.begin(), states.end(), s) != states.end();
}

std::string readable_copy(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out += c;
    return out;
}

const std::string &readable(const std::string &text, std::string &scratch) {
    // When the text held a NUL, the caller must keep scratch alive for as long as it uses the
    // returned reference.
    if (text.find('\0') == std::string::npos) return text;
    scratch = readable_copy(text);
    return scratch;
}

namespace {
// Copied only when a NUL needs replacing: names are compared every frame.
void set_text_property(AtkObject *o, std::string_view text, const gchar *now,
                       void (*set)(AtkObject *, const gchar *)) {
    std::string copy;
    // A string_view need not end in a NUL, so it is turned into a std::string before being passed
    // as a C string. A null current value always leads to a set, even for empty text.
    if (text.find('\0') != std::string_view::npos) {
        copy = readable_copy(text);
        text = copy;
    }
    if (!now || text != now) set(o, std::string(text).c_str());
}
} // namespace

void set_name(AtkObject *o, std::string_view text) {
    set_text_property(o, text, atk_object_get_name(o), atk_object_set_name);
}

void set_description(AtkObject *o, std::string_view text) {
    set_text_property(o, text, atk_object_get_description(o), atk_object_set_description);
}

// Folds b into a; swapping the arguments gives a different result, since only a is shifted.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

void set_children(AtkObject *o, std::vector<AtkObject *> kids, bool announce) {
    std::vector<AtkObject *> &slot = D(o)->kids;
    // An identical list needs no work: no references change and nothing is announced.
    if (slot == kids) return;
    // New references are taken before the old ones are dropped, so a child kept across the change
    // never falls to zero references in between.
    for (AtkObject *k : kids)
        g_object_ref(k);
    std::vector<AtkObject *> before = std::exchange(slot, std::move(kids));
    const std::vector<AtkObject *> &after = slot;
    if (announce) {
        // Before [A,B,C] and after [A,C,D], the kept A and C keep their order, so B is removed at
        // 1 and D added at 2. Before [A,B] and after [B,A], the kept order differs, so both are
        // removed (index 1, then 0) and both added (B at 0, A at 1).
        const std::unordered_set<AtkObject *> old_set(before.begin(), before.end());
        const std::unordered_set<AtkObject *> new_set(after.begin(), after.end());
        std::vector<AtkObject *> kept_before, kept_after;
        std::copy_if(before.begin(), before.end(), std::back_inserter(kept_before),
                     [&](AtkObject *k) { return new_set.contains(k); });
        std::copy_if(after.begin(), after.end(), std::back_inserter(kept_after),
                     [&](AtkObject *k) { return old_set.contains(k); });
        const bool reordered = kept_before != kept_after;
        // Removals run from the highest index down, so each index still matches the list as the
        // client holds it at that moment.
        for (std::size_t i = before.size(); i-- > 0;)
            if (reordered || !new_set.contains(before[i]))
                g_signal_emit_by_name(o, "children-changed::remove", static_cast<guint>(i), before[i]);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (reordered || !old_set.contains(after[i]))
                g_signal_emit_by_name(o, "children-changed::add", static_cast<guint>(i), after[i]);
    }
    for (AtkObject *k : before)
        g_object_unref(k);
}

void unlink(AtkObject *o) {
    // The index is reset rather than freed: the table keeps its TableIndex, and only the borrowed
    // cell and header pointers in it are dropped.
    for (AtkObject *k : std::exchange(D(o)->kids, {}))
        g_object_unref(k);
    D(o)->table = nullptr;
    if (D(o)->index) *D(o)->index = TableIndex{};
    set_parent(o, nullptr, false);
}

// Counts UTF-8 characters, not bytes, matching the character offsets that carets and selections
// use.
glong char_count(const std::string &s) {
    return g_utf8_strlen(s.c_str(), -1);
}

std::pair<double, double> origin_for(AtkObject *o, AtkCoordType coords) {
    const NodeData *d = D(o);
    // Screen coordinates need the window's position from the callback; without one, window
    // coordinates are returned unchanged.
    if (coords == ATK_XY_SCREEN && d->shared && d->shared->origin) {
        const auto [sx, sy] = d->shared->origin();
        return {sx, sy};
    }
    if (coords == ATK_XY_PARENT) {
        AtkObject *parent = atk_object_get_parent(o);
        // Parent coordinates subtract the parent's corner: a parent at x0 = 100 and a child at x0
        // = 130 give 30. A parent that is not one of these nodes falls back to window coordinates.
        if (parent && is_node(parent)) return {-D(parent)->rect.x0, -D(parent)->rect.y0};
    }
    return {0.0, 0.0};
}

} // namespace detail

using namespace detail;

// Maps a framework node to the role, the states and the interface flags that type_for turns into
// an object type.
Presentation present(const a11y::AccessNode &n, const a11y::AccessNode *parent) {
    Presentation p;
    switch (n.role) {
    case kRoot:
        // A document, so that readers treat its table as a spreadsheet (a cell at a time).
        p.role = ATK_ROLE_DOCUMENT_SPREADSHEET;
        break;
    case kToolbar:
        p.role = ATK_ROLE_TOOL_BAR;
        break;
    case kTabGroup:
        p.role = ATK_ROLE_PAGE_TAB_LIST;
        break;
    case kTab:
        p.role = ATK_ROLE_PAGE_TAB;
        break;
    case kGroup:
        p.role = ATK_ROLE_PANEL;
        break;
    case kSection:
        p.role = ATK_ROLE_SECTION;
        break;
    case kTable:
        p.role = ATK_ROLE_TABLE;
        break;
    case kRow:
        p.role = ATK_ROLE_TABLE_ROW;
        break;
    case kCell:
        // A cell in the header row becomes a column header. Its role is not TABLE_CELL, so it gets
        // no table-cell interface and is not selectable, though it still offers text.
        p.role = parent && parent->id == kHeaderRowId ? ATK_ROLE_COLUMN_HEADER : ATK_ROLE_TABLE_CELL;
        break;
    case kButton:
        p.role = ATK_ROLE_PUSH_BUTTON;
        break;
    case kTextField:
        p.role = ATK_ROLE_TEXT;
        break;
    case a11y::role::kDialog:
        p.role = ATK_ROLE_DIALOG;
        break;
    case a11y::role::kList:
        p.role = ATK_ROLE_LIST;
        break;
    case a11y::role::kListItem:
        p.role = ATK_ROLE_LIST_ITEM;
        break;
    case a11y::role::kStatusBar:
        p.role = ATK_ROLE_STATUSBAR;
        break;
    case a11y::role::kNotification:
        p.role = ATK_ROLE_NOTIFICATION;
        break;
    default:
        p.role = ATK_ROLE_FILLER;
        break;
    }
    p.states = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE};
    // A node placed nowhere (an empty rectangle) is not on screen.
    if (!n.bounds || (n.bounds->width() > 0 && n.bounds->height() > 0)) p.states.push_back(ATK_STATE_SHOWING);
    if (n.focusable) p.states.push_back(ATK_STATE_FOCUSABLE);
    if (n.focused) p.states.push_back(ATK_STATE_FOCUSED);
    if (p.role == ATK_ROLE_PAGE_TAB || p.role == ATK_ROLE_TABLE_CELL || p.role == ATK_ROLE_TABLE_ROW ||
        p.role == ATK_ROLE_LIST_ITEM)
        p.states.push_back(ATK_STATE_SELECTABLE);
    if (n.selected) p.states.push_back(ATK_STATE_SELECTED);
    if (n.busy) p.states.push_back(ATK_STATE_BUSY);
    if (n.role == kTextField) {
        p.states.push_back(ATK_STATE_SINGLE_LINE);
        p.states.push_back(ATK_STATE_EDITABLE);
    }
    if (p.role == ATK_ROLE_DIALOG) p.states.push_back(ATK_STATE_MODAL);
    // The worksheet shows a window onto a far larger grid: it manages its rows and cells, which
    // come and go as it scrolls, and announces the current cell itself.
    if (p.role == ATK_ROLE_TABLE) p.states.push_back(ATK_STATE_MANAGES_DESCENDANTS);
    if (n.role == kRow || n.role == kCell) p.states.push_back(ATK_STATE_TRANSIENT);
    // Cells and text fields always offer text, and so does any node that carries a value or text;
    // an identity alone decides the action.
    p.text = n.role == kCell || n.role == kTextField || n.value.has_value() || n.text.has_value();
    p.action = n.identity.has_value();
    p.cell = p.role == ATK_ROLE_TABLE_CELL;
    p.table = p.role == ATK_ROLE_TABLE;
    p.list = p.role == ATK_ROLE_LIST;
    return p;
}

} // namespace orvu_ui::atspi
