#pragma once
// Offscreen rendering of a recorded Scene into straight RGBA pixels, and PNG encoding of them.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/orvu_ui/scene.hpp"

namespace orvu_ui::offscreen {

// The largest image side and pixel count accepted (larger requests are refused, not allocated).
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint64_t kMaxPixels = 64ull * 1024 * 1024;

bool size_is_supported(std::uint32_t width, std::uint32_t height);

class OffscreenRenderer {
  public:
    OffscreenRenderer(std::uint32_t width, std::uint32_t height);
    static OffscreenRenderer create(std::uint32_t width, std::uint32_t height) { return {width, height}; }
    ~OffscreenRenderer();
    // A copy renders the same size onto an image of its own.
    OffscreenRenderer(const OffscreenRenderer& other);
    OffscreenRenderer& operator=(const OffscreenRenderer& other);
    OffscreenRenderer(OffscreenRenderer&&) noexcept;
    OffscreenRenderer& operator=(OffscreenRenderer&&) noexcept;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Renders onto a transparent image of the renderer's size: width × height × 4 bytes, rows top
    // to bottom, straight (not premultiplied) RGBA. Never fails: bad commands are skipped, and an
    // unsupported size gives an empty vector. Safe to call from several threads at once.
    std::vector<std::uint8_t> render_resilient(const Scene& scene, const Affine& base = Affine::identity()) const;

    // PNG bytes (8-bit RGBA, no interlace) of `pixels`; refused when the buffer does not hold
    // exactly width × height × 4 bytes or the size is unsupported.
    static std::expected<std::vector<std::uint8_t>, std::string>
    encode_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels);

  private:
    // The image rendered onto, kept from one render to the next.
    struct Canvas;
    std::uint32_t width_;
    std::uint32_t height_;
    std::unique_ptr<Canvas> canvas_;
};

} // namespace orvu_ui::offscreen
