#pragma once
// A transient status pill: shown at full opacity when poked, held for its display time, then
// faded out. Hovering keeps it fully shown; leaving restarts the display time.

#include <optional>
#include <string>
#include <string_view>

#include "platform/orvu_ui/clock.hpp"
#include "platform/orvu_ui/scene.hpp"
#include "platform/orvu_ui/text_render.hpp"
#include "platform/orvu_ui/tokens.hpp"

namespace orvu_ui::status_bubble {

inline constexpr std::chrono::milliseconds kFadeTime{250};

class StatusBubble {
  public:
    explicit StatusBubble(clock::Duration display_time) : display_(display_time) {}

    // Shows the pill now, at full opacity, for the display time.
    void poke(clock::Instant now);
    void set_hover(bool hovered, clock::Instant now);
    bool is_hovered() const { return hovered_; }
    // Opacity in [0, 1]: 1 from a poke (or while hovered) through the display time, then a
    // linear fade to 0.
    float alpha(clock::Instant now) const;
    bool is_visible(clock::Instant now) const { return alpha(now) > 0.0f; }
    // Frames are needed while the pill may still change on its own (shown and not hovered).
    bool needs_frame(clock::Instant now) const;
    clock::Duration display_time() const { return display_; }

  private:
    clock::Duration display_;
    std::optional<clock::Instant> shown_at_;
    bool hovered_ = false;
};

// Padding around the pill's text.
inline constexpr float kPadX = 12.0f;
inline constexpr float kPadY = 5.0f;

// The pill's size for `text` at `font_size`: the text plus padding plus `extra_width`.
text_render::TextSize pill_size(std::string_view text, float font_size, float extra_width,
                                const text_render::TextRenderer &renderer);
// `text` broken into lines (joined by "\n") that each fit `max_width` at `font_size`: at spaces, and
// inside a word only when the word alone is wider. At most `max_lines` lines; the last of them ends
// in "…" when text is left over. A text that fits stays as it is.
std::string wrap_to_width(std::string_view text, float font_size, float max_width,
                          const text_render::TextRenderer &renderer, std::size_t max_lines = 8);

// Draws the pill filling `rect` with `text` centred in it; a text of several lines is a rounded
// box rather than a capsule.
void draw_pill(Scene &scene, const Affine &transform, const text_render::TextRenderer &renderer,
               const Theme &theme, float font_size, const Rect &rect, std::string_view text);

} // namespace orvu_ui::status_bubble

namespace orvu_ui {
using status_bubble::StatusBubble;
}
