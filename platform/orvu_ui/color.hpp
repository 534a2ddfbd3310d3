#pragma once
// Straight (not premultiplied) RGBA colour, four 32-bit floats in [0, 1].

#include <cstdint>

namespace orvu_ui {

struct Rgba {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 1.0f;

    static constexpr Rgba from_rgba8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    // 0xRRGGBB, opaque.
    static constexpr Rgba from_hex(std::uint32_t rgb) {
        return from_rgba8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
    }
    static constexpr Rgba black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Rgba white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Rgba transparent() { return {0.0f, 0.0f, 0.0f, 0.0f}; }

    // The same colour with its alpha multiplied by `factor`.
    constexpr Rgba multiply_alpha(float factor) const { return {r, g, b, a * factor}; }
    constexpr Rgba with_alpha(float alpha) const { return {r, g, b, alpha}; }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// Linear interpolation between two colours, t in [0, 1].
Rgba mix(const Rgba& a, const Rgba& b, float t);

// WCAG relative luminance and contrast ratio (alpha ignored).
double relative_luminance(const Rgba& c);
double contrast_ratio(const Rgba& a, const Rgba& b);

} // namespace orvu_ui
