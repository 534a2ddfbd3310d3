// Pixel probes on real renders: Pango text and the Cairo replay into an offscreen image.
#include <gtest/gtest.h>

#include "paint_test_support.hpp"
#include "platform/orvu_ui/offscreen.hpp"

namespace plenko::app {
namespace {

using orvu_ui::Rect;
using orvu_ui::Rgba;
using testing::install_cells;
using testing::open_app;

struct Pixel {
    int r, g, b, a;
};

class Render {
  public:
    explicit Render(PlenkoApp &app) {
        const orvu_ui::Theme theme = orvu_ui::Theme::light();
        orvu_ui::text_render::TextRenderer renderer;
        orvu_ui::Scene scene;
        app.paint_with_presence(scene, orvu_ui::Affine::identity(), renderer, theme,
                                orvu_ui::presence::PresenceCtx::empty(),
                                orvu_ui::permissions::PermissionContext::permissive());
        pixels_ = orvu_ui::offscreen::OffscreenRenderer(kWidth, kHeight).render_resilient(scene);
    }
    Pixel at(double x, double y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    static constexpr std::uint32_t kWidth = 1280, kHeight = 800;

  private:
    std::vector<std::uint8_t> pixels_;
};

::testing::AssertionResult is_colour(Pixel p, Rgba c) {
    const int want[] = {static_cast<int>(c.r * 255 + 0.5f), static_cast<int>(c.g * 255 + 0.5f),
                        static_cast<int>(c.b * 255 + 0.5f)};
    const int got[] = {p.r, p.g, p.b};
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 3)
            return ::testing::AssertionFailure() << "pixel " << p.r << "," << p.g << "," << p.b << " wanted "
                                                 << want[0] << "," << want[1] << "," << want[2];
    return ::testing::AssertionSuccess();
}

TEST(PaintPixels, OutlinesReferencesTabsAndBars) {
    PlenkoApp app;
    open_app(app, {"One", "Two"});
    app.view.sheet_colors = {std::nullopt, 3u};
    install_cells(app, {{"A1", 1.0}, {"A2", 2.0}, {"A3", 3.0}}, {{"D2", "=B4+C6"}});
    app.view.charts = {{"c", "Trend", doc::ChartKind::Column, 0, 0, 0, 2}};
    app.grid.set_cursor(3, 1);
    const Render shot(app);
    const orvu_ui::Theme theme = orvu_ui::Theme::light();
    ASSERT_EQ(shot.at(0, 0).a, 255);

    // The active cell's 2 px outline covers the pixel row of its top edge.
    const Rect cursor = app.grid.cell_rect(3, 1);
    EXPECT_TRUE(is_colour(shot.at(cursor.center().x, cursor.y0), theme.colors.accent));

    // The references keep their hue on their 1.5 px outlines: B4 blue, C6 red.
    const Pixel b4 = shot.at(app.grid.cell_rect(1, 3).center().x, app.grid.cell_rect(1, 3).y0);
    EXPECT_GT(b4.b, b4.r + 60);
    const Pixel c6 = shot.at(app.grid.cell_rect(2, 5).center().x, app.grid.cell_rect(2, 5).y0);
    EXPECT_GT(c6.r, c6.b + 60);
    EXPECT_GT(c6.r, c6.g + 60);

    // The coloured tab's bar.
    const Rect tab = app.chrome.tab_hits[1].rect;
    EXPECT_TRUE(is_colour(shot.at(tab.center().x, tab.y1 - 2), Rgba::from_hex(0x549BF5)));

    // The tallest bar of the chart (3 of 1..3): the plot's right third, full height.
    const Rect grid = app.chrome.grid_rect;
    const double right = grid.x1 - 16 - 12 - 12; // card right edge less its padding
    const double plot_bottom = grid.y0 + 28 + 12 + 16 + 26 + 44 + 74;
    EXPECT_TRUE(is_colour(shot.at(right - 20, plot_bottom - 60), theme.colors.accent));
    EXPECT_TRUE(is_colour(shot.at(right - 20, plot_bottom - 1), theme.colors.accent));
}

} // namespace
} // namespace plenko::app
