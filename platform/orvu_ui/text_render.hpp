#pragma once
// Text measuring and drawing. Sizes are logical pixels; the renderer's text scale multiplies
// every size it is given, when measuring and when drawing alike. Text is placed by its top-left
// corner (the transform's origin); a line is `line_height` × the scaled size tall.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/orvu_ui/scene.hpp"

namespace orvu_ui::text_render {

// What a widget asks for. Weight: 0 regular, 1 medium, 2 semibold, 3 bold. Style: 0 upright,
// 1 italic.
struct TextStyle {
    float font_size = 14.0f;
    float line_height = 1.25f;
    std::uint8_t weight = 0;
    std::uint8_t style = 0;
};

// The renderer's own form of a style (sizes not yet scaled).
struct InputStyle {
    float font_size = 14.0f;
    float line_height = 1.25f;
    std::uint8_t weight = 0;
    std::uint8_t style = 0;
    friend bool operator==(const InputStyle&, const InputStyle&) = default;
};

struct TextSize {
    float width = 0.0f;
    float height = 0.0f;
};

class TextRenderer {
  public:
    // Measures with Pango over the pinned family.
    TextRenderer();
    // Deterministic metrics for tests: width = scalars × size × 0.6, height = lines × size ×
    // line height (times the text scale); drawing records the same text commands.
    static TextRenderer with_fixed_metrics();
    static TextRenderer create() { return TextRenderer(); }
    ~TextRenderer();
    TextRenderer(TextRenderer&&) noexcept;
    TextRenderer& operator=(TextRenderer&&) noexcept;

    void set_text_scale(float scale); // non-finite or non-positive values are ignored
    float text_scale() const { return scale_; }

    InputStyle renderer_input_style(const TextStyle& style) const;
    TextSize measure_style(std::string_view text, const InputStyle& style) const;
    float measure(std::string_view text, float font_size) const;
    float measure_weighted(std::string_view text, float font_size, std::uint8_t weight) const;
    // The text, or its longest prefix followed by "…" that fits in `max_width`; empty when not
    // even "…" fits.
    std::string elide_to_width_weighted(std::string_view text, float font_size, float max_width,
                                        std::uint8_t weight) const;
    std::string elide_to_width(std::string_view text, float font_size, float max_width) const {
        return elide_to_width_weighted(text, font_size, max_width, 0);
    }

    // The x of every scalar boundary of a text laid out in one go: stops[i] is where the caret
    // stands before scalar i (stops.front() is 0, stops.back() the text's width). One layout
    // serves the whole text, so long texts cost one measuring, not one per prefix.
    std::shared_ptr<const std::vector<float>> caret_stops(std::string_view text, float font_size,
                                                          std::uint8_t weight = 0) const;

    // Draws the part of a one-line text that can show between `from` and `to` (x measured from
    // the text's start): a long text clipped to a field or a cell costs what is seen, not its
    // whole length. Short texts are drawn whole.
    void draw_text_visible(Scene& scene, std::string_view text, float font_size, Rgba color, const Affine& transform,
                           double from, double to, std::uint8_t weight = 0) const;

    void draw_text(Scene& scene, std::string_view text, float font_size, Rgba color, const Affine& transform) const;
    void draw_text_weighted(Scene& scene, std::string_view text, float font_size, Rgba color, const Affine& transform,
                            std::uint8_t weight) const;
    void draw_text_styled(Scene& scene, std::string_view text, float font_size, Rgba color, const Affine& transform,
                          std::uint8_t weight, std::uint8_t style) const;
    void draw_text_input_style(Scene& scene, std::string_view text, const InputStyle& style, Rgba color,
                               const Affine& transform) const;

  private:
    struct Impl;
    explicit TextRenderer(bool fixed);
    float width_of(std::string_view text, float scaled_size, std::uint8_t weight, std::uint8_t style) const;
    std::vector<float> stops_of(std::string_view text, float scaled_size, std::uint8_t weight) const;
    std::vector<float> stops_by_pieces(std::string_view text, float scaled_size, std::uint8_t weight) const;
    std::shared_ptr<const std::vector<float>> stops_for(std::string_view text, float scaled_size,
                                                        std::uint8_t weight) const;
    std::unique_ptr<Impl> impl_;
    float scale_ = 1.0f;
};

} // namespace orvu_ui::text_render
