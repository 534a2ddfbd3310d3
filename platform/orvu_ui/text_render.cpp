#include "platform/orvu_ui/text_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/orvu_ui/byte_bounded_cache.hpp"
#include "platform/orvu_ui/pango_text.hpp"
#include "platform/orvu_ui/utf8.hpp"

namespace orvu_ui::text_render {

struct TextRenderer::Impl {
    bool fixed = false;
    PangoFontMap* font_map = nullptr;
    PangoContext* context = nullptr;
    // Widths and caret stops are asked for again every frame; Pango is not cheap. Bounded by
    // bytes, so a cell of tens of thousands of characters is one entry among the labels.
    mutable ByteBoundedCache<float> widths{4u << 20};
    mutable ByteBoundedCache<std::shared_ptr<const std::vector<float>>> stops{16u << 20};

    ~Impl() {
        if (context)
            g_object_unref(context);
        if (font_map)
            g_object_unref(font_map);
    }
};

namespace {
constexpr const char* kEllipsis = "\xE2\x80\xA6";
// Texts up to this many bytes are drawn whole; cutting them to what shows would save little.
constexpr std::size_t kWholeTextBytes = 1024;

// The text and what it is measured with, as one cache key.
std::string cache_key(std::string_view text, float size, std::uint8_t weight, std::uint8_t style) {
    std::string key(sizeof size + 2, '\0');
    std::memcpy(key.data(), &size, sizeof size);
    key[sizeof size] = static_cast<char>(weight);
    key[sizeof size + 1] = static_cast<char>(style);
    key.append(text);
    return key;
}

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
    // A long upright text is laid out once for its caret stops, whose last is its width.
    if (text.size() > kWholeTextBytes && style == 0)
        return stops_for(text, scaled_size, weight)->back();
    std::string key = cache_key(text, scaled_size, weight, style);
    if (const float* known = impl_->widths.find(key))
        return *known;
    TextRun run;
    run.text = std::string(text);
    run.font_size = scaled_size;
    run.weight = weight;
    run.style = style;
    PangoLayout* layout = pango_text::new_layout(impl_->context, run);
    const float w = static_cast<float>(pango_text::layout_width(layout));
    g_object_unref(layout);
    impl_->widths.put(std::move(key), w, sizeof w);
    return w;
}

std::vector<float> TextRenderer::stops_of(std::string_view text, float scaled_size, std::uint8_t weight) const {
    const std::string clean = utf8::sanitize(text);
    const std::size_t count = utf8::scalar_count(clean);
    // Scalar index of every byte that starts a scalar.
    std::vector<std::size_t> scalar_at(clean.size() + 1, 0);
    for (std::size_t pos = 0, i = 0; pos <= clean.size(); ++i) {
        scalar_at[pos] = i;
        if (pos == clean.size())
            break;
        utf8::decode(clean, pos);
    }
    constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> stops(count + 1, kUnset);
    stops[0] = 0.0f;
    if (impl_->fixed || scaled_size <= 0.0f) {
        // As width_of measures each prefix: the widest line so far.
        std::size_t widest = 0, line = 0;
        std::size_t i = 0;
        for (std::size_t pos = 0; pos < clean.size(); ++i) {
            line = utf8::decode(clean, pos) == U'\n' ? 0 : line + 1;
            widest = std::max(widest, line);
            stops[i + 1] = static_cast<float>(widest) * scaled_size * 0.6f;
        }
        return stops;
    }
    TextRun run;
    run.text = clean;
    run.font_size = scaled_size;
    run.weight = weight;
    PangoLayout* layout = pango_text::new_layout(impl_->context, run);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    // A caret before a cluster stands at its leading edge; a prefix that ends on a later line is
    // as wide as the widest line before it, as a measured prefix would be.
    float widest_before = 0.0f;
    float line_width = 0.0f;
    PangoLayoutLine* line = nullptr;
    do {
        PangoLayoutLine* now = pango_layout_iter_get_line_readonly(iter);
        if (now != line) {
            widest_before = std::max(widest_before, line_width);
            line = now;
            PangoRectangle logical;
            pango_layout_line_get_extents(now, nullptr, &logical);
            line_width = static_cast<float>(logical.width) / PANGO_SCALE;
            // The line break after the line has no cluster; a caret there stands at its end.
            const auto end = static_cast<std::size_t>(now->start_index + now->length);
            if (end < clean.size())
                stops[scalar_at[end]] = std::max(widest_before, line_width);
        }
        PangoLayoutRun* glyphs = pango_layout_iter_get_run_readonly(iter);
        if (!glyphs)
            continue;
        const auto index = static_cast<std::size_t>(pango_layout_iter_get_index(iter));
        if (index >= clean.size())
            continue;
        PangoRectangle cluster;
        pango_layout_iter_get_cluster_extents(iter, nullptr, &cluster);
        const bool rtl = (glyphs->item->analysis.level & 1) != 0;
        const float x = static_cast<float>(rtl ? cluster.x + cluster.width : cluster.x) / PANGO_SCALE;
        stops[scalar_at[index]] = std::max(widest_before, x);
    } while (pango_layout_iter_next_cluster(iter));
    pango_layout_iter_free(iter);
    const float full = static_cast<float>(pango_text::layout_width(layout));
    g_object_unref(layout);
    // Scalars inside a cluster, and line breaks, take the stop before them.
    for (std::size_t i = 1; i < count; ++i)
        if (std::isnan(stops[i]))
            stops[i] = stops[i - 1];
    stops[count] = full;
    return stops;
}

std::shared_ptr<const std::vector<float>> TextRenderer::caret_stops(std::string_view text, float font_size,
                                                                    std::uint8_t weight) const {
    return stops_for(text, usable_size(font_size) * scale_, weight);
}

std::shared_ptr<const std::vector<float>> TextRenderer::stops_for(std::string_view text, float size,
                                                                  std::uint8_t weight) const {
    std::string key = cache_key(text, size, weight, 0);
    if (const auto* known = impl_->stops.find(key))
        return *known;
    auto stops = std::make_shared<const std::vector<float>>(impl_->fixed || text.size() <= kWholeTextBytes ||
                                                                    text.find('\n') != std::string_view::npos
                                                                ? stops_of(text, size, weight)
                                                                : stops_by_pieces(text, size, weight));
    impl_->stops.put(std::move(key), stops, stops->size() * sizeof(float));
    return stops;
}

std::vector<float> TextRenderer::stops_by_pieces(std::string_view text, float size, std::uint8_t weight) const {
    // Pieces end after a space once they are long enough (or at a scalar boundary when no space
    // comes), so shaping is hardly ever cut inside a word and one typed character lays out one
    // piece again, not the whole text.
    constexpr std::size_t kPieceBytes = 256;
    // Sized once: growing by doubling would pass through every smaller size of a long text.
    std::vector<float> stops;
    stops.reserve(utf8::scalar_count(text) + 1);
    stops.push_back(0.0f);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = std::min(text.size(), start + kPieceBytes);
        const std::size_t space = text.find(' ', end);
        end = space != std::string_view::npos && space - start < kWholeTextBytes
                  ? space + 1
                  : utf8::floor_boundary(text, std::min(text.size(), start + kWholeTextBytes));
        if (end <= start)
            end = utf8::next_boundary(text, start);
        const auto piece = stops_for(text.substr(start, end - start), size, weight);
        const float offset = stops.back();
        for (std::size_t i = 1; i < piece->size(); ++i)
            stops.push_back(offset + (*piece)[i]);
        start = end;
    }
    return stops;
}

void TextRenderer::draw_text_visible(Scene& scene, std::string_view text, float font_size, Rgba color,
                                     const Affine& transform, double from, double to, std::uint8_t weight) const {
    const auto stops = text.size() <= kWholeTextBytes || text.find('\n') != std::string_view::npos
                           ? nullptr
                           : caret_stops(text, font_size, weight);
    // Right-to-left runs put the stops out of order; such a text is drawn whole.
    if (!stops || !std::is_sorted(stops->begin(), stops->end())) {
        draw_text_styled(scene, text, font_size, color, transform, weight, 0);
        return;
    }
    const std::vector<float>& x = *stops;
    // One scalar of margin each side, so a glyph cut by the edge still shows its part.
    const auto first = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), from) - x.begin());
    const std::size_t begin = first >= 2 ? first - 2 : 0;
    const auto past = static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), to) - x.begin());
    const std::size_t end = std::min(past + 1, x.size() - 1);
    if (begin >= end)
        return;
    const std::string clean = utf8::sanitize(text);
    const std::size_t a = utf8::byte_offset_of_scalar(clean, begin);
    const std::size_t b = utf8::byte_offset_of_scalar(clean, end);
    draw_text_styled(scene, std::string_view(clean).substr(a, b - a), font_size, color,
                     transform.pre_translate(x[begin], 0.0), weight, 0);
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
