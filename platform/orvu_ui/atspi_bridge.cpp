/*
 * Publishes the widget's accessibility tree to AT-SPI through ATK, and serves the bus from the
 * application's SDL event loop. GObject types built on one node class keep their C++ state in
 * NodeData, and each subtype adds the ATK interfaces its node needs. AccessibleTree rebuilds the
 * objects from the widget's nodes on each refresh, reusing an object whose key and type match and
 * announcing only what changed; actions only queue identities, which run_activations later presses
 * through a bound-node map. Bridge installs the ATK root and starts the bridge adaptor; wait and
 * serve run GLib's main context beside SDL's events.
 */
#include "platform/orvu_ui/atspi_bridge.hpp"

#include <SDL.h>
#include <atk-bridge.h>
#include <gio/gio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/orvu_ui/bound_node_map.hpp"

namespace orvu_ui::atspi {

namespace {

// Role codes of the framework's accessibility nodes.
constexpr std::uint8_t kToolbar = 0x04, kTabGroup = 0x05, kTab = 0x06, kGroup = 0x08, kSection = 0x09,
                       kTable = 0x0a, kRow = 0x0b, kCell = 0x0c, kButton = 0x11, kTextField = 0x19,
                       kRoot = 0x24;
// The row of column headers carries the all-ones id; its cells are headers, not data cells.
constexpr std::uint64_t kHeaderRowId = std::numeric_limits<std::uint64_t>::max();

// What the objects of one tree share: where the window is, and the activations asked for.
struct Shared {
    // Returns the window's screen position; screen coordinates add it, and an empty function
    // leaves them as window coordinates.
    std::function<std::pair<int, int>()> origin;
    // Identities queued by action_do, taken and pressed by run_activations.
    std::vector<std::string> activations;
};

// GObject instance memory is zero-filled C memory: the C++ members live behind a pointer.
struct NodeData {
    // Set by make_object; action_do refuses to queue when it is null.
    Shared *shared = nullptr;
    std::string identity;          // empty: none
    // Released by set_children, unlink and finalize.
    std::vector<AtkObject *> kids; // owned references
    std::string text;
    Rect rect;
    std::vector<AtkStateType> states;
    // Published as the setsize and posinset attributes; positions count from 1, as the cells
    // subtract 1 from them.
    std::optional<std::uint32_t> set_size, position;
    // Zero-based sheet row and column of a cell; -1 when unknown.
    int row = -1, col = -1;
    AtkObject *table = nullptr; // cells: their table (borrowed; the tree owns it)
    // Set when the object leaves the tree; its state set then reports only DEFUNCT.
    bool defunct = false;
};

// The AtkObject comes first so that GObject casts and D work on any subtype; d is made in init and
// deleted in finalize.
struct OrvuNode {
    AtkObject parent;
    NodeData *d;
};
struct OrvuNodeClass {
    AtkObjectClass parent;
};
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
using OrvuFrame = OrvuNode;
using OrvuFrameClass = OrvuNodeClass;

// Reads the pointer through the shared layout, so it serves every type derived from the node type,
// and only those.
NodeData *D(gpointer o) {
    return reinterpret_cast<OrvuNode *>(o)->d;
}

GType orvu_node_get_type();
#define ORVU_IS_NODE(o) G_TYPE_CHECK_INSTANCE_TYPE((o), orvu_node_get_type())

// ---- the base: children, states, attributes ----

gint node_n_children(AtkObject *o) {
    return static_cast<gint>(D(o)->kids.size());
}

// The caller gets a new reference and must drop it; an index outside the children gives null.
AtkObject *node_ref_child(AtkObject *o, gint i) {
    const auto &kids = D(o)->kids;
    return i >= 0 && i < static_cast<gint>(kids.size()) ? ATK_OBJECT(g_object_ref(kids[i])) : nullptr;
}

// -1 when the parent is not a node or no longer lists o, as after unlink.
gint node_index_in_parent(AtkObject *o) {
    AtkObject *parent = atk_object_get_parent(o);
    if (!parent || !ORVU_IS_NODE(parent)) return -1;
    const auto &kids = D(parent)->kids;
    const auto it = std::find(kids.begin(), kids.end(), o);
    return it == kids.end() ? -1 : static_cast<gint>(it - kids.begin());
}

// The value is written as a decimal string; the attribute and its strings belong to the returned
// list.
AtkAttributeSet *add_attribute(AtkAttributeSet *set, const char *name, std::uint32_t value) {
    auto *a = g_new(AtkAttribute, 1);
    a->name = g_strdup(name);
    a->value = g_strdup(std::to_string(value).c_str());
    return g_slist_append(set, a);
}

AtkAttributeSet *node_attributes(AtkObject *o) {
    AtkAttributeSet *set = nullptr;
    if (D(o)->set_size) set = add_attribute(set, "setsize", *D(o)->set_size);
    if (D(o)->position) set = add_attribute(set, "posinset", *D(o)->position);
    return set;
}

AtkStateSet *node_ref_state_set(AtkObject *o);

void node_finalize(GObject *o);

G_DEFINE_TYPE(OrvuNode, orvu_node, ATK_TYPE_OBJECT)

void orvu_node_init(OrvuNode *n) {
    n->d = new NodeData();
}

AtkStateSet *node_ref_state_set(AtkObject *o) {
    // The base class's states come first; a defunct object adds only DEFUNCT, so states from
    // before it left are not reported.
    AtkStateSet *set = ATK_OBJECT_CLASS(orvu_node_parent_class)->ref_state_set(o);
    if (D(o)->defunct) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    for (AtkStateType s : D(o)->states)
        atk_state_set_add_state(set, s);
    return set;
}

// The children are released before the NodeData is deleted, as the list lives in it; the base
// finalize runs last.
void node_finalize(GObject *o) {
    for (AtkObject *k : D(o)->kids)
        g_object_unref(k);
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

// ---- component: extents from the node's rectangle ----

void component_extents(AtkComponent *c, gint *x, gint *y, gint *w, gint *h, AtkCoordType coords) {
    // Screen coordinates add the window's origin, parent coordinates subtract the parent's corner,
    // and window coordinates use the rectangle as is. Example: x0 40 under a parent at x0 10 gives
    // 30 in parent coordinates.
    const NodeData *d = D(c);
    double ox = 0, oy = 0;
    if (coords == ATK_XY_SCREEN && d->shared && d->shared->origin) {
        const auto [sx, sy] = d->shared->origin();
        ox = sx;
        oy = sy;
    } else if (coords == ATK_XY_PARENT) {
        AtkObject *parent = atk_object_get_parent(ATK_OBJECT(c));
        if (parent && ORVU_IS_NODE(parent)) {
            ox = -D(parent)->rect.x0;
            oy = -D(parent)->rect.y0;
        }
    }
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
    // Each of these objects has exactly one action, index 0.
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
    // TRUE means queued, not performed: another index, a defunct object, one without an identity
    // or without shared data is refused.
    NodeData *d = D(a);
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

// ---- text: the value text; offsets count characters ----

glong char_count(const std::string &s) {
    // Counts characters, not bytes; every text offset here uses this count.
    return g_utf8_strlen(s.c_str(), -1);
}

gchar *text_get(AtkText *t, gint start, gint end) {
    const std::string &s = D(t)->text;
    const glong n = char_count(s);
    const glong e = end < 0 || end > n ? n : end;
    const glong b = std::clamp<glong>(start, 0, e);
    return g_utf8_substring(s.c_str(), b, e);
}

gint text_count(AtkText *t) {
    return static_cast<gint>(char_count(D(t)->text));
}

gunichar text_char_at(AtkText *t, gint offset) {
    const std::string &s = D(t)->text;
    if (offset < 0 || offset >= char_count(s)) return 0;
    return g_utf8_get_char(g_utf8_offset_to_pointer(s.c_str(), offset));
}

// Values have no caret.
gint text_caret(AtkText *) {
    return -1;
}

// A value is one short line: every unit at any offset is the whole text.
gchar *text_string_at(AtkText *t, gint, AtkTextGranularity, gint *start, gint *end) {
    *start = 0;
    *end = text_count(t);
    return g_strdup(D(t)->text.c_str());
}

void text_init(AtkTextIface *i) {
    i->get_text = text_get;
    i->get_character_count = text_count;
    i->get_character_at_offset = text_char_at;
    i->get_caret_offset = text_caret;
    i->get_string_at_offset = text_string_at;
}

// ---- table cell: the cell's sheet row and column ----

gboolean cell_position(AtkTableCell *c, gint *row, gint *col) {
    *row = D(c)->row;
    *col = D(c)->col;
    // Both out-values are written even when unknown; FALSE when the row or the column is -1, as
    // for a cell whose row has no position.
    return D(c)->row >= 0 && D(c)->col >= 0;
}
// Every cell spans one row and one column.
gint cell_span(AtkTableCell *) {
    return 1;
}
// A new reference for the caller, or null when the cell has no table.
AtkObject *cell_table(AtkTableCell *c) {
    AtkObject *t = D(c)->table;
    return t ? ATK_OBJECT(g_object_ref(t)) : nullptr;
}

void cell_init(AtkTableCellIface *i) {
    i->get_position = cell_position;
    i->get_row_span = cell_span;
    i->get_column_span = cell_span;
    i->get_table = cell_table;
}

void window_init(AtkWindowIface *) {} // signals only

G_DEFINE_TYPE_WITH_CODE(OrvuVisual, orvu_visual, orvu_node_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, component_init))
G_DEFINE_TYPE_WITH_CODE(OrvuButton, orvu_button, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, action_init))
G_DEFINE_TYPE_WITH_CODE(OrvuText, orvu_text, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, text_init))
G_DEFINE_TYPE_WITH_CODE(OrvuTextButton, orvu_text_button, orvu_text_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, action_init))
G_DEFINE_TYPE_WITH_CODE(OrvuCell, orvu_cell, orvu_text_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TABLE_CELL, cell_init))
G_DEFINE_TYPE_WITH_CODE(OrvuFrame, orvu_frame, orvu_visual_get_type(),
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_WINDOW, window_init))

// The interfaces are all these types add.
void orvu_visual_init(OrvuVisual *) {}
void orvu_visual_class_init(OrvuVisualClass *) {}
void orvu_button_init(OrvuButton *) {}
void orvu_button_class_init(OrvuButtonClass *) {}
void orvu_text_init(OrvuText *) {}
void orvu_text_class_init(OrvuTextClass *) {}
void orvu_text_button_init(OrvuTextButton *) {}
void orvu_text_button_class_init(OrvuTextButtonClass *) {}
void orvu_cell_init(OrvuCell *) {}
void orvu_cell_class_init(OrvuCellClass *) {}
void orvu_frame_init(OrvuFrame *) {}
void orvu_frame_class_init(OrvuFrameClass *) {}

// Cell comes before text and action, so a cell with an identity gets the cell type and no action
// interface. When a node's type changes, sync makes a new object in place of the old.
GType type_for(const Presentation &p) {
    if (p.cell) return orvu_cell_get_type();
    if (p.text) return p.action ? orvu_text_button_get_type() : orvu_text_get_type();
    return p.action ? orvu_button_get_type() : orvu_visual_get_type();
}

// Returns the one reference g_object_new gives, which the caller owns.
AtkObject *make_object(GType type, Shared *shared, AtkRole role) {
    auto *o = ATK_OBJECT(g_object_new(type, nullptr));
    D(o)->shared = shared;
    atk_object_set_role(o, role);
    return o;
}

bool has(const std::vector<AtkStateType> &states, AtkStateType s) {
    return std::find(states.begin(), states.end(), s) != states.end();
}

// Setting a name or description notifies even when nothing changed: compare first.
void set_name(AtkObject *o, std::string_view text) {
    // A null name counts as different, so an empty label is still set once.
    const gchar *now = atk_object_get_name(o);
    if (!now || text != now) atk_object_set_name(o, std::string(text).c_str());
}

void set_description(AtkObject *o, std::string_view text) {
    const gchar *now = atk_object_get_description(o);
    if (!now || text != now) atk_object_set_description(o, std::string(text).c_str());
}

// Chains values into one key: sync feeds it the parent's key, the role, and the label's hash or
// the index.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

void emit_child(AtkObject *parent, const char *detail, std::size_t index, AtkObject *child) {
    g_signal_emit_by_name(parent, detail, static_cast<guint>(index), child);
}

// Replaces the children, announcing removals (highest index first) and then additions. Kept
// children that changed order are removed and added again, as clients insert at the given index.
void set_children(AtkObject *o, std::vector<AtkObject *> kids, bool announce) {
    std::vector<AtkObject *> &slot = D(o)->kids;
    // Equal lists take no references and send no signals.
    if (slot == kids) return;
    // The new children are referenced before the old ones are released, so an object in both lists
    // never drops to zero in between.
    for (AtkObject *k : kids)
        g_object_ref(k);
    std::vector<AtkObject *> before = std::exchange(slot, std::move(kids));
    const std::vector<AtkObject *> &after = slot;
    if (announce) {
        const std::unordered_set<AtkObject *> old_set(before.begin(), before.end());
        const std::unordered_set<AtkObject *> new_set(after.begin(), after.end());
        std::vector<AtkObject *> kept_before, kept_after;
        std::copy_if(before.begin(), before.end(), std::back_inserter(kept_before),
                     [&](AtkObject *k) { return new_set.contains(k); });
        std::copy_if(after.begin(), after.end(), std::back_inserter(kept_after),
                     [&](AtkObject *k) { return old_set.contains(k); });
        // Compares the relative order of the kept children. Example: before [A,B,C], after [C,A,D]
        // keeps [A,C] against [C,A], so A, B and C are removed at 2, 1, 0 and C, A, D added at 0,
        // 1, 2; after [A,C] instead removes only B at 1.
        const bool reordered = kept_before != kept_after;
        // Highest index first, so each removed index still points at the right child in a client's
        // list.
        for (std::size_t i = before.size(); i-- > 0;)
            if (reordered || !new_set.contains(before[i]))
                emit_child(o, "children-changed::remove", i, before[i]);
        for (std::size_t i = 0; i < after.size(); ++i)
            if (reordered || !old_set.contains(after[i])) emit_child(o, "children-changed::add", i, after[i]);
    }
    for (AtkObject *k : before)
        g_object_unref(k);
}

// Clears an object's links so that reference cycles (a parent holds its children, ATK's children
// hold their parent) cannot keep it alive.
void unlink(AtkObject *o) {
    // The list is emptied before the releases, so a child finalized here does not find itself
    // still listed.
    for (AtkObject *k : std::exchange(D(o)->kids, {}))
        g_object_unref(k);
    D(o)->table = nullptr;
    atk_object_set_parent(o, nullptr);
}

} // namespace

Presentation present(const a11y::AccessNode &n, const a11y::AccessNode *parent) {
    Presentation p;
    switch (n.role) {
    case kRoot:
        p.role = ATK_ROLE_PANEL;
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
        // A cell in the header row becomes a column header, which is not p.cell, so it gets no
        // row, column or table cell interface.
        p.role = parent && parent->id == kHeaderRowId ? ATK_ROLE_COLUMN_HEADER : ATK_ROLE_TABLE_CELL;
        break;
    case kButton:
        p.role = ATK_ROLE_PUSH_BUTTON;
        break;
    case kTextField:
        p.role = ATK_ROLE_TEXT;
        break;
    // Any role code not listed becomes a filler.
    default:
        p.role = ATK_ROLE_FILLER;
        break;
    }
    p.states = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE};
    // A node placed nowhere (an empty rectangle) is not on screen.
    if (!n.bounds || (n.bounds->width() > 0 && n.bounds->height() > 0)) p.states.push_back(ATK_STATE_SHOWING);
    if (n.focusable) p.states.push_back(ATK_STATE_FOCUSABLE);
    if (n.focused) p.states.push_back(ATK_STATE_FOCUSED);
    if (p.role == ATK_ROLE_PAGE_TAB || p.role == ATK_ROLE_TABLE_CELL || p.role == ATK_ROLE_TABLE_ROW)
        p.states.push_back(ATK_STATE_SELECTABLE);
    if (n.selected) p.states.push_back(ATK_STATE_SELECTED);
    if (n.busy) p.states.push_back(ATK_STATE_BUSY);
    if (n.role == kTextField) p.states.push_back(ATK_STATE_SINGLE_LINE);
    // Cells and text fields always have text; other nodes only when they carry a value.
    p.text = n.role == kCell || n.role == kTextField || n.value.has_value();
    // Only a node with an identity can be activated.
    p.action = n.identity.has_value();
    p.cell = p.role == ATK_ROLE_TABLE_CELL;
    return p;
}

// ---- the tree ----

struct AccessibleTree::Impl {
    Shared shared;
    AtkObject *app = nullptr;
    AtkObject *frame = nullptr;
    // Every object of the last refresh, keyed; the app and the frame are held apart.
    std::unordered_map<std::uint64_t, AtkObject *> objects; // one owned reference each
    bool window_active = false;
};

namespace {

// One refresh: matches nodes to the objects of the last one by key, and holds back the state
// announcements until the structure they refer to is in place.
struct Sync {
    Shared &shared;
    const std::unordered_map<std::uint64_t, AtkObject *> &previous;
    std::unordered_map<std::uint64_t, AtkObject *> next;
    std::vector<std::tuple<AtkObject *, AtkStateType, bool>> states;

    // A node with an id keeps its object wherever it moves. Another node is known by its parent and
    // role, and then a leaf by its label (a cell stays itself while the grid scrolls) and a group by
    // its place (a worksheet's label names the sheet shown, yet it is the same table).
    std::uint64_t key_of(const a11y::AccessNode &n, std::uint64_t parent_key, std::size_t index) const {
        // Only a childless node is known by its label; a group is known by its index among its
        // siblings.
        const bool by_label = n.label && n.children.empty();
        std::uint64_t key = n.id ? mix(0x1d, *n.id)
                                 : mix(mix(parent_key, n.role), by_label ? std::hash<std::string>{}(*n.label)
                                                                         : index * 0x10001 + 0x7f);
        // Nodes that would share a key (two leaves with the same label under one parent) get
        // further mixes, so the one met first in this refresh takes the base key and the old
        // object.
        while (next.contains(key))
            key = mix(key, 1);
        return key;
    }

    AtkObject *sync(const a11y::AccessNode &n, const a11y::AccessNode *parent, AtkObject *parent_obj,
                    std::uint64_t parent_key, std::size_t index) {
        const std::uint64_t key = key_of(n, parent_key, index);
        const Presentation p = present(n, parent);
        const GType type = type_for(p);
        const auto it = previous.find(key);
        // An object of another type is not reused; the old one is then retired as gone, since its
        // key maps to the new object.
        const bool fresh = it == previous.end() || G_OBJECT_TYPE(it->second) != type;
        // A reused object gets a reference of its own, so the new map and the old each hold one
        // until refresh releases the old map.
        AtkObject *o = fresh ? make_object(type, &shared, p.role) : ATK_OBJECT(g_object_ref(it->second));
        next.emplace(key, o);
        NodeData *d = D(o);
        // Re-parenting only on change avoids a parent-changed notification on every refresh.
        if (atk_object_get_parent(o) != parent_obj) atk_object_set_parent(o, parent_obj);
        if (atk_object_get_role(o) != p.role) atk_object_set_role(o, p.role);
        set_name(o, n.label.value_or(""));
        set_description(o, n.description.value_or(""));
        const std::string text = n.value.value_or("");
        if (text != d->text) {
            const std::string old = std::exchange(d->text, text);
            // A reused object's new text is told as the whole old text removed and the whole new
            // text inserted; a new object's text is not announced.
            if (!fresh && p.text) {
                g_signal_emit_by_name(o, "text-remove", 0, static_cast<gint>(char_count(old)), old.c_str());
                g_signal_emit_by_name(o, "text-insert", 0, static_cast<gint>(char_count(text)), text.c_str());
            }
        }
        d->identity = n.identity.value_or("");
        d->set_size = n.set_size;
        d->position = n.position_in_set;
        const std::vector<AtkStateType> old_states = std::exchange(d->states, p.states);
        for (AtkStateType s : {ATK_STATE_FOCUSED, ATK_STATE_SELECTED, ATK_STATE_BUSY, ATK_STATE_SHOWING}) {
            const bool on = has(p.states, s);
            // A new object announces only that it is focused; a reused one announces each of the
            // four states that changed. Each entry holds a reference until notify_states.
            if (fresh ? on && s == ATK_STATE_FOCUSED : on != has(old_states, s))
                states.emplace_back(ATK_OBJECT(g_object_ref(o)), s, on);
        }

        std::vector<AtkObject *> kids;
        kids.reserve(n.children.size());
        // Children are synced before they are attached, so each already has its parent when its
        // addition is announced.
        for (std::size_t i = 0; i < n.children.size(); ++i)
            kids.push_back(sync(n.children[i], &n, o, key, i));
        // Additions and removals are announced only under a reused parent; a new parent arrives
        // with its children.
        set_children(o, std::move(kids), !fresh);

        if (n.bounds) {
            d->rect = *n.bounds;
        } else {
            // A group without bounds covers its children.
            std::optional<Rect> all;
            for (AtkObject *k : d->kids) {
                const Rect &r = D(k)->rect;
                // Children without area do not widen the group.
                if (r.width() <= 0 || r.height() <= 0) continue;
                all = all ? Rect{std::min(all->x0, r.x0), std::min(all->y0, r.y0), std::max(all->x1, r.x1),
                                 std::max(all->y1, r.y1)}
                          : r;
            }
            d->rect = all.value_or(Rect{});
        }
        if (p.cell) {
            // The column comes from the cell's position or else its index, the row from the parent
            // row's position; positions count from 1.
            d->col = n.position_in_set ? static_cast<int>(*n.position_in_set) - 1 : static_cast<int>(index);
            d->row = parent && parent->position_in_set ? static_cast<int>(*parent->position_in_set) - 1 : -1;
            // The cell's table is its row's parent, borrowed.
            d->table = atk_object_get_parent(parent_obj);
        }
        return o;
    }
};

void notify_states(std::vector<std::tuple<AtkObject *, AtkStateType, bool>> &states) {
    // Each notification is followed by releasing the reference taken when it was queued.
    for (auto &[o, s, on] : states) {
        atk_object_notify_state_change(o, s, on);
        g_object_unref(o);
    }
    states.clear();
}

} // namespace

AccessibleTree::AccessibleTree(std::string app_name, std::function<std::pair<int, int>()> origin)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared.origin = std::move(origin);
    impl_->app = make_object(orvu_node_get_type(), &impl_->shared, ATK_ROLE_APPLICATION);
    atk_object_set_name(impl_->app, app_name.c_str());
    D(impl_->app)->states = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING};
    impl_->frame = make_object(orvu_frame_get_type(), &impl_->shared, ATK_ROLE_FRAME);
    atk_object_set_name(impl_->frame, app_name.c_str());
    D(impl_->frame)->states = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_VISIBLE, ATK_STATE_SHOWING,
                               ATK_STATE_RESIZABLE};
    // The frame is the app's only child; neither is in the objects map, so refresh never retires
    // them.
    atk_object_set_parent(impl_->frame, impl_->app);
    set_children(impl_->app, {impl_->frame}, false);
}

AccessibleTree::~AccessibleTree() {
    // Unlinking before the release breaks the parent and child references that would keep objects
    // alive.
    for (auto &[key, o] : impl_->objects) {
        unlink(o);
        g_object_unref(o);
    }
    unlink(impl_->frame);
    g_object_unref(impl_->frame);
    unlink(impl_->app);
    g_object_unref(impl_->app);
}

AtkObject *AccessibleTree::application() const {
    return impl_->app;
}

AtkObject *AccessibleTree::find(std::string_view identity) const {
    // Depth-first from the frame; children are pushed reversed so the first child is visited
    // first, and the first match wins. An empty identity never matches.
    std::vector<AtkObject *> stack{impl_->frame};
    while (!stack.empty()) {
        AtkObject *o = stack.back();
        stack.pop_back();
        if (!D(o)->identity.empty() && D(o)->identity == identity) return o;
        const auto &kids = D(o)->kids;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return nullptr;
}

void AccessibleTree::refresh(const widget::Widget &root, std::string_view title, double window_w,
                             double window_h) {
    const a11y::AccessNode tree = root.accessibility_tree();
    Impl &m = *impl_;
    set_name(m.frame, title);
    D(m.frame)->rect = Rect{0, 0, window_w, window_h};
    // Previous objects are looked up in m.objects; the new map and the state queue start empty.
    Sync s{m.shared, m.objects, {}, {}};
    // The root node has key 0 and index 0; the frame shows it as its only child.
    AtkObject *top = s.sync(tree, nullptr, m.frame, 0, 0);
    set_children(m.frame, {top}, true);

    // Objects no longer shown are announced gone and let go.
    std::vector<std::pair<AtkObject *, bool>> retired;
    for (auto &[key, o] : m.objects) {
        const auto it = s.next.find(key);
        // An old object is gone when its key is missing, or when the key now holds another object,
        // as after a type change.
        retired.emplace_back(o, it == s.next.end() || it->second != o);
    }
    // The new map now owns the references taken during the sync; the old map's references are
    // dropped below.
    m.objects = std::move(s.next);
    // States go out once the whole structure is in place, and before gone objects become defunct.
    notify_states(s.states);
    for (auto &[o, gone] : retired) {
        // A gone object is marked, announced defunct and unlinked before its last reference here
        // is dropped; kept objects live on through the new map.
        if (gone) {
            D(o)->defunct = true;
            atk_object_notify_state_change(o, ATK_STATE_DEFUNCT, TRUE);
            unlink(o);
        }
        g_object_unref(o);
    }
}

void AccessibleTree::set_active(bool on) {
    Impl &m = *impl_;
    // A repeated call changes nothing and sends nothing.
    if (m.window_active == on) return;
    m.window_active = on;
    auto &states = D(m.frame)->states;
    if (on)
        states.push_back(ATK_STATE_ACTIVE);
    else
        std::erase(states, ATK_STATE_ACTIVE);
    atk_object_notify_state_change(m.frame, ATK_STATE_ACTIVE, on);
    g_signal_emit_by_name(m.frame, on ? "activate" : "deactivate");
}

bool AccessibleTree::run_activations(widget::Widget &root, crdt::Document &doc) {
    if (impl_->shared.activations.empty()) return false;
    // The queue is taken before the presses, so anything queued while they run waits for the next
    // call.
    const std::vector<std::string> pending = std::exchange(impl_->shared.activations, {});
    // A new map is built against the widget as it is now, with an empty layout, and each identity
    // is pressed in turn.
    auto map = bound_dispatch::BoundNodeMap::create();
    widget::layout::LayoutTree layout;
    map.rebuild(root, layout, 0);
    bool any = false;
    for (const std::string &identity : pending)
        any = map.activate(root, identity, widget::Activation::press(), doc) || any;
    return any;
}

// ---- the bus ----

namespace {

// At most one bridge is live at a time: the constructor does nothing while this is set.
AccessibleTree *g_tree = nullptr; // the one tree that ATK's root answers with

AtkObject *root_object() {
    return g_tree ? g_tree->application() : nullptr;
}
const gchar *toolkit_name() {
    return "orvu";
}
const gchar *toolkit_version() {
    return "1";
}

// Looks the accessibility bus up with a bounded wait, and hands its address to the bridge: the
// bridge's own lookup waits 25 s for a hung bus and warns on stderr when there is none.
bool probe_a11y_bus(int timeout_ms) {
    // An address already in the environment is used as it is.
    if (const char *a = g_getenv("AT_SPI_BUS_ADDRESS"); a && *a) return true;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    // Waits at most timeout_ms; a failure or timeout gives null.
    GVariant *reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, nullptr);
    g_object_unref(bus);
    if (!reply) return false;
    const char *address = nullptr;
    // The string is borrowed from the reply, so it is copied into the environment before the reply
    // is released.
    g_variant_get(reply, "(&s)", &address);
    const bool ok = address && *address;
    if (ok) g_setenv("AT_SPI_BUS_ADDRESS", address, TRUE);
    g_variant_unref(reply);
    return ok;
}

std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(g_get_monotonic_time() / 1000);
}

// A GLib source that is ready when the window has input: GLib then waits on the accessibility
// bus, the display connection and the frame deadline at once. Only while the loop waits, so that
// draining GLib's requests never spins on input the loop has yet to take.
struct InputSource {
    // The GSource must be first, as GLib allocates and casts this struct as one.
    GSource base;
    gpointer fd_tag;
};
// True only inside Bridge::wait, so the input source is never ready while serve drains GLib.
bool g_waiting = false;

// No deadline of its own; pumping SDL takes queued window input, and the source is ready when any
// event is waiting.
gboolean input_prepare(GSource *, gint *timeout) {
    *timeout = -1;
    if (!g_waiting) return FALSE;
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
// After GLib's poll: ready when the display connection is readable or SDL already holds an event.
gboolean input_check(GSource *s) {
    if (!g_waiting) return FALSE;
    const gpointer tag = reinterpret_cast<InputSource *>(s)->fd_tag;
    return (g_source_query_unix_fd(s, tag) & G_IO_IN) || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}
// Does nothing: the source only wakes the blocking iteration, and the event is read by
// SDL_PollEvent afterwards.
gboolean input_dispatch(GSource *, GSourceFunc, gpointer) {
    return G_SOURCE_CONTINUE;
}
GSourceFuncs input_funcs = {input_prepare, input_check, input_dispatch, nullptr, nullptr, nullptr};

int display_fd(SDL_Window *window);

} // namespace

Bridge::Bridge(SDL_Window *window, std::string_view app_id) : window_(window) {
    const char *off = g_getenv("NO_AT_BRIDGE");
    // The bridge stays off when NO_AT_BRIDGE is set to anything but "0", when another bridge holds
    // the root, or when no bus answers within 300 ms; tree_ then stays null and every method
    // passes straight through to SDL.
    if ((off && *off && std::string_view(off) != "0") || g_tree || !probe_a11y_bus(300)) return;
    // The last dot-separated part of the id: "a.b.Notes" gives "Notes", and an id without a dot is
    // used whole, as rfind's npos plus 1 is 0.
    const std::string app_name(app_id.substr(app_id.rfind('.') + 1));
    auto tree = std::make_unique<AccessibleTree>(app_name, [window] {
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        return std::pair{x, y};
    });
    // The class must stay alive for ATK to keep asking it: the reference is kept for good.
    static AtkUtilClass *util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = root_object;
    util->get_toolkit_name = toolkit_name;
    util->get_toolkit_version = toolkit_version;
    // Set before the adaptor starts, as the adaptor asks for the root; cleared again if it fails,
    // so a later Bridge can try.
    g_tree = tree.get();
    // No arguments: given argv, the bridge would parse options of its own (and answer --help).
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        g_tree = nullptr;
        return;
    }
    tree_ = std::move(tree);
    // The frame starts active only when the window has input focus.
    tree_->set_active((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0);
    // Only an X11 window has a connection to watch; otherwise input_ stays null and wait uses
    // SDL's own timed wait.
    if (const int fd = display_fd(window); fd >= 0) {
        input_ = g_source_new(&input_funcs, sizeof(InputSource));
        reinterpret_cast<InputSource *>(input_)->fd_tag = g_source_add_unix_fd(input_, fd, G_IO_IN);
        g_source_attach(input_, nullptr);
    }
}

Bridge::~Bridge() {
    if (!tree_) return;
    if (input_) {
        g_source_destroy(input_);
        g_source_unref(input_);
    }
    // Stops the adaptor before g_tree is cleared, while the root still answers.
    atk_bridge_adaptor_cleanup();
    g_tree = nullptr;
}

bool Bridge::wait(SDL_Event *event, int ms) {
    if (!tree_) return SDL_WaitEventTimeout(event, ms) != 0;
    if (!input_) {
        // No display connection to watch: short waits while assistive technology is talking.
        return SDL_WaitEventTimeout(event, now_ms() - last_traffic_ms_ < 250 ? std::min(ms, 1) : ms) != 0;
    }
    bool woke = false;
    // The timer bounds the one blocking iteration, which also returns on a bus message or on
    // window input through the input source.
    const guint timer = g_timeout_add(
        static_cast<guint>(std::max(ms, 0)),
        [](gpointer flag) -> gboolean {
            *static_cast<bool *>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &woke);
    g_waiting = true;
    g_main_context_iteration(nullptr, TRUE);
    g_waiting = false;
    // A timer that has not fired is removed, since it points at a local flag.
    if (!woke) g_source_remove(timer);
    // False when the wake came from the bus or the timer rather than window input.
    return SDL_PollEvent(event) != 0;
}

void Bridge::window_event(const SDL_Event &e) {
    if (!tree_ || e.type != SDL_WINDOWEVENT) return;
    if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        tree_->set_active(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
}

bool Bridge::serve(widget::Widget &root, crdt::Document &doc) {
    if (!tree_) return false;
    // One iteration dispatches at most one message per connection: drain, within a bound.
    int n = 0;
    // At most 256 iterations, so a busy bus cannot hold the frame loop.
    while (n < 256 && g_main_context_iteration(nullptr, FALSE))
        ++n;
    // Records the traffic that shortens the fallback wait.
    if (n > 0) last_traffic_ms_ = now_ms();
    return tree_->run_activations(root, doc);
}

void Bridge::refresh(const widget::Widget &root, std::string_view title) {
    if (!tree_) return;
    int w = 0, h = 0;
    // The frame's rectangle is the window's size.
    SDL_GetWindowSize(window_, &w, &h);
    tree_->refresh(root, title, w, h);
}

} // namespace orvu_ui::atspi

// Last: Xlib's headers define names (Bool, Status, None) that nothing above should see.
#include <SDL_syswm.h>

namespace orvu_ui::atspi {
namespace {

// The X11 connection's file descriptor, or -1 when the window is not on X11 or its information is
// unavailable.
int display_fd(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    return ConnectionNumber(info.info.x11.display);
}

} // namespace
} // namespace orvu_ui::atspi
