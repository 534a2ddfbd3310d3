#pragma once
// The recorded vector scene. Widgets paint into a Scene; tests inspect its commands; the Cairo
// replay draws it into the window or an offscreen image. Nothing here touches a graphics API.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/orvu_ui/color.hpp"
#include "platform/orvu_ui/geometry.hpp"

namespace orvu_ui {

struct RoundedRect {
    Rect rect;
    double radius = 0.0; // clamped to half the shorter side when drawn
    friend bool operator==(const RoundedRect&, const RoundedRect&) = default;
};

struct Line {
    Point p0;
    Point p1;
    friend bool operator==(const Line&, const Line&) = default;
};

struct PathElement {
    enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CurveTo, Close };
    Kind kind = Kind::MoveTo;
    Point p[3]{};
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

struct Path {
    std::vector<PathElement> elements;

    Path& move_to(Point p);
    Path& line_to(Point p);
    Path& quad_to(Point control, Point end);
    Path& curve_to(Point c1, Point c2, Point end);
    Path& close();
    // A rounded rectangle outline as a closed path (radius clamped to half the shorter side).
    static Path rounded_rect(const Rect& rect, double radius);
    friend bool operator==(const Path&, const Path&) = default;
};

using Shape = std::variant<Rect, RoundedRect, Line, Path>;

enum class LineJoin : std::uint8_t { Miter, Round, Bevel };
enum class LineCap : std::uint8_t { Butt, Round, Square };

// Stroke style; the defaults are round joins and caps, miter limit 4, no dashes.
struct Stroke {
    double width = 1.0;
    LineJoin join = LineJoin::Round;
    LineCap cap = LineCap::Round;
    double miter_limit = 4.0;
    std::vector<double> dashes; // empty: solid
    double dash_offset = 0.0;

    static Stroke solid(double width) {
        Stroke s;
        s.width = width;
        return s;
    }
    Stroke with_dashes(std::vector<double> pattern, double offset = 0.0) const;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// Text as laid out by the text renderer: `font_size` is already multiplied by the text scale.
// The transform's origin is the text's top-left corner.
struct TextRun {
    std::string text;
    float font_size = 12.0f;
    float line_height = 1.25f; // factor of the font size
    std::uint8_t weight = 0;   // 0 regular, 1 medium, 2 semibold, 3 bold
    std::uint8_t style = 0;    // 0 upright, 1 italic
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

namespace scene_cmd {
struct Fill {
    Shape shape;
    Rgba color;
    Affine transform;
};
struct StrokeShape {
    Shape shape;
    Stroke stroke;
    Rgba color;
    Affine transform;
};
// Everything up to the matching PopLayer is clipped to `clip` and composited with `opacity`.
struct PushLayer {
    Shape clip;
    float opacity = 1.0f;
    Affine transform;
};
struct PopLayer {};
struct Text {
    TextRun run;
    Rgba color;
    Affine transform;
};
} // namespace scene_cmd

using SceneCommand =
    std::variant<scene_cmd::Fill, scene_cmd::StrokeShape, scene_cmd::PushLayer, scene_cmd::PopLayer, scene_cmd::Text>;

class Scene {
  public:
    void fill(const Shape& shape, Rgba color, const Affine& transform);
    void stroke(const Shape& shape, const Stroke& stroke, Rgba color, const Affine& transform);
    void stroke(const Shape& shape, double width, Rgba color, const Affine& transform) {
        stroke(shape, Stroke::solid(width), color, transform);
    }
    void push_layer(const Shape& clip, float opacity, const Affine& transform);
    void pop_layer();
    void draw_text(TextRun run, Rgba color, const Affine& transform);

    const std::vector<SceneCommand>& commands() const { return commands_; }
    bool is_empty() const { return commands_.empty(); }
    void clear() { commands_.clear(); }
    // Layers pushed and not yet popped.
    std::size_t open_layers() const { return depth_; }
    // Every other scene's commands appended after this one's (its open layers stay open).
    void append(const Scene& other);

    // Inspection helpers for tests: the texts drawn, in order, and the colours filled.
    std::vector<std::string> texts() const;

  private:
    std::vector<SceneCommand> commands_;
    std::size_t depth_ = 0;
};

} // namespace orvu_ui
