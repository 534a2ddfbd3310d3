/*
 * Checks the scene's geometry and recording types. It covers Affine composition order and how
 * points and rects are mapped, half-open Rect containment and normalisation, Scene recording draw
 * commands in call order, and Path::rounded_rect keeping its radius inside the rect. Scene is read
 * back through commands(), texts() and open_layers(); nothing is rendered.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/scene.hpp"

using namespace orvu_ui;

TEST(Affine, ComposesAndMapsPoints) {
    const Affine t = Affine::translate(10, 20);
    const Affine s = Affine::scale(2, 3);
    // s applied first, then t.
    const Point p = (t * s).map_point(1, 1);
    // (1,1) is scaled to (2,3), then translated by (10,20), giving (12,23).
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 23);
    const Point q = (s * t).map_point(1, 1);
    // With the order reversed, the translation runs first and gives (11,21); scaling by (2,3) then
    // gives (22,63).
    EXPECT_DOUBLE_EQ(q.x, 22);
    EXPECT_DOUBLE_EQ(q.y, 63);
    EXPECT_TRUE(Affine::identity().is_identity());
    EXPECT_EQ(Affine::identity().pre_translate(3, 4).map_point(0, 0), (Point{3, 4}));
    // The four values act as two corners, so the x bounds 0..10 move to -5..5.
    EXPECT_EQ(Affine::translate(-5, 0).map_rect(Rect{0, 0, 10, 10}), (Rect{-5, 0, 5, 10}));
}

TEST(Rect, IsHalfOpen) {
    const Rect r{0, 0, 10, 5};
    EXPECT_TRUE(r.contains(0, 0));
    EXPECT_TRUE(r.contains(9.999, 4.999));
    // The right edge (x == 10) and the bottom edge (y == 5) lie outside.
    EXPECT_FALSE(r.contains(10, 0));
    EXPECT_FALSE(r.contains(0, 5));
    // normalized() puts swapped corners back in order.
    EXPECT_EQ((Rect{10, 5, 0, 0}).normalized(), r);
    // Equal x bounds give zero width, so the rect is empty although its height is 5.
    EXPECT_TRUE((Rect{3, 3, 3, 8}).is_empty());
}

TEST(Scene, RecordsCommandsInOrderForInspection) {
    Scene scene;
    scene.fill(Rect{0, 0, 10, 10}, Rgba::from_hex(0xFF0000), Affine::identity());
    scene.push_layer(RoundedRect{{0, 0, 5, 5}, 2}, 0.5f, Affine::translate(1, 1));
    scene.stroke(Line{{0, 0}, {5, 5}}, Stroke::solid(2).with_dashes({4, 3}), Rgba::black(), Affine::identity());
    scene.draw_text(TextRun{.text = "hi", .font_size = 12}, Rgba::black(), Affine::translate(3, 4));
    scene.pop_layer();
    scene.pop_layer(); // unmatched: dropped

    // Fill, push, stroke, text and the matched pop make five; the unmatched pop adds nothing.
    ASSERT_EQ(scene.commands().size(), 5u);
    const auto& fill = std::get<scene_cmd::Fill>(scene.commands()[0]);
    EXPECT_EQ(std::get<Rect>(fill.shape), (Rect{0, 0, 10, 10}));
    const auto& layer = std::get<scene_cmd::PushLayer>(scene.commands()[1]);
    EXPECT_FLOAT_EQ(layer.opacity, 0.5f);
    const auto& stroke = std::get<scene_cmd::StrokeShape>(scene.commands()[2]);
    // Stroke::solid gives round joins and caps and a miter limit of 4, and with_dashes keeps them.
    EXPECT_EQ(stroke.stroke.join, LineJoin::Round);
    EXPECT_EQ(stroke.stroke.cap, LineCap::Round);
    EXPECT_DOUBLE_EQ(stroke.stroke.miter_limit, 4.0);
    EXPECT_EQ(stroke.stroke.dashes, (std::vector<double>{4, 3}));
    EXPECT_EQ(scene.texts(), std::vector<std::string>{"hi"});
    // The matched pop closes the one pushed layer.
    EXPECT_EQ(scene.open_layers(), 0u);
}

TEST(Path, RoundedRectClampsRadiusAndCloses) {
    // A radius of 100 is far above half the 4-unit height, so only clamping keeps every point
    // inside the 10 by 4 rect.
    const Path p = Path::rounded_rect(Rect{0, 0, 10, 4}, 100);
    ASSERT_FALSE(p.elements.empty());
    EXPECT_EQ(p.elements.front().kind, PathElement::Kind::MoveTo);
    EXPECT_EQ(p.elements.back().kind, PathElement::Kind::Close);
    for (const auto& e : p.elements)
        for (const auto& pt : e.p) {
            EXPECT_GE(pt.x, 0.0);
            EXPECT_LE(pt.x, 10.0);
            EXPECT_GE(pt.y, 0.0);
            EXPECT_LE(pt.y, 4.0);
        }
}
