/*
 * Checks how draw_cell_text wraps one line of cell text in a clip layer. The first test traces
 * where the text lands for left and right alignment at two zooms. The second shows that a cell too
 * narrow gets no commands at all. Each case builds a fresh GridState, because the zoom is state
 * held on it.
 */
#include <variant>

#include <gtest/gtest.h>

#include "src/grid/grid_state.hpp"

namespace plenko::grid {
namespace {

using orvu_ui::Affine;
using orvu_ui::Rect;
using orvu_ui::Scene;
namespace cmd = orvu_ui::scene_cmd;

TEST(CellText, PlacesAndClipsTheText) {
    const auto renderer = orvu_ui::text_render::TextRenderer::with_fixed_metrics();
    const CellTextStyle style{orvu_ui::Rgba::from_hex(0x112233), 10.0f};
    // The cell is 100 wide and 26 tall; the expected clip insets it by 1 px on each side but keeps
    // its full height.
    const Rect cell{100, 50, 200, 76};
    struct Case {
        double zoom;
        bool right;
        double x; // where the text starts
    } cases[] = {
        {1.0, false, 106.0},
        {2.0, false, 112.0},
        {1.0, true, 200.0 - 6.0 - 18.0}, // "123" at 10 px is 18 px wide with fixed metrics
        {2.0, true, 200.0 - 6.0 - 18.0}, // the right gap does not follow the zoom
    };
    // Left alignment starts 6 px times the zoom inside the cell: 106 at zoom 1 and 112 at zoom 2.
    // Right alignment ends 6 px short of the edge at any zoom: 200 − 6 − 18 = 176.
    for (const Case &c : cases) {
        GridState g;
        g.set_zoom(c.zoom);
        Scene scene;
        g.draw_cell_text(scene, Affine::translate(5, 7), renderer, "123", 17.5, style, cell, c.right);
        // Exactly three commands: push the clipped layer, draw the text, pop the layer.
        ASSERT_EQ(scene.commands().size(), 3u);
        const auto &layer = std::get<cmd::PushLayer>(scene.commands()[0]);
        EXPECT_EQ(std::get<Rect>(layer.clip), (Rect{101, 50, 199, 76}));
        EXPECT_EQ(layer.transform, Affine::translate(5, 7));
        const auto &text = std::get<cmd::Text>(scene.commands()[1]);
        EXPECT_EQ(text.run.text, "123");
        // The style's 10 px size is used as given; the zoom changes the left padding but not the
        // font size.
        EXPECT_FLOAT_EQ(text.run.font_size, 10.0f);
        EXPECT_EQ(text.color, style.color);
        const orvu_ui::Point origin = text.transform.map_point(0, 0);
        EXPECT_DOUBLE_EQ(origin.x, 5 + c.x);
        // The 17.5 px line is centred in the 26 px cell: 50 + 4.25, plus the 7 from the outer
        // transform.
        EXPECT_DOUBLE_EQ(origin.y, 7 + 50 + (26 - 17.5) / 2);
        EXPECT_TRUE(std::holds_alternative<cmd::PopLayer>(scene.commands()[2]));
    }
}

TEST(CellText, NothingInACollapsedCell) {
    const auto renderer = orvu_ui::text_render::TextRenderer::with_fixed_metrics();
    GridState g;
    // Widths of 4 and 3, and an inverted cell whose right edge lies left of its left edge, leave
    // the scene empty; a width of 4.5 is enough to draw.
    for (const Rect cell : {Rect{0, 0, 4, 20}, Rect{0, 0, 3, 20}, Rect{10, 0, 0, 20}}) {
        Scene scene;
        g.draw_cell_text(scene, Affine::identity(), renderer, "x", 17.5, {}, cell, false);
        EXPECT_TRUE(scene.is_empty());
    }
    Scene scene;
    g.draw_cell_text(scene, Affine::identity(), renderer, "x", 17.5, {}, Rect{0, 0, 4.5, 20}, false);
    EXPECT_FALSE(scene.is_empty());
}

} // namespace
} // namespace plenko::grid
