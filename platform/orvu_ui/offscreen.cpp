/*
 * Renders a Scene with Cairo onto one ARGB32 image per renderer and reads it back as straight RGBA
 * bytes, and wraps such bytes in a minimal PNG. Each OffscreenRenderer owns a Canvas, guarded by
 * its mutex, that render_resilient clears, draws on through replay_scene and converts row by row.
 * Copying gives the copy a new, empty Canvas; a moved-from renderer renders onto a Canvas that
 * lasts for one call. encode_png needs no renderer: it checks the size, adds a filter byte to each
 * row, deflates the rows with zlib and writes the IHDR, IDAT and IEND chunks, each with its CRC.
 */
#include "platform/orvu_ui/offscreen.hpp"

#include <cairo.h>
#include <zlib.h>

#include <cstring>
#include <mutex>

#include "platform/orvu_ui/cairo_replay.hpp"

namespace orvu_ui::offscreen {

// The side limits alone still allow 16384 × 16384 = 268435456 pixels; the pixel cap stops that,
// while 16384 × 4096 = 67108864 is just accepted.
bool size_is_supported(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           static_cast<std::uint64_t>(width) * height <= kMaxPixels;
}

// A fresh image every frame costs more than drawing the frame: its pages (and those of the
// pixel vector handed back) are faulted in anew each time. One image is kept per renderer and
// cleared before each render, which gives the same pixels as a new (zeroed) one.
struct OffscreenRenderer::Canvas {
    std::mutex mutex;
    cairo_surface_t* surface = nullptr;

    ~Canvas() {
        if (surface)
            cairo_surface_destroy(surface);
    }
    // A transparent image of the size, or null when Cairo cannot make one.
    cairo_surface_t* cleared(std::uint32_t width, std::uint32_t height) {
        // A new image surface starts zeroed, so the first call skips the memset. After a failed
        // creation the pointer stays null and the next call tries again.
        if (!surface) {
            surface =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
            if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(surface);
                surface = nullptr;
            }
            return surface;
        }
        // Flush before writing the memory directly and mark it dirty after, so Cairo's view of the
        // pixels matches the bytes.
        cairo_surface_flush(surface);
        std::memset(cairo_image_surface_get_data(surface), 0,
                    static_cast<std::size_t>(cairo_image_surface_get_stride(surface)) * height);
        cairo_surface_mark_dirty(surface);
        return surface;
    }
};

OffscreenRenderer::OffscreenRenderer(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), canvas_(std::make_unique<Canvas>()) {}
OffscreenRenderer::~OffscreenRenderer() = default;
OffscreenRenderer::OffscreenRenderer(const OffscreenRenderer& other)
    : width_(other.width_), height_(other.height_), canvas_(std::make_unique<Canvas>()) {}
OffscreenRenderer& OffscreenRenderer::operator=(const OffscreenRenderer& other) {
    if (this != &other) {
        width_ = other.width_;
        height_ = other.height_;
        canvas_ = std::make_unique<Canvas>();
    }
    return *this;
}
OffscreenRenderer::OffscreenRenderer(OffscreenRenderer&&) noexcept = default;
OffscreenRenderer& OffscreenRenderer::operator=(OffscreenRenderer&&) noexcept = default;

std::vector<std::uint8_t> OffscreenRenderer::render_resilient(const Scene& scene, const Affine& base) const {
    if (!size_is_supported(width_, height_))
        return {};
    // A moved-from renderer still renders, onto an image of this call's own.
    Canvas local;
    // canvas_ is null only after a move.
    Canvas& canvas = canvas_ ? *canvas_ : local;
    // The lock is held through the readback as well, because another thread's render would clear
    // and redraw the same surface.
    const std::lock_guard lock(canvas.mutex);
    cairo_surface_t* surface = canvas.cleared(width_, height_);
    // Zero-filled, so when no surface could be made the caller still gets a transparent image of
    // the full size.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width_) * height_ * 4, 0);
    if (!surface)
        return out;
    cairo_t* cr = cairo_create(surface);
    replay_scene(cr, scene, base);
    cairo_destroy(cr);
    // Pending drawing must reach memory before the bytes are read.
    cairo_surface_flush(surface);

    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * width_ * 4;
        for (std::uint32_t x = 0; x < width_; ++x) {
            // Cairo stores ARGB32 as a native-endian 32-bit word with alpha in the top byte, so
            // reading words and shifting gives the same channels on any byte order.
            const std::uint32_t argb = row[x]; // premultiplied, native endian
            const std::uint32_t a = argb >> 24;
            std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
            // Alpha 0 and 255 need no division. For a = 128 and premultiplied r = 64, the result
            // is (16320 + 64) / 128 = 128.
            if (a != 0 && a != 255) {
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            // Premultiplied channels should not exceed alpha, but if one does, the quotient can
            // pass 255 and is clamped here.
            dst[x * 4 + 0] = static_cast<std::uint8_t>(r > 255 ? 255 : r);
            dst[x * 4 + 1] = static_cast<std::uint8_t>(g > 255 ? 255 : g);
            dst[x * 4 + 2] = static_cast<std::uint8_t>(b > 255 ? 255 : b);
            dst[x * 4 + 3] = static_cast<std::uint8_t>(a);
        }
    }
    return out;
}

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t len) {
    put_u32(out, static_cast<std::uint32_t>(len));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (len > 0)
        out.insert(out.end(), data, data + len);
    // The CRC covers the chunk type and data but not the length field.
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::uint8_t* p = out.data() + start;
    std::size_t left = len + 4;
    while (left > 0) {
        // crc32 takes a uInt length, so the bytes are fed in pieces of at most 2^30.
        const uInt n = static_cast<uInt>(left > (1u << 30) ? (1u << 30) : left);
        crc = crc32(crc, p, n);
        p += n;
        left -= n;
    }
    put_u32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::expected<std::vector<std::uint8_t>, std::string>
OffscreenRenderer::encode_png(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
    if (!size_is_supported(width, height))
        return std::unexpected("unsupported image size");
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    if (pixels.size() != row_bytes * height)
        return std::unexpected("pixel buffer does not match the image size");

    // Each row is prefixed with filter type 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve((row_bytes + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto* row = pixels.data() + y * row_bytes;
        raw.insert(raw.end(), row, row + row_bytes);
    }

    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK)
        return std::unexpected("deflate could not start");
    // deflateBound is the worst case for this input, so the single Z_FINISH call has room to
    // finish the stream.
    std::vector<std::uint8_t> compressed(deflateBound(&zs, static_cast<uLong>(raw.size())));
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(raw.size());
    zs.next_out = compressed.data();
    zs.avail_out = static_cast<uInt>(compressed.size());
    const int rc = deflate(&zs, Z_FINISH);
    const std::size_t produced = zs.total_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::unexpected("deflate failed");
    compressed.resize(produced);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_u32(ihdr, width);
    put_u32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8-bit, RGBA, deflate, adaptive filtering, no interlace
    put_chunk(png, "IHDR", ihdr.data(), ihdr.size());
    put_chunk(png, "IDAT", compressed.data(), compressed.size());
    put_chunk(png, "IEND", nullptr, 0);
    return png;
}

} // namespace orvu_ui::offscreen
