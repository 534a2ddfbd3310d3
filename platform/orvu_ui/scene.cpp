/*
 * Records drawing as a flat list of commands rather than drawing anything. Path builders append
 * elements and return the path so calls chain, and each Scene method wraps its arguments in one
 * command variant. A depth counter tracks layers pushed but not yet popped, so the push and pop
 * commands in the list stay balanced; append() carries another scene's open layers over. texts()
 * reads the recorded text runs back out, in order.
 */
#include "platform/orvu_ui/scene.hpp"

#include <algorithm>

namespace orvu_ui {

Path& Path::move_to(Point p) {
    elements.push_back({PathElement::Kind::MoveTo, {p, {}, {}}});
    return *this;
}
Path& Path::line_to(Point p) {
    elements.push_back({PathElement::Kind::LineTo, {p, {}, {}}});
    return *this;
}
Path& Path::quad_to(Point c, Point e) {
    elements.push_back({PathElement::Kind::QuadTo, {c, e, {}}});
    return *this;
}
Path& Path::curve_to(Point c1, Point c2, Point e) {
    elements.push_back({PathElement::Kind::CurveTo, {c1, c2, e}});
    return *this;
}
Path& Path::close() {
    // Close uses no points, so all three of its points stay default.
    elements.push_back({PathElement::Kind::Close, {}});
    return *this;
}

Path Path::rounded_rect(const Rect& rect, double radius) {
    const Rect r = rect.normalized();
    // For example, a 10 by 4 rectangle asked for radius 5 gets radius 2, half the shorter side. A
    // negative radius becomes 0, which gives square corners.
    const double rad = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2.0);
    // Cubic approximation of a quarter circle.
    const double k = rad * 0.5522847498307936;
    Path p;
    // The outline starts where the top edge leaves the (x0, y0) corner's curve. It runs along y0,
    // down x1, back along y1 and up x0, with one curve per corner, and ends where it began.
    p.move_to({r.x0 + rad, r.y0});
    p.line_to({r.x1 - rad, r.y0});
    p.curve_to({r.x1 - rad + k, r.y0}, {r.x1, r.y0 + rad - k}, {r.x1, r.y0 + rad});
    p.line_to({r.x1, r.y1 - rad});
    p.curve_to({r.x1, r.y1 - rad + k}, {r.x1 - rad + k, r.y1}, {r.x1 - rad, r.y1});
    p.line_to({r.x0 + rad, r.y1});
    p.curve_to({r.x0 + rad - k, r.y1}, {r.x0, r.y1 - rad + k}, {r.x0, r.y1 - rad});
    p.line_to({r.x0, r.y0 + rad});
    p.curve_to({r.x0, r.y0 + rad - k}, {r.x0 + rad - k, r.y0}, {r.x0 + rad, r.y0});
    p.close();
    return p;
}

Stroke Stroke::with_dashes(std::vector<double> pattern, double offset) const {
    // The original is a const copy source and stays unchanged; only the copy's dashes and offset
    // are replaced.
    Stroke s = *this;
    s.dashes = std::move(pattern);
    s.dash_offset = offset;
    return s;
}

void Scene::fill(const Shape& shape, Rgba color, const Affine& transform) {
    commands_.emplace_back(scene_cmd::Fill{shape, color, transform});
}

void Scene::stroke(const Shape& shape, const Stroke& stroke, Rgba color, const Affine& transform) {
    commands_.emplace_back(scene_cmd::StrokeShape{shape, stroke, color, transform});
}

void Scene::push_layer(const Shape& clip, float opacity, const Affine& transform) {
    commands_.emplace_back(scene_cmd::PushLayer{clip, opacity, transform});
    ++depth_;
}

void Scene::pop_layer() {
    // A pop without a push is dropped here, so the recording stays balanced.
    if (depth_ == 0)
        return;
    commands_.emplace_back(scene_cmd::PopLayer{});
    --depth_;
}

void Scene::draw_text(TextRun run, Rgba color, const Affine& transform) {
    commands_.emplace_back(scene_cmd::Text{std::move(run), color, transform});
}

void Scene::append(const Scene& other) {
    commands_.insert(commands_.end(), other.commands_.begin(), other.commands_.end());
    // The other scene's unmatched pushes are now in this list too, so its open layers count as
    // open here.
    depth_ += other.depth_;
}

std::vector<std::string> Scene::texts() const {
    std::vector<std::string> out;
    for (const auto& c : commands_)
        if (const auto* t = std::get_if<scene_cmd::Text>(&c))
            out.push_back(t->run.text);
    return out;
}

} // namespace orvu_ui
