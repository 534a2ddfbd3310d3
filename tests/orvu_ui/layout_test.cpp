/*
 * Tests the layout tree, the bound-node map and the base widget's defaults, using a small Leaf
 * widget in place of a real one. In the first test the leaf builds its node into a LayoutTree and
 * registers itself in a WidgetMap. After compute_widget_layout, apply_layout turns the node's
 * relative layout into absolute bounds, and damage() follows the redraw flag. The column test
 * checks how a fixed root shares its height among three children and that bad trees are refused
 * with errors. The map test rebuilds from the leaf's accessibility tree and sends activations by
 * identity back to the widget.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/bound_node_map.hpp"
#include "platform/orvu_ui/state.hpp"
#include "platform/orvu_ui/widget.hpp"

using namespace orvu_ui;
using namespace orvu_ui::widget;

namespace {

// A widget that keeps only what the defaults do not give.
class Leaf : public Widget {
  public:
    // Adds the parent origin ox, oy to the node's computed position, so it must run after compute;
    // value() assumes the node has a layout. For example, a layout of x 10, y 20, size 30 by 40 at
    // origin 5, 5 gives Rect{15, 25, 45, 65}.
    void apply_layout(const layout::LayoutTree& tree, layout::NodeId node, double ox, double oy) override {
        const auto l = tree.layout(node).value();
        bounds = Rect{ox + l.x, oy + l.y, ox + l.x + l.width, oy + l.y + l.height};
    }
    std::optional<Rect> layout_bounds() const override { return bounds; }
    bool needs_redraw() const override { return redraw; }
    // Only the two child nodes carry ids; the map test expects exactly these two identities after
    // a rebuild.
    a11y::AccessNode accessibility_tree() const override {
        return a11y::AccessNode(0x24).with_children({a11y::AccessNode(0x11).with_id("demo.button"),
                                                     a11y::AccessNode(0x11).with_id("demo.other")});
    }
    // Records every id it is given but reports success only for plain activations: the map test
    // expects a press to return true and set_text to return false.
    bool activate_bound_node(std::string_view id, const Activation& a, crdt::Document&) override {
        activated = std::string(id);
        return a.is_plain();
    }
    Rect bounds;
    // Starts true, so damage() reports the bounds until the test clears it.
    bool redraw = true;
    std::string activated;
};

} // namespace

TEST(Layout, RootOfFixedSizeWithOneFillingLeaf) {
    layout::LayoutTree tree;
    layout::WidgetMap widgets;
    Leaf leaf;
    const auto root = tree.new_leaf(layout::Style::fixed(640, 400));
    // The leaf's node is not a child of anything until add_child places it under root; the map
    // must hand back this same widget for the node.
    const auto child = leaf.build_layout_node(tree, Theme{}, widgets);
    ASSERT_TRUE(tree.add_child(root, child));
    EXPECT_EQ(widgets.get(child), &leaf);
    const auto renderer = text_render::TextRenderer::with_fixed_metrics();
    // The available 1280 by 800 is larger than the root, but the fixed style keeps the root at 640
    // by 400, and the leaf is expected to fill it.
    ASSERT_TRUE(layout::compute_widget_layout(tree, root, {1280, 800}, renderer, widgets));
    leaf.apply_layout(tree, child, 0, 0);
    EXPECT_EQ(leaf.bounds, (Rect{0, 0, 640, 400}));
    EXPECT_EQ(leaf.damage(), std::vector<Rect>{leaf.bounds});
    leaf.redraw = false;
    EXPECT_TRUE(leaf.damage().empty());
}

TEST(Layout, ColumnsShareTheRestAndBadTreesAreErrors) {
    layout::LayoutTree tree;
    // a is 50% of the root's 200 width, so 100 wide, and 100 points high. The root is 300 high, so
    // the two empty-style siblings share the remaining 200: b starts at y 100 with height 100, and
    // c starts at y 200.
    const auto a = tree.new_leaf({layout::Dimension::percent(0.5f), layout::Dimension::points(100)});
    const auto b = tree.new_leaf({});
    const auto c = tree.new_leaf({});
    const auto root = tree.new_with_children(layout::Style::fixed(200, 300), {a, b, c}).value();
    ASSERT_TRUE(tree.compute(root, 1000, 1000));
    EXPECT_FLOAT_EQ(tree.layout(a)->width, 100);
    EXPECT_FLOAT_EQ(tree.layout(b)->y, 100);
    EXPECT_FLOAT_EQ(tree.layout(b)->height, 100);
    EXPECT_FLOAT_EQ(tree.layout(c)->y, 200);
    EXPECT_FALSE(tree.add_child(a, root)); // a cycle
    EXPECT_FALSE(tree.add_child(root, a)); // already placed
    // Node 99 was never created, so both add_child and compute refuse it, and the error text names
    // the id.
    EXPECT_FALSE(tree.add_child(root, 99));
    EXPECT_FALSE(tree.compute(99, 10, 10));
    EXPECT_EQ(tree.compute(99, 10, 10).error().display(), "unknown layout node 99");
    // An infinite available width is refused even though the root's own size is fixed.
    EXPECT_FALSE(tree.compute(root, std::numeric_limits<float>::infinity(), 10));
}

TEST(BoundNodeMap, ActivatesKnownIdentitiesThroughTheWidget) {
    Leaf leaf;
    layout::LayoutTree tree;
    auto map = bound_dispatch::BoundNodeMap::create();
    // Builds the identity table from the widget's accessibility tree.
    map.rebuild(leaf, tree, 0);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.identity_of(a11y::identity_node_id("demo.other")), std::optional<std::string>("demo.other"));
    state::State state;
    EXPECT_TRUE(map.activate(leaf, "demo.button", Activation::press(), state.document()));
    EXPECT_EQ(leaf.activated, "demo.button");
    EXPECT_FALSE(map.activate(leaf, "demo.button", Activation::set_text("x"), state.document()));
    leaf.activated.clear();
    // An identity missing from the map never reaches the widget, so the recorded id stays empty.
    EXPECT_FALSE(map.activate(leaf, "demo.unknown", Activation::press(), state.document()));
    EXPECT_EQ(leaf.activated, "");
}

TEST(Widget, NeutralDefaults) {
    Widget w;
    state::State state;
    EXPECT_EQ(w.debug_name(), "orvu_ui::widget::Widget");
    EXPECT_FALSE(w.needs_redraw());
    EXPECT_FALSE(w.needs_animation_frame());
    EXPECT_FALSE(w.window_title().has_value());
    EXPECT_TRUE(w.operation_namespaces().empty());
    EXPECT_EQ(w.perform_operation(OpKind::View, {"x", "{}"}), PerformResult::not_handled());
    EXPECT_EQ(w.begin_operation(OpId{}, OpKind::Effect, {"x", "{}"}), BeginResult::not_handled());
    EXPECT_FALSE(w.poll_operation(OpId{}, true).has_value());
    EXPECT_FALSE(w.take_heads_before_action().has_value());
    EXPECT_FALSE(w.activate_bound_node("a", Activation::press(), state.document()));
    EventCtx ctx;
    bool consumed = false;
    w.handle_event(event::Key::typed("a"), {}, state, ctx, consumed, 1.0);
    EXPECT_FALSE(consumed);
    Scene scene;
    w.paint_with_presence(scene, Affine::identity(), text_render::TextRenderer::with_fixed_metrics(), Theme{},
                          presence::PresenceCtx::empty(), permissions::PermissionContext::permissive());
    EXPECT_TRUE(scene.is_empty());
    EXPECT_EQ(op_kind_name(OpKind::Effect), "Effect");
}
