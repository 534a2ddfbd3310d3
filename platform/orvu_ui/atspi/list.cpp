// A list that tells which of its items is selected (the command palette's rows): readers ask it
// when it says its selection changed, and speak the item while the focus stays in a text field
// that filters the list.

#include "platform/orvu_ui/atspi/objects.hpp"

namespace orvu_ui::atspi::detail {

namespace {

bool child_selected(AtkObject *o) {
    return has(D(o)->states, ATK_STATE_SELECTED);
}

gint selection_count(AtkSelection *s) {
    gint n = 0;
    for (AtkObject *k : D(s)->kids)
        n += child_selected(k) ? 1 : 0;
    return n;
}

AtkObject *selection_ref(AtkSelection *s, gint i) {
    if (i < 0) return nullptr;
    for (AtkObject *k : D(s)->kids)
        if (child_selected(k) && i-- == 0) return ATK_OBJECT(g_object_ref(k));
    return nullptr;
}

gboolean selection_is_child_selected(AtkSelection *s, gint i) {
    const auto &kids = D(s)->kids;
    return i >= 0 && i < static_cast<gint>(kids.size()) && child_selected(kids[static_cast<std::size_t>(i)]);
}

// The selection follows the program's own cursor: assistive technology cannot change it.
gboolean selection_refused(AtkSelection *, gint) {
    return FALSE;
}
gboolean selection_clear_refused(AtkSelection *) {
    return FALSE;
}

} // namespace

AtkObject *selected_child(AtkObject *o) {
    for (AtkObject *k : D(o)->kids)
        if (child_selected(k)) return k;
    return nullptr;
}

void selection_iface_init(AtkSelectionIface *i) {
    i->get_selection_count = selection_count;
    i->ref_selection = selection_ref;
    i->is_child_selected = selection_is_child_selected;
    i->add_selection = selection_refused;
    i->remove_selection = selection_refused;
    i->clear_selection = selection_clear_refused;
}

} // namespace orvu_ui::atspi::detail
