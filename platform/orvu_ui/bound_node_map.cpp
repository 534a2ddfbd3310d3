/*
 * Indexes the identified nodes of a widget's accessibility tree both by identity and by numeric
 * id, cleared and refilled on each rebuild; find and identity_of read those two maps, and activate
 * forwards only identities the last rebuild saw.
 */
#include "platform/orvu_ui/bound_node_map.hpp"

namespace orvu_ui::bound_dispatch {

void BoundNodeMap::rebuild(const widget::Widget& root, const widget::layout::LayoutTree&, widget::layout::NodeId) {
    by_identity_.clear();
    by_id_.clear();
    const a11y::AccessNode tree = root.accessibility_tree();
    for (const a11y::AccessNode* n : a11y::flatten(tree)) {
        if (!n->identity)
            continue;
        // A node without an explicit id gets one derived from its identity string.
        const std::uint64_t id = n->id.value_or(a11y::identity_node_id(*n->identity));
        // The first node with an identity wins, as a hit test would.
        if (by_identity_.emplace(*n->identity, BoundNode{id, n->bounds, n->role}).second)
            by_id_.emplace(id, *n->identity);
    }
}

const BoundNode* BoundNodeMap::find(std::string_view identity) const {
    auto it = by_identity_.find(identity);
    return it == by_identity_.end() ? nullptr : &it->second;
}

std::optional<std::string> BoundNodeMap::identity_of(std::uint64_t id) const {
    auto it = by_id_.find(id);
    if (it == by_id_.end())
        return std::nullopt;
    return it->second;
}

bool BoundNodeMap::activate(widget::Widget& root, std::string_view identity, const widget::Activation& activation,
                            crdt::Document& doc) const {
    // Unknown identities are refused here, before the widget is asked.
    if (!find(identity))
        return false;
    return root.activate_bound_node(identity, activation, doc);
}

} // namespace orvu_ui::bound_dispatch
