#pragma once
// The layout tree: nodes with a width and height style, placed in a column inside their parent.
// Enough for a root of fixed size holding widgets that fill it; not a general flexbox engine.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

namespace orvu_ui::text_render {
class TextRenderer;
}

namespace orvu_ui::widget {
class Widget;
}

namespace orvu_ui::widget::layout {

using NodeId = std::uint32_t;

struct Dimension {
    enum class Kind : std::uint8_t { Auto, Points, Percent };
    Kind kind = Kind::Auto;
    float value = 0.0f; // points, or a fraction of the parent (1.0 is 100 %)

    static Dimension automatic() { return {}; }
    static Dimension points(float v) { return {Kind::Points, v}; }
    static Dimension percent(float fraction) { return {Kind::Percent, fraction}; }
    friend bool operator==(const Dimension&, const Dimension&) = default;
};

struct Style {
    Dimension width;
    Dimension height;

    static Style fill() { return {Dimension::percent(1.0f), Dimension::percent(1.0f)}; }
    static Style fixed(float w, float h) { return {Dimension::points(w), Dimension::points(h)}; }
};

// Location relative to the parent, and size.
struct Layout {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct LayoutError {
    std::string message;
    const std::string& display() const { return message; }
};

class LayoutTree {
  public:
    NodeId new_leaf(const Style& style);
    std::expected<NodeId, LayoutError> new_with_children(const Style& style, const std::vector<NodeId>& children);
    // Refuses unknown nodes, a child that already has a parent, and cycles.
    std::expected<void, LayoutError> add_child(NodeId parent, NodeId child);
    std::expected<void, LayoutError> set_style(NodeId node, const Style& style);

    bool contains(NodeId node) const { return node < nodes_.size(); }
    std::size_t size() const { return nodes_.size(); }
    std::expected<Style, LayoutError> style(NodeId node) const;
    std::expected<std::vector<NodeId>, LayoutError> children(NodeId node) const;
    // The computed layout (all zero before the first computation).
    std::expected<Layout, LayoutError> layout(NodeId node) const;

    // Sizes `root` against `available` (width, height), then every node below it.
    std::expected<void, LayoutError> compute(NodeId root, float available_width, float available_height);

  private:
    struct Node {
        Style style;
        std::vector<NodeId> children;
        bool has_parent = false;
        NodeId parent = 0;
        Layout layout;
    };
    std::vector<Node> nodes_;
};

// Which widget owns which node.
class WidgetMap {
  public:
    void insert(NodeId node, Widget* widget) { map_[node] = widget; }
    Widget* get(NodeId node) const;
    std::size_t size() const { return map_.size(); }
    void clear() { map_.clear(); }

  private:
    std::map<NodeId, Widget*> map_;
};

struct AvailableSize {
    float width = 0.0f;
    float height = 0.0f;
};

// Computes the tree from `root` with `available` space. The renderer and widget map are there
// for widgets that measure their content; nodes sized by style need neither.
std::expected<void, LayoutError> compute_widget_layout(LayoutTree& tree, NodeId root, AvailableSize available,
                                                       const text_render::TextRenderer& renderer,
                                                       const WidgetMap& widgets);

} // namespace orvu_ui::widget::layout
