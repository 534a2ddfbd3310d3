/*
 * Stores layout nodes in a vector indexed by NodeId, each holding its style, its child list and a
 * parent link, and places children in one column. Nodes are created with new_leaf or
 * new_with_children and linked with add_child, which refuses a second parent and any cycle, so
 * each node hangs in exactly one tree. compute first sizes the root from the available space. It
 * then walks breadth first, stacking each child at x 0 below the previous one and dividing
 * leftover height among auto-height children. Every accessor refuses an id at or past the end of
 * the vector, and compute_widget_layout only forwards to compute.
 */
#include "platform/orvu_ui/layout.hpp"

#include <algorithm>
#include <cmath>

namespace orvu_ui::widget::layout {

namespace {
LayoutError unknown(NodeId n) { return {"unknown layout node " + std::to_string(n)}; }

// Points are used as they are, and Percent scales the parent, so 0.5 of 300 is 150. Auto takes the
// fallback. A negative result becomes 0, and NaN or infinity also becomes 0, so points(-10) yields
// 0.
float resolve(const Dimension& d, float parent, float fallback) {
    float v = fallback;
    if (d.kind == Dimension::Kind::Points)
        v = d.value;
    else if (d.kind == Dimension::Kind::Percent)
        v = parent * d.value;
    return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f;
}
} // namespace

NodeId LayoutTree::new_leaf(const Style& style) {
    // Ids are vector indices and nodes are never removed, so every id handed out stays valid.
    nodes_.push_back(Node{style, {}, false, 0, {}});
    return static_cast<NodeId>(nodes_.size() - 1);
}

std::expected<NodeId, LayoutError> LayoutTree::new_with_children(const Style& style,
                                                                 const std::vector<NodeId>& children) {
    // Checks every child before creating the parent, so an unknown id fails without adding a node.
    for (NodeId c : children)
        if (!contains(c))
            return std::unexpected(unknown(c));
    const NodeId parent = new_leaf(style);
    for (NodeId c : children)
        if (auto r = add_child(parent, c); !r)
            return std::unexpected(r.error());
    return parent;
}

std::expected<void, LayoutError> LayoutTree::add_child(NodeId parent, NodeId child) {
    if (!contains(parent))
        return std::unexpected(unknown(parent));
    if (!contains(child))
        return std::unexpected(unknown(child));
    // One parent per node keeps the structure a forest, so compute reaches each node once.
    if (nodes_[child].has_parent)
        return std::unexpected(LayoutError{"layout node " + std::to_string(child) + " already has a parent"});
    // Walking up from the parent must not meet the child.
    for (NodeId at = parent;;) {
        if (at == child)
            return std::unexpected(LayoutError{"layout node " + std::to_string(child) + " would contain itself"});
        if (!nodes_[at].has_parent)
            break;
        at = nodes_[at].parent;
    }
    nodes_[parent].children.push_back(child);
    nodes_[child].has_parent = true;
    nodes_[child].parent = parent;
    return {};
}

std::expected<void, LayoutError> LayoutTree::set_style(NodeId node, const Style& style) {
    if (!contains(node))
        return std::unexpected(unknown(node));
    // The new style takes effect at the next compute.
    nodes_[node].style = style;
    return {};
}

std::expected<Style, LayoutError> LayoutTree::style(NodeId node) const {
    if (!contains(node))
        return std::unexpected(unknown(node));
    return nodes_[node].style;
}

std::expected<std::vector<NodeId>, LayoutError> LayoutTree::children(NodeId node) const {
    if (!contains(node))
        return std::unexpected(unknown(node));
    return nodes_[node].children;
}

std::expected<Layout, LayoutError> LayoutTree::layout(NodeId node) const {
    if (!contains(node))
        return std::unexpected(unknown(node));
    return nodes_[node].layout;
}

std::expected<void, LayoutError> LayoutTree::compute(NodeId root, float available_width, float available_height) {
    if (!contains(root))
        return std::unexpected(unknown(root));
    if (!std::isfinite(available_width) || !std::isfinite(available_height) || available_width < 0.0f ||
        available_height < 0.0f)
        return std::unexpected(LayoutError{"available layout space is not a finite non-negative size"});
    Node& r = nodes_[root];
    // The root sits at 0,0, and an Auto dimension fills the available size.
    r.layout = {0.0f, 0.0f, resolve(r.style.width, available_width, available_width),
                resolve(r.style.height, available_height, available_height)};
    // Breadth first, so the depth of the tree never matters.
    std::vector<NodeId> queue{root};
    // The loop goes by index because the queue grows while it is walked; nodes_ itself never grows
    // here, so the parent reference stays valid.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const Node& parent = nodes_[queue[i]];
        const float pw = parent.layout.width;
        const float ph = parent.layout.height;
        // Children stack top to bottom; those with an automatic height share what is left.
        float fixed = 0.0f;
        std::size_t autos = 0;
        for (NodeId c : parent.children) {
            if (nodes_[c].style.height.kind == Dimension::Kind::Auto)
                ++autos;
            else
                fixed += resolve(nodes_[c].style.height, ph, 0.0f);
        }
        // When fixed heights exceed the parent, auto children get 0. The later children then
        // extend past the parent's bottom and are not clipped.
        const float share = autos > 0 ? std::max(ph - fixed, 0.0f) / static_cast<float>(autos) : 0.0f;
        float y = 0.0f;
        for (NodeId c : parent.children) {
            Node& child = nodes_[c];
            const float h = resolve(child.style.height, ph, share);
            // An Auto width takes the parent's full width.
            child.layout = {0.0f, y, resolve(child.style.width, pw, pw), h};
            y += h;
            queue.push_back(c);
        }
    }
    return {};
}

// Null when no widget was registered for the node.
Widget* WidgetMap::get(NodeId node) const {
    auto it = map_.find(node);
    return it == map_.end() ? nullptr : it->second;
}

std::expected<void, LayoutError> compute_widget_layout(LayoutTree& tree, NodeId root, AvailableSize available,
                                                       const text_render::TextRenderer&, const WidgetMap&) {
    return tree.compute(root, available.width, available.height);
}

} // namespace orvu_ui::widget::layout
