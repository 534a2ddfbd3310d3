#pragma once
// The bridge's accessible objects: one GObject type per set of interfaces, the data each object
// carries, and the small operations the tree uses to keep them up to date. Internal to the bridge.

#include <atk/atk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/orvu_ui/a11y.hpp"
#include "platform/orvu_ui/geometry.hpp"

namespace orvu_ui::atspi::detail {

// Role codes of the framework's accessibility nodes.
constexpr std::uint8_t kToolbar = 0x04, kTabGroup = 0x05, kTab = 0x06, kGroup = 0x08, kSection = 0x09,
                       kTable = 0x0a, kRow = 0x0b, kCell = 0x0c, kButton = 0x11, kTextField = 0x19,
                       kRoot = 0x24;

// A caret or selection that assistive technology asked an editable text for (characters).
struct TextSelection {
    std::string identity;
    int anchor = 0, caret = 0;
};

// What the objects of one tree share: where the window is, and the activations and text
// selections asked for.
struct Shared {
    std::function<std::pair<int, int>()> origin;
    std::vector<std::string> activations;
    std::vector<TextSelection> selections;
};

// A table's index of what it shows: its extent, and its visible cells and column headers.
struct TableIndex {
    int rows = 0, cols = 0;
    std::vector<std::pair<std::pair<int, int>, AtkObject *>> cells; // ((row, col), cell), borrowed
    std::vector<std::pair<int, AtkObject *>> headers;                // (col, header), borrowed
};

// GObject instance memory is zero-filled C memory: the C++ members live behind a pointer.
struct NodeData {
    Shared *shared = nullptr;
    std::string identity;          // empty: none
    std::vector<AtkObject *> kids; // owned references
    std::string text;
    int caret = -1;  // characters; -1: no caret
    int anchor = -1; // the selection's other end, in characters; -1: none
    std::optional<a11y::TextLayout> layout; // where the text was drawn, when known
    Rect rect;
    std::vector<AtkStateType> states;
    std::optional<std::uint32_t> set_size, position;
    int row = -1, col = -1;
    AtkObject *table = nullptr; // cells: their table (borrowed; the tree owns it)
    TableIndex *index = nullptr; // tables: what they show (owned)
    bool defunct = false;
};

struct OrvuNode {
    AtkObject parent;
    NodeData *d;
};
struct OrvuNodeClass {
    AtkObjectClass parent;
};

inline NodeData *D(gpointer o) {
    return reinterpret_cast<OrvuNode *>(o)->d;
}

GType orvu_node_get_type();
GType orvu_frame_get_type();
bool is_node(gpointer o);

// The type for a node that offers text, an action, a table cell, a table, or a list that tells its
// selected item.
GType type_for(bool text, bool action, bool cell, bool table, bool list);

// A new object of `type`; its first role, parent and texts are set without announcement.
AtkObject *make_object(GType type, Shared *shared, AtkRole role);
// Sets the parent, announcing the change only when `announce`.
void set_parent(AtkObject *o, AtkObject *parent, bool announce);

bool has(const std::vector<AtkStateType> &states, AtkStateType s);
// Every text reaches assistive technology as a C string, which ends at a NUL: `text` with each NUL
// replaced by U+FFFD, one character for one, so the whole text is read and its offsets still count
// the same characters. `text` itself when it holds none, else `scratch` filled.
const std::string &readable(const std::string &text, std::string &scratch);
std::string readable_copy(std::string_view text);
// Setting a name or description notifies even when nothing changed: these compare first.
void set_name(AtkObject *o, std::string_view text);
void set_description(AtkObject *o, std::string_view text);
std::uint64_t mix(std::uint64_t a, std::uint64_t b);

// Replaces the children, announcing removals (highest index first) and then additions when
// `announce`. Kept children that changed order are removed and added again, as clients insert at
// the given index.
void set_children(AtkObject *o, std::vector<AtkObject *> kids, bool announce);
// Clears an object's links (children, table, parent) quietly, so that reference cycles cannot keep
// it alive and nothing it pointed to is reached through it.
void unlink(AtkObject *o);

glong char_count(const std::string &s);
// What to add to window coordinates to give coordinates of the kind asked for.
std::pair<double, double> origin_for(AtkObject *o, AtkCoordType coords);

// Interfaces implemented in files of their own.
void text_iface_init(AtkTextIface *iface);
void table_iface_init(AtkTableIface *iface);
void table_cell_iface_init(AtkTableCellIface *iface);
void selection_iface_init(AtkSelectionIface *iface);

// The first child in the selected state, or null (borrowed).
AtkObject *selected_child(AtkObject *o);

} // namespace orvu_ui::atspi::detail
