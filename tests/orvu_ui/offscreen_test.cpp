/*
 * Tests the software renderer, which turns a Scene into a packed row-major RGBA buffer with 4
 * bytes per pixel, and its PNG encoder. fixed_scene draws a background, a rounded card, a dashed
 * line, a half-opaque clipped layer and text. The tests read pixels back through at() and check
 * that two runs give equal bytes. They also check that unusable commands are skipped and that zero
 * or huge sizes give an empty buffer. An external Python script gets both the PNG and the raw
 * bytes and must exit with zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/orvu_ui/offscreen.hpp"

using namespace orvu_ui;
using orvu_ui::offscreen::OffscreenRenderer;

namespace {

// The layer clips to x 30 to 60 and y 10 to 44 and draws its full-canvas green fill at half
// opacity. The text run is placed at 6, 26.
Scene fixed_scene() {
    Scene s;
    s.fill(Rect{0, 0, 64, 48}, Rgba::from_hex(0xF4F5F7), Affine::identity());
    s.fill(RoundedRect{{4, 4, 40, 24}, 6}, Rgba::from_hex(0x3366CC), Affine::identity());
    s.stroke(Line{{2, 40}, {60, 30}}, Stroke::solid(2).with_dashes({4, 3}), Rgba::from_hex(0xCC3333),
             Affine::identity());
    s.push_layer(Rect{30, 10, 60, 44}, 0.5f, Affine::identity());
    s.fill(Rect{0, 0, 64, 48}, Rgba::from_hex(0x22AA55), Affine::identity());
    s.pop_layer();
    s.draw_text(TextRun{.text = "Ag é", .font_size = 14}, Rgba::black(), Affine::translate(6, 26));
    return s;
}

// Gives the byte offset of pixel x, y in a buffer w pixels wide: for w 64, x 20, y 8 it is (8 × 64
// + 20) × 4 = 2128.
std::size_t at(std::uint32_t w, std::uint32_t x, std::uint32_t y) { return (static_cast<std::size_t>(y) * w + x) * 4; }

} // namespace

TEST(Offscreen, RendersPixelsWhereTheSceneSaysAndIdenticallyAcrossRuns) {
    const OffscreenRenderer r(64, 48);
    const auto a = r.render_resilient(fixed_scene());
    const auto b = OffscreenRenderer(64, 48).render_resilient(fixed_scene());
    // 64 × 48 × 4 = 12288 bytes.
    ASSERT_EQ(a.size(), 64u * 48u * 4u);
    EXPECT_EQ(a, b);

    // Inside the rounded card, away from its corners: the card colour, opaque.
    const auto p = at(64, 20, 8);
    EXPECT_EQ(a[p + 0], 0x33);
    EXPECT_EQ(a[p + 1], 0x66);
    EXPECT_EQ(a[p + 2], 0xCC);
    EXPECT_EQ(a[p + 3], 255);
    // Inside the half-opaque clipped layer over the background: a blend of green and grey.
    const auto q = at(64, 55, 40);
    // Pixel 55, 40 lies inside the layer clip: green 0xAA at half opacity over background green
    // 0xF5 gives (170 + 245) / 2 = 207, allowing 2 either way for rounding.
    EXPECT_NEAR(a[q + 1], (0xAA + 0xF5) / 2, 2);
    // Outside the layer's clip the green fill did not land.
    const auto o = at(64, 62, 2);
    // Pixel 62, 2 lies outside the layer rect, so the green channel keeps the background's 0xF5.
    EXPECT_EQ(a[o + 1], 0xF5);
    // Text left dark pixels somewhere in its box.
    int dark = 0;
    // Counts pixels with a red channel below 0x40 in rows 26 to 43 and columns 6 to 39.
    for (std::uint32_t y = 26; y < 44; ++y)
        for (std::uint32_t x = 6; x < 40; ++x)
            dark += a[at(64, x, y)] < 0x40 ? 1 : 0;
    EXPECT_GT(dark, 5);
}

TEST(Offscreen, SkipsUnusableCommandsAndRefusesHugeSizes) {
    Scene s;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN coordinate, a zero scale and an all-zero dash pattern must each be skipped without
    // spoiling the render.
    s.fill(Rect{nan, 0, 4, 4}, Rgba::white(), Affine::identity());
    s.fill(Rect{0, 0, 4, 4}, Rgba::white(), Affine::scale(0, 0));
    s.stroke(Rect{0, 0, 4, 4}, Stroke::solid(1).with_dashes({0, 0}), Rgba::white(), Affine::identity());
    s.push_layer(Rect{0, 0, 2, 2}, 1.0f, Affine::identity()); // left open
    // This fill is drawn inside the unclosed 2 by 2 clip, so pixel 1, 1 becomes opaque while pixel
    // 5, 5 keeps alpha 0.
    s.fill(Rect{0, 0, 8, 8}, Rgba::black(), Affine::identity());
    const auto px = OffscreenRenderer(8, 8).render_resilient(s);
    ASSERT_EQ(px.size(), 8u * 8u * 4u);
    EXPECT_EQ(px[at(8, 1, 1) + 3], 255);
    EXPECT_EQ(px[at(8, 5, 5) + 3], 0);

    EXPECT_TRUE(OffscreenRenderer(0, 10).render_resilient(s).empty());
    // 100000 × 100000 × 4 bytes is refused and gives an empty buffer, the same as a zero width.
    EXPECT_TRUE(OffscreenRenderer(100000, 100000).render_resilient(s).empty());
    // A 2 by 2 image needs 16 bytes, so 15 bytes gives no PNG.
    EXPECT_FALSE(OffscreenRenderer::encode_png(2, 2, std::vector<std::uint8_t>(15)).has_value());
}

TEST(Offscreen, PngDecodesWithAnIndependentReader) {
    const std::uint32_t w = 64, h = 48;
    const auto px = OffscreenRenderer(w, h).render_resilient(fixed_scene());
    const auto png = OffscreenRenderer::encode_png(w, h, px);
    ASSERT_TRUE(png.has_value());
    // The folder name uses the process id, so concurrent runs do not share files.
    const auto dir = std::filesystem::temp_directory_path() / ("orvu_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "a.png", std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    std::ofstream(dir / "a.rgba", std::ios::binary).write(reinterpret_cast<const char*>(px.data()), px.size());
    const std::string cmd = std::string("/usr/bin/python3 ") + PLENKO_SOURCE_DIR + "/tests/orvu_ui/png_check.py " +
                            (dir / "a.png").string() + " " + (dir / "a.rgba").string() + " 64 48 >/dev/null";
    // system returns 0 only when the script exits with zero; its output is discarded.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::filesystem::remove_all(dir);
}
