/*
 * Tests StatusBubble's timing and the pill helpers. Every call takes the current time, so the
 * tests step forward from a fixed t0 instead of waiting. The bubble stays fully opaque for the
 * hold given at construction, then fades over kFadeTime; hovering holds it, and leaving restarts
 * the hold. pill_size, wrap_to_width and draw_pill are checked with a renderer of fixed metrics,
 * so sizes come out as exact products.
 */
#include <gtest/gtest.h>

#include "platform/orvu_ui/status_bubble.hpp"

using namespace orvu_ui;
using namespace std::chrono_literals;

TEST(StatusBubble, FullyVisibleRightAfterAPokeThenFades) {
    const auto t0 = clock::now();
    StatusBubble b(1900ms);
    // Before any poke or hover the bubble is hidden and asks for no frames.
    EXPECT_FALSE(b.is_visible(t0));
    EXPECT_FALSE(b.needs_frame(t0));
    b.poke(t0);
    EXPECT_FLOAT_EQ(b.alpha(t0), 1.0f);
    EXPECT_TRUE(b.needs_frame(t0));
    // One millisecond before the 1900 ms hold ends, it is still fully opaque.
    EXPECT_FLOAT_EQ(b.alpha(t0 + 1899ms), 1.0f);
    // Halfway through the fade, alpha lies strictly between 0 and 1.
    const float mid = b.alpha(t0 + 1900ms + status_bubble::kFadeTime / 2);
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 1.0f);
    EXPECT_FLOAT_EQ(b.alpha(t0 + 1900ms + status_bubble::kFadeTime), 0.0f);
    EXPECT_FALSE(b.is_visible(t0 + 5s));
    EXPECT_FALSE(b.needs_frame(t0 + 5s));
}

TEST(StatusBubble, HoverHoldsItAndLeavingRestartsTheTime) {
    const auto t0 = clock::now();
    StatusBubble b(1900ms);
    b.poke(t0);
    b.set_hover(true, t0 + 1s);
    EXPECT_FLOAT_EQ(b.alpha(t0 + 10s), 1.0f);
    EXPECT_FALSE(b.needs_frame(t0 + 10s)); // nothing changes while hovered
    b.set_hover(false, t0 + 10s);
    // Leaving at 10 s restarts the hold, so one second later the bubble is still fully opaque, and
    // by 13 s the fade has finished.
    EXPECT_FLOAT_EQ(b.alpha(t0 + 11s), 1.0f);
    EXPECT_FLOAT_EQ(b.alpha(t0 + 13s), 0.0f);
    // Hover alone reveals it.
    StatusBubble c(1900ms);
    c.set_hover(true, t0);
    EXPECT_TRUE(c.is_visible(t0));
}

TEST(StatusBubble, PillSizeAndDrawing) {
    // With fixed metrics each scalar is 0.6 times the font size wide and a line is 1.25 times the
    // size tall: 15 at size 12, 12.5 at size 10.
    const auto r = text_render::TextRenderer::with_fixed_metrics();
    const auto size = status_bubble::pill_size("Sum: 10", 12, 0.0f, r);
    // Seven scalars times 12 times 0.6 gives 50.4, plus the padding on both sides.
    EXPECT_FLOAT_EQ(size.width, 7 * 12 * 0.6f + 2 * status_bubble::kPadX);
    EXPECT_FLOAT_EQ(size.height, 15.0f + 2 * status_bubble::kPadY);
    // The third argument is added to the width as it stands.
    EXPECT_FLOAT_EQ(status_bubble::pill_size("Sum: 10", 12, 8.0f, r).width, size.width + 8.0f);
    Scene s;
    status_bubble::draw_pill(s, Affine::identity(), r, Theme{}, 12, Rect{0, 0, size.width, size.height},
                             "Sum: 10");
    // texts() shows that draw_pill drew the label exactly once.
    EXPECT_EQ(s.texts(), std::vector<std::string>{"Sum: 10"});
}

// At font size 10 every scalar is 6 pixels wide: a line of 31 pixels holds five.
TEST(StatusBubble, LongTextsWrapOntoLinesThatFit) {
    const auto r = text_render::TextRenderer::with_fixed_metrics();
    struct Case {
        const char *text;
        float width;
        std::size_t max_lines;
        const char *lines;
    };
    // Five scalars take 30 pixels and fit in 31; six would take 36.
    const Case cases[] = {
        {"fits", 31, 8, "fits"},
        {"aa bb cc dd", 31, 8, "aa bb\ncc dd"},
        {"abcdefghijkl", 31, 8, "abcde\nfghij\nkl"},        // a word wider than a line is cut
        {"aa abcdefghijkl", 31, 8, "aa\nabcde\nfghij\nkl"}, // after the words before it
        {"aa bb cc dd ee", 31, 2, "aa bb\ncc d\u2026"},     // what is left over ends in an ellipsis
        {"aa     bb", 31, 8, "aa\nbb"},                     // runs of spaces break like one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // With max_lines 2, the last line keeps four scalars plus the ellipsis, five in all, so it
        // still fits.
        EXPECT_EQ(status_bubble::wrap_to_width(c.text, 10, c.width, r, c.max_lines), c.lines);
    }
    // The pill grows a line for each.
    const auto two = status_bubble::pill_size("aa bb\ncc dd", 10, 0.0f, r);
    // Two lines of 12.5 each; the width comes from the longer line, five scalars of 6 pixels.
    EXPECT_FLOAT_EQ(two.height, 2 * 12.5f + 2 * status_bubble::kPadY);
    EXPECT_FLOAT_EQ(two.width, 5 * 6.0f + 2 * status_bubble::kPadX);
}
