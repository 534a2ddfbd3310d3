/*
 * Checks the text renderer's measuring, eliding, caret stops and drawing against both the
 * Pango-backed default and the fixed-metrics renderer, then the byte-bounded cache's eviction. On
 * the Pango path measurements are compared with each other rather than with exact pixels. The
 * fixed path gives exact numbers: 0.6 of the font size per scalar and 1.25 of it per line. Drawing
 * tests read the Text commands a Scene records, and one renders them offscreen to compare the ink
 * with the measured box. The text scale is renderer state that multiplies the measures and drawn
 * sizes that follow it.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/byte_bounded_cache.hpp"
#include "platform/orvu_ui/offscreen.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/utf8.hpp"

using namespace orvu_ui;
using text_render::InputStyle;
using text_render::TextRenderer;
using text_render::TextStyle;

TEST(TextRenderer, PangoMeasuresGrowWithTextSizeWeightAndScale) {
    TextRenderer r;
    const float a = r.measure("Budget", 12);
    EXPECT_GT(a, 20.0f);
    EXPECT_LT(a, 60.0f);
    EXPECT_GT(r.measure("Budget 2024", 12), a);
    // Width scales linearly with size: doubling 12 to 24 should double the width to within half a
    // pixel.
    EXPECT_NEAR(r.measure("Budget", 24), 2 * a, 0.5);
    EXPECT_GT(r.measure_weighted("Budget", 12, 3), a);
    EXPECT_EQ(r.measure("", 12), 0.0f);
    EXPECT_EQ(r.measure("Budget", 12), a); // cached and stable

    const InputStyle style = r.renderer_input_style(TextStyle{.font_size = 12, .line_height = 1.25f});
    EXPECT_FLOAT_EQ(style.font_size, 12.0f);
    EXPECT_FLOAT_EQ(r.measure_style("Ag", style).height, 15.0f);
    EXPECT_FLOAT_EQ(r.measure_style("a\nb", style).height, 30.0f);

    r.set_text_scale(1.5f);
    EXPECT_FLOAT_EQ(r.text_scale(), 1.5f);
    EXPECT_NEAR(r.measure("Budget", 12), 1.5f * a, 0.5);
    // The scale multiplies heights as well: 15 × 1.5 = 22.5.
    EXPECT_FLOAT_EQ(r.measure_style("Ag", style).height, 22.5f);
    r.set_text_scale(-1.0f); // ignored
    EXPECT_FLOAT_EQ(r.text_scale(), 1.5f);
    // Ill-formed UTF-8 is measured as replacement characters, not refused.
    EXPECT_GT(r.measure("\xFF\xFE", 12), 0.0f);
}

TEST(TextRenderer, FixedMetricsForTests) {
    TextRenderer r = TextRenderer::with_fixed_metrics();
    // Fixed metrics give 0.6 of the font size per scalar: 3 × 6 = 18 at size 10.
    EXPECT_FLOAT_EQ(r.measure("abc", 10), 18.0f);
    EXPECT_FLOAT_EQ(r.measure("é€", 10), 12.0f); // scalars, not bytes
    // Width is the longest line, four scalars × 6 = 24; height is two lines of 10 × 1.25 = 12.5
    // each.
    EXPECT_FLOAT_EQ(r.measure_style("ab\nabcd", InputStyle{.font_size = 10}).width, 24.0f);
    EXPECT_FLOAT_EQ(r.measure_style("ab\nabcd", InputStyle{.font_size = 10}).height, 25.0f);
    r.set_text_scale(2.0f);
    // Scale 2 doubles the fixed width too: 18 becomes 36.
    EXPECT_FLOAT_EQ(r.measure("abc", 10), 36.0f);
}

TEST(TextRenderer, ElidesToTheLongestFittingPrefix) {
    for (bool fixed : {true, false}) {
        TextRenderer r = fixed ? TextRenderer::with_fixed_metrics() : TextRenderer();
        const std::string text = "Quarterly budget review";
        // A limit far wider than the text returns it unchanged, with no ellipsis.
        EXPECT_EQ(r.elide_to_width_weighted(text, 12, 1000, 0), text);
        const float max_w = r.measure("Quarterly", 12);
        // The limit is the weight-0 width of the first word while eliding at weight 2, so the
        // result must be cut and end in the three-byte ellipsis.
        const std::string e = r.elide_to_width_weighted(text, 12, max_w, 2);
        ASSERT_FALSE(e.empty());
        EXPECT_TRUE(e.ends_with("\xE2\x80\xA6"));
        EXPECT_LE(r.measure_weighted(e, 12, 2), max_w);
        // One more character would not fit.
        const std::string prefix = e.substr(0, e.size() - 3);
        // Every character of the sample is one byte, so prefix.size() + 1 bytes is exactly one
        // more character before the ellipsis.
        const std::string longer = text.substr(0, prefix.size() + 1) + "\xE2\x80\xA6";
        EXPECT_GT(r.measure_weighted(longer, 12, 2), max_w);
        // Half a pixel cannot hold even the ellipsis, so nothing at all is returned.
        EXPECT_EQ(r.elide_to_width_weighted(text, 12, 0.5f, 0), "");
        // Multi-byte text is cut on scalar boundaries.
        const std::string accents = "ééééééééééé";
        // Each é is two bytes, so a cut between scalars leaves an even count of é bytes and, with
        // the ellipsis, an odd total; a cut inside one would give an even size.
        const std::string ea = r.elide_to_width_weighted(accents, 12, r.measure("éééé", 12), 0);
        EXPECT_EQ(ea.size() % 2, 1u); // pairs of é bytes plus the three-byte ellipsis
    }
}

TEST(TextRenderer, DrawingRecordsScaledTextAtTheTransform) {
    TextRenderer r;
    r.set_text_scale(2.0f);
    Scene s;
    // At scale 2 the size 14 is recorded as 28, the transform is kept as given, and the last
    // argument becomes the run's style.
    r.draw_text_styled(s, "fx", 14, Rgba::black(), Affine::translate(5, 6), 0, 1);
    r.draw_text(s, "", 14, Rgba::black(), Affine::identity()); // nothing to draw
    ASSERT_EQ(s.commands().size(), 1u);
    const auto& t = std::get<scene_cmd::Text>(s.commands()[0]);
    EXPECT_EQ(t.run.text, "fx");
    EXPECT_FLOAT_EQ(t.run.font_size, 28.0f);
    EXPECT_EQ(t.run.style, 1);
    EXPECT_EQ(t.transform, Affine::translate(5, 6));
}

TEST(TextRenderer, DrawnInkStaysInsideTheMeasuredBox) {
    TextRenderer r;
    Scene s;
    const std::string text = "Hello, Ag";
    r.draw_text(s, text, 20, Rgba::black(), Affine::translate(10, 10));
    const auto size = r.measure_style(text, InputStyle{.font_size = 20});
    const std::uint32_t w = 200, h = 60;
    const auto px = offscreen::OffscreenRenderer(w, h).render_resilient(s);
    double min_x = w, max_x = 0, min_y = h, max_y = 0;
    // Pixels are four bytes each and byte 3 of each is tested; only values above 64 count as ink,
    // so faint edge pixels do not widen the box.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if (px[(y * w + x) * 4 + 3] > 64) {
                min_x = std::min<double>(min_x, x);
                max_x = std::max<double>(max_x, x);
                min_y = std::min<double>(min_y, y);
                max_y = std::max<double>(max_y, y);
            }
    EXPECT_GE(min_x, 10.0);
    // Only the right edge gets one pixel of slack; left, top and bottom must fall inside the box
    // exactly.
    EXPECT_LE(max_x, 10.0 + size.width + 1.0);
    EXPECT_GE(min_y, 10.0);
    EXPECT_LE(max_y, 10.0 + size.height);
}

TEST(TextRenderer, CaretStopsMatchMeasuredPrefixes) {
    for (bool fixed : {true, false}) {
        TextRenderer r = fixed ? TextRenderer::with_fixed_metrics() : TextRenderer();
        // The literal is split after \xFF because a hex escape would otherwise take the following
        // 'a' as one more hex digit.
        for (const std::string text : {"Quarterly budget", "é€ x", "ab\nabcd",
                                       "\xFF"
                                       "a"}) {
            const auto stops = r.caret_stops(text, 12);
            const std::string clean = utf8::sanitize(text);
            // There is one stop per scalar of the sanitized text plus one at the end, so
            // ill-formed bytes count as whatever scalars sanitize makes of them.
            ASSERT_EQ(stops->size(), utf8::scalar_count(clean) + 1) << text;
            EXPECT_EQ(stops->front(), 0.0f);
            for (std::size_t i = 1; i < stops->size(); ++i) {
                const auto prefix = std::string_view(clean).substr(0, utf8::byte_offset_of_scalar(clean, i));
                // One layout against one per prefix: kerning across the cut may differ a little.
                EXPECT_NEAR((*stops)[i], r.measure(prefix, 12), fixed ? 1e-4 : 1.5) << text << " @" << i;
            }
        }
        // Empty text still has its single stop at 0.
        EXPECT_EQ(r.caret_stops("", 12)->size(), 1u);
    }
}

TEST(TextRenderer, LongTextsAreDrawnOnlyWhereTheyShow) {
    for (bool fixed : {true, false}) {
        TextRenderer r = fixed ? TextRenderer::with_fixed_metrics() : TextRenderer();
        std::string text;
        // 3000 copies of a six-byte word give 18000 bytes, far longer than the 300 to 500 span
        // asked to show.
        for (int i = 0; i < 3000; ++i)
            text += "word" + std::to_string(i % 10) + " ";
        Scene scene;
        r.draw_text_visible(scene, text, 12, Rgba{}, Affine::translate(10, 5), 300.0, 500.0);
        ASSERT_EQ(scene.commands().size(), 1u);
        const auto& drawn = std::get<scene_cmd::Text>(scene.commands()[0]);
        // Only a short slice around the span is recorded, not the whole 18000-byte text.
        EXPECT_LT(drawn.run.text.size(), 80u);
        // The slice is placed where its first scalar stands in the whole text and covers the span.
        const std::size_t at = text.find(drawn.run.text);
        ASSERT_NE(at, std::string::npos);
        // The slice's x offset is its transform's origin minus the 10 of the outer translation.
        const double x = drawn.transform.map_point(0, 0).x - 10.0;
        EXPECT_NEAR(x, r.measure(std::string_view(text).substr(0, at), 12), fixed ? 1e-3 : 2.0);
        EXPECT_LE(x, 300.0);
        EXPECT_GE(x + r.measure(drawn.run.text, 12), 500.0);

        Scene short_text; // short texts are drawn whole
        r.draw_text_visible(short_text, "Budget review", 12, Rgba{}, Affine::identity(), 20.0, 30.0);
        EXPECT_EQ(short_text.texts(), std::vector<std::string>{"Budget review"});
    }
}

TEST(ByteBoundedCache, DropsTheLeastRecentlyUsedToStayWithinItsBytes) {
    // With a 1000-byte budget, the 700-byte key and the later 300-byte key cannot both stay; every
    // put here passes 4 as its third argument.
    ByteBoundedCache<int> cache(1000);
    const std::string x(700, 'x');
    cache.put("a", 1, 4);
    cache.put("b", 2, 4);
    ASSERT_NE(cache.find("a"), nullptr); // "a" is now the most recent
    cache.put(x, 3, 4);                  // no room for all three: "b", the least recent, goes
    EXPECT_LE(cache.bytes_used(), 1000u);
    EXPECT_EQ(cache.find("b"), nullptr);
    EXPECT_EQ(*cache.find(x), 3);
    EXPECT_NE(cache.find("a"), nullptr);
    cache.put(std::string(300, 'y'), 4, 4); // the long key is now the least recent
    EXPECT_EQ(cache.find(x), nullptr);
    EXPECT_NE(cache.find("a"), nullptr);
    cache.put(std::string(2000, 'z'), 5, 4); // larger than the whole budget: not kept, nothing lost
    EXPECT_EQ(cache.find(std::string(2000, 'z')), nullptr);
    EXPECT_NE(cache.find("a"), nullptr);
    cache.put("a", 9, 4); // replaced, not doubled
    EXPECT_EQ(*cache.find("a"), 9);
    // Two entries remain: "a" and the 300-byte y key.
    EXPECT_EQ(cache.size(), 2u);
}
