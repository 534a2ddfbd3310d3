/*
 * Turns pokes and hover changes into the status pill's opacity over time, and sizes, wraps and
 * paints the pill's text. A poke, or the pointer leaving, stamps `shown_at_`. `alpha` reads that
 * stamp against the display time and `kFadeTime`, and `needs_frame` asks for redraws only while an
 * unhovered fade can still move. `wrap_to_width` breaks text at spaces into at most `max_lines`
 * lines from the renderer's widths, and cuts a word wider than a line with a binary search.
 * `pill_size` pads the measured text by `kPadX` and `kPadY`, and `draw_pill` centres the text in
 * whatever rect the caller gives it.
 */
#include "platform/orvu_ui/status_bubble.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::status_bubble {

// The stamp is renewed even while hovered; it only matters once hover ends, and leaving stamps it
// again.
void StatusBubble::poke(clock::Instant now) {
    shown_at_ = now;
}

void StatusBubble::set_hover(bool hovered, clock::Instant now) {
    if (hovered_ && !hovered) shown_at_ = now; // leaving restarts the display time
    // Entering only stamps a pill that has never been shown; an existing stamp is left for leaving
    // to renew.
    if (hovered && !shown_at_) shown_at_ = now;
    hovered_ = hovered;
}

// Example: display 2 s, poked at 0; at 2.1 s `into_fade` is 100 ms, f = 0.4 and alpha 0.6; from
// 2.25 s on it is 0.
float StatusBubble::alpha(clock::Instant now) const {
    if (hovered_) return 1.0f;
    if (!shown_at_) return 0.0f;
    const auto elapsed = now - *shown_at_;
    if (elapsed < display_) return 1.0f;
    const auto into_fade = elapsed - display_;
    if (into_fade >= kFadeTime) return 0.0f;
    // Both durations become double seconds, so the ratio is not truncated as an integer tick
    // division would be.
    const double f = std::chrono::duration<double>(into_fade) / std::chrono::duration<double>(kFadeTime);
    return static_cast<float>(std::clamp(1.0 - f, 0.0, 1.0));
}

bool StatusBubble::needs_frame(clock::Instant now) const {
    // A hovered pill stays at 1 on its own, so it needs no frames even though it is visible.
    return !hovered_ && alpha(now) > 0.0f;
}

text_render::TextSize pill_size(std::string_view text, float font_size, float extra_width,
                                const text_render::TextRenderer &renderer) {
    text_render::InputStyle style;
    style.font_size = font_size;
    const auto measured = renderer.measure_style(text, style);
    // A NaN, infinite or negative extra width counts as 0.
    const float extra = std::isfinite(extra_width) ? std::max(extra_width, 0.0f) : 0.0f;
    // Example: text measuring 80 by 16 with no extra gives 80 + 24 = 104 wide and 16 + 10 = 26
    // high.
    return {measured.width + 2.0f * kPadX + extra, measured.height + 2.0f * kPadY};
}

namespace {

// The longest prefix of `word` (at least one scalar) that fits `max_width`.
std::size_t fitting_bytes(std::string_view word, float font_size, float max_width,
                          const text_render::TextRenderer &renderer) {
    // `lo` starts at 1, so a first scalar that is itself too wide is still returned and the wrap
    // loop always advances.
    std::size_t lo = 1;
    std::size_t hi = utf8::scalar_count(word);
    while (lo < hi) {
        // Rounding `mid` up makes `lo = mid` shrink the range; with lo 1 and hi 2, mid is 2. The
        // search relies on prefix widths growing with length.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (renderer.measure(word.substr(0, utf8::byte_offset_of_scalar(word, mid)), font_size) <= max_width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Converts the scalar count back to bytes, so the cut falls on a scalar boundary.
    return utf8::byte_offset_of_scalar(word, lo);
}

} // namespace

std::string wrap_to_width(std::string_view text, float font_size, float max_width,
                          const text_render::TextRenderer &renderer, std::size_t max_lines) {
    // `!(max_width > 0.0f)` also returns NaN widths unchanged.
    if (renderer.measure(text, font_size) <= max_width || max_lines == 0 || !(max_width > 0.0f))
        return std::string(text);
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    bool left_over = false;
    while (at < text.size()) {
        // Checked before the next word, so any text still waiting when the limit is reached marks
        // `left_over`.
        if (lines.size() == max_lines) {
            left_over = true;
            break;
        }
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space;
        std::string_view word = text.substr(at, end - at);
        // Runs of spaces give empty words, which add a trailing space to the candidate; those
        // spaces are stripped if the line breaks there.
        std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (renderer.measure(joined, font_size) <= max_width) {
            line = std::move(joined);
            // Skips the single space after the word; a last word leaves `at` at the text's end.
            at = end + (space == std::string_view::npos ? 0 : 1);
        } else if (!line.empty()) {
            // A run of spaces where the line breaks goes with the break.
            while (line.back() == ' ')
                line.pop_back();
            // `at` does not move, so the same word is tried again on an empty line.
            lines.push_back(std::exchange(line, {}));
        } else {
            // A word wider than a whole line is cut where the line ends.
            const std::size_t cut = fitting_bytes(word, font_size, max_width, renderer);
            // The cut head is a line of its own; the rest of the word is read as a new word on the
            // next pass.
            lines.emplace_back(word.substr(0, cut));
            at += cut;
        }
    }
    if (!line.empty()) {
        // A last partial line that finds the limit already full is dropped and marked as left
        // over.
        if (lines.size() == max_lines)
            left_over = true;
        else
            lines.push_back(std::move(line));
    }
    if (left_over && !lines.empty())
        lines.back() = renderer.elide_to_width(lines.back() + " …", font_size, max_width);
    std::string out;
    for (const std::string &l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

void draw_pill(Scene &scene, const Affine &transform, const text_render::TextRenderer &renderer,
               const Theme &theme, float font_size, const Rect &rect, std::string_view text) {
    // Normalising lets a rect given with swapped corners draw the same.
    const Rect r = rect.normalized();
    Rgba ground = theme.colors.text;
    // The pill inverts the theme: its ground is the text colour at 0.92 opacity, and its ink is
    // the background colour made opaque.
    ground.a = 0.92f;
    text_render::InputStyle style;
    style.font_size = font_size;
    // One line's pill height, from the sample "Ag" plus vertical padding. Capping the radius at
    // half of it makes a one-line pill a capsule, while a taller pill keeps that same corner
    // radius.
    const double one_line = renderer.measure_style("Ag", style).height + 2.0 * kPadY;
    scene.fill(RoundedRect{r, std::min(r.height(), one_line) / 2.0}, ground, transform);
    const auto size = renderer.measure_style(text, style);
    // Text wider than the rect gets a negative offset and overflows both sides equally.
    const double x = r.x0 + (r.width() - size.width) / 2.0;
    const double y = r.y0 + (r.height() - size.height) / 2.0;
    Rgba ink = theme.colors.background;
    ink.a = 1.0f;
    renderer.draw_text(scene, text, font_size, ink, transform.pre_translate(x, y));
}

} // namespace orvu_ui::status_bubble
