/*
 * Default behaviour built on the widget's virtual operations: operation-kind names, a
 * parent-filling layout leaf, damage taken from the layout bounds, and the operation set taken
 * from the widget's operation namespaces.
 */
#include "platform/orvu_ui/widget.hpp"

namespace orvu_ui::widget {

std::string_view op_kind_name(OpKind kind) {
    switch (kind) {
    case OpKind::Document:
        return "Document";
    case OpKind::Effect:
        return "Effect";
    case OpKind::View:
        return "View";
    }
    // Reached only by a value outside the three enumerators, which is reported as Document.
    return "Document";
}

layout::NodeId Widget::build_layout_node(layout::LayoutTree& tree, const Theme&, layout::WidgetMap& widgets) {
    const layout::NodeId node = tree.new_leaf(layout::Style::fill());
    widgets.insert(node, this);
    return node;
}

std::vector<Rect> Widget::damage() const {
    if (!needs_redraw())
        return {};
    // Without layout bounds nothing is returned, even when a redraw is needed.
    if (auto b = layout_bounds())
        return {*b};
    return {};
}

std::set<std::string> Widget::operation_specs_default() const {
    const auto names = operation_namespaces();
    // Building a set drops duplicate namespaces and sorts the rest.
    return {names.begin(), names.end()};
}

} // namespace orvu_ui::widget
