#include "platform/orvu_ui/text_render.hpp"

#include <cmath>
#include <map>
#include <tuple>

#include "platform/orvu_ui/pango_text.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::text_render {

struct TextRenderer::Impl {
    bool fixed = false;
    PangoFontMap* font_map = nullptr;
    PangoContext* context = nullptr;
    // Widths are asked for again every frame (labels, caret stops); Pango is not cheap.
    mutable std::map<std::tuple<std::string, float, std::uint8_t, std::uint8_t>, float> cache;

    ~Impl() {
        if (context)
            g_object_unref(context);
        if (font_map)
            g_object_unref(font_map);
    }
};

namespace {
constexpr std::size_t kCacheLimit = 8192;
constexpr const char* kEllipsis = "\xE2\x80\xA6";

std::size_t line_count(std::string_view text) {
    std::size_t n = 1;
    for (char c : text)
        n += c == '\n' ? 1 : 0;
    return n;
}

float usable_size(float size) { return std::isfinite(size) && size > 0.0f ? size : 0.0f; }
} // namespace

TextRenderer::TextRenderer() : TextRenderer(false) {}

TextRenderer::TextRenderer(bool fixed) : impl_(std::make_unique<Impl>()) {
    impl_->fixed = fixed;
    if (!fixed) {
        impl_->font_map = pango_cairo_font_map_new();
        impl_->context = pango_font_map_create_context(impl_->font_map);
        pango_text::configure_context(impl_->context);
    }
}

TextRenderer TextRenderer::with_fixed_metrics() { return TextRenderer(true); }

TextRenderer::~TextRenderer() = default;
TextRenderer::TextRenderer(TextRenderer&&) noexcept = default;
TextRenderer& TextRenderer::operator=(TextRenderer&&) noexcept = default;

void TextRenderer::set_text_scale(float scale) {
    if (std::isfinite(scale) && scale > 0.0f && scale != scale_) {
        scale_ = scale;
    }
}

InputStyle TextRenderer::renderer_input_style(const TextStyle& style) const {
    return InputStyle{style.font_size, style.line_height, style.weight, style.style};
}

float TextRenderer::width_of(std::string_view text, float scaled_size, std::uint8_t weight, std::uint8_t style) const {
    if (text.empty() || scaled_size <= 0.0f)
        return 0.0f;
    if (impl_->fixed) {
        // The widest line, as Pango would measure a multi-line text.
        std::size_t widest = 0;
        std::size_t start = 0;
        while (true) {
            const std::size_t nl = text.find('\n', start);
            const auto line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
            widest = std::max(widest, utf8::scalar_count(line));
            if (nl == std::string_view::npos)
                break;
            start = nl + 1;
        }
        return static_cast<float>(widest) * scaled_size * 0.6f;
    }
    auto key = std::make_tuple(std::string(text), scaled_size, weight, style);
    if (auto it = impl_->cache.find(key); it != impl_->cache.end())
        return it->second;
    TextRun run;
    run.text = std::string(text);
    run.font_size = scaled_size;
    run.weight = weight;
    run.style = style;
    PangoLayout* layout = pango_text::new_layout(impl_->context, run);
    const float w = static_cast<float>(pango_text::layout_width(layout));
    g_object_unref(layout);
    if (impl_->cache.size() >= kCacheLimit)
        impl_->cache.clear();
    impl_->cache.emplace(std::move(key), w);
    return w;
}

TextSize TextRenderer::measure_style(std::string_view text, const InputStyle& style) const {
    const float size = usable_size(style.font_size) * scale_;
    const float factor = std::isfinite(style.line_height) && style.line_height > 0.0f ? style.line_height : 1.25f;
    return {width_of(text, size, style.weight, style.style),
            static_cast<float>(line_count(text)) * size * factor};
}

float TextRenderer::measure(std::string_view text, float font_size) const {
    return width_of(text, usable_size(font_size) * scale_, 0, 0);
}

float TextRenderer::measure_weighted(std::string_view text, float font_size, std::uint8_t weight) const {
    return width_of(text, usable_size(font_size) * scale_, weight, 0);
}

std::string TextRenderer::elide_to_width_weighted(std::string_view text, float font_size, float max_width,
                                                  std::uint8_t weight) const {
    if (measure_weighted(text, font_size, weight) <= max_width)
        return std::string(text);
    if (!(measure_weighted(kEllipsis, font_size, weight) <= max_width))
        return {};
    // The longest prefix (in scalars) that still fits with the ellipsis: widths grow with the
    // prefix, so a binary search finds it.
    std::size_t lo = 0;
    std::size_t hi = utf8::scalar_count(text);
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        std::string candidate(text.substr(0, utf8::byte_offset_of_scalar(text, mid)));
        candidate += kEllipsis;
        if (measure_weighted(candidate, font_size, weight) <= max_width)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string out(text.substr(0, utf8::byte_offset_of_scalar(text, lo)));
    out += kEllipsis;
    return out;
}

void TextRenderer::draw_text(Scene& scene, std::string_view text, float font_size, Rgba color,
                             const Affine& transform) const {
    draw_text_styled(scene, text, font_size, color, transform, 0, 0);
}

void TextRenderer::draw_text_weighted(Scene& scene, std::string_view text, float font_size, Rgba color,
                                      const Affine& transform, std::uint8_t weight) const {
    draw_text_styled(scene, text, font_size, color, transform, weight, 0);
}

void TextRenderer::draw_text_styled(Scene& scene, std::string_view text, float font_size, Rgba color,
                                    const Affine& transform, std::uint8_t weight, std::uint8_t style) const {
    draw_text_input_style(scene, text, InputStyle{font_size, 1.25f, weight, style}, color, transform);
}

void TextRenderer::draw_text_input_style(Scene& scene, std::string_view text, const InputStyle& style, Rgba color,
                                         const Affine& transform) const {
    if (text.empty())
        return;
    TextRun run;
    run.text = std::string(text);
    run.font_size = usable_size(style.font_size) * scale_;
    run.line_height = style.line_height;
    run.weight = style.weight;
    run.style = style.style;
    scene.draw_text(std::move(run), color, transform);
}

} // namespace orvu_ui::text_render
