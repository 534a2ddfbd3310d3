/*
 * Translates a Scene's command list into Cairo calls. Each drawing command is composed after the
 * base transform, checked for finite numbers and an invertible matrix, and skipped if it fails. A
 * layer saves the context and sets a clip, then pushes a group unless draws_direct shows drawing
 * straight onto the target gives the same pixels; its pop paints the group back with the layer's
 * opacity and restores. Layers the scene leaves open are closed after the last command.
 */
#include "platform/orvu_ui/cairo_replay.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "platform/orvu_ui/pango_text.hpp"

namespace orvu_ui {

namespace {

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }
bool finite(const Rect& r) { return finite(r.x0) && finite(r.y0) && finite(r.x1) && finite(r.y1); }
bool finite(const Rgba& c) { return finite(c.r) && finite(c.g) && finite(c.b) && finite(c.a); }

bool finite_shape(const Shape& s) {
    if (const auto* r = std::get_if<Rect>(&s))
        return finite(*r);
    if (const auto* rr = std::get_if<RoundedRect>(&s))
        return finite(rr->rect) && finite(rr->radius);
    if (const auto* l = std::get_if<Line>(&s))
        return finite(l->p0) && finite(l->p1);
    for (const auto& e : std::get<Path>(s).elements)
        for (const auto& p : e.p)
            if (!finite(p))
                return false;
    return true;
}

// A transform is usable when all six numbers are finite and the linear part's determinant is
// finite and non-zero, so Cairo can invert it; a scale of 0 on either axis gives det 0 and is
// rejected.
bool usable(const Affine& a) {
    for (double v : a.m)
        if (!finite(v))
            return false;
    const double det = a.m[0] * a.m[3] - a.m[1] * a.m[2];
    return finite(det) && det != 0.0;
}

void set_matrix(cairo_t* cr, const Affine& a) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, a.m[0], a.m[1], a.m[2], a.m[3], a.m[4], a.m[5]);
    cairo_set_matrix(cr, &m);
}

void add_path(cairo_t* cr, const Path& path) {
    for (const auto& e : path.elements) {
        switch (e.kind) {
        case PathElement::Kind::MoveTo:
            cairo_move_to(cr, e.p[0].x, e.p[0].y);
            break;
        case PathElement::Kind::LineTo:
            cairo_line_to(cr, e.p[0].x, e.p[0].y);
            break;
        // Cairo has no quadratic curve, so the quad is raised to a cubic whose control points lie
        // two thirds of the way from each end point to the quadratic control: from (0,0) with
        // control (3,0) to (3,3), the cubic controls are (2,0) and (3,1).
        case PathElement::Kind::QuadTo: {
            double x0 = e.p[0].x, y0 = e.p[0].y;
            // Without a current point the quadratic control stands in as the start, and a move_to
            // gives the curve one.
            if (cairo_has_current_point(cr))
                cairo_get_current_point(cr, &x0, &y0);
            else
                cairo_move_to(cr, x0, y0);
            const Point c = e.p[0], p = e.p[1];
            cairo_curve_to(cr, x0 + 2.0 / 3.0 * (c.x - x0), y0 + 2.0 / 3.0 * (c.y - y0), p.x + 2.0 / 3.0 * (c.x - p.x),
                           p.y + 2.0 / 3.0 * (c.y - p.y), p.x, p.y);
            break;
        }
        case PathElement::Kind::CurveTo:
            cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y);
            break;
        case PathElement::Kind::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

void add_shape(cairo_t* cr, const Shape& shape) {
    cairo_new_path(cr);
    if (const auto* r = std::get_if<Rect>(&shape)) {
        // Normalized first so a rectangle given with swapped corners still has positive width and
        // height.
        const Rect n = r->normalized();
        cairo_rectangle(cr, n.x0, n.y0, n.width(), n.height());
    } else if (const auto* rr = std::get_if<RoundedRect>(&shape)) {
        add_path(cr, Path::rounded_rect(rr->rect, rr->radius));
    } else if (const auto* l = std::get_if<Line>(&shape)) {
        cairo_move_to(cr, l->p0.x, l->p0.y);
        cairo_line_to(cr, l->p1.x, l->p1.y);
    } else {
        add_path(cr, std::get<Path>(shape));
    }
}

void set_color(cairo_t* cr, const Rgba& c) {
    // Components are clamped to [0, 1] before Cairo sees them; every caller has already refused
    // non-finite colours.
    auto clamp01 = [](float v) { return v < 0.0f ? 0.0 : v > 1.0f ? 1.0 : static_cast<double>(v); };
    cairo_set_source_rgba(cr, clamp01(c.r), clamp01(c.g), clamp01(c.b), clamp01(c.a));
}

cairo_line_join_t join_of(LineJoin j) {
    return j == LineJoin::Miter ? CAIRO_LINE_JOIN_MITER : j == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_ROUND;
}
cairo_line_cap_t cap_of(LineCap c) {
    return c == LineCap::Butt ? CAIRO_LINE_CAP_BUTT : c == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND;
}

// A stroke needs a positive finite width, a finite miter limit and dash offset, and dashes that
// are all non-negative with a positive sum; an empty dash list means a solid line, while dashes
// {0, 0} are refused.
bool usable_stroke(const Stroke& s) {
    if (!finite(s.width) || s.width <= 0.0 || !finite(s.miter_limit) || !finite(s.dash_offset))
        return false;
    double total = 0.0;
    for (double d : s.dashes) {
        if (!finite(d) || d < 0.0)
            return false;
        total += d;
    }
    return s.dashes.empty() || total > 0.0;
}

// A device-space rectangle whose edges fall on whole pixels, when `shape` under `xf` is one.
std::optional<Rect> pixel_box(const Shape& shape, const Affine& xf) {
    const auto* r = std::get_if<Rect>(&shape);
    // Only a transform without shear or rotation terms keeps a rectangle axis-aligned, so any such
    // term gives none.
    if (!r || xf.m[1] != 0.0 || xf.m[2] != 0.0)
        return std::nullopt;
    const Point a = xf.map_point(r->x0, r->y0);
    const Point b = xf.map_point(r->x1, r->y1);
    const Rect box = Rect{a.x, a.y, b.x, b.y}.normalized();
    // Every edge must already be a whole number: a rect from 0.5 to 10.5 at scale 2 maps to 1..21
    // and passes, at scale 1 it fails.
    for (double v : {box.x0, box.y0, box.x1, box.y1})
        if (!finite(v) || std::floor(v) != v)
            return std::nullopt;
    return box;
}

// Whether the fully opaque layer opened at `commands[at]` may draw straight onto the target
// instead of into a group, with the same pixels. A group pays for a new image the size of its
// clip, cleared and composited back; the grid opens one per cell. With a clip on whole pixels
// nothing is blended at its edge, so the two ways differ only in rounding where drawings
// overlap on pixels that are not opaque in the group. That cannot happen when the layer holds
// one drawing (each pixel is blended once either way), or when it begins with an opaque fill
// of its whole clip (every later blend lands on opaque pixels, where both ways agree).
bool draws_direct(const std::vector<SceneCommand>& commands, std::size_t at, const Affine& base) {
    const auto& push = std::get<scene_cmd::PushLayer>(commands[at]);
    // An opacity below 1 (or NaN) needs the group to fade the whole layer, and a push with no
    // command after it gets a group too.
    if (!(push.opacity >= 1.0f) || at + 1 >= commands.size())
        return false;
    const auto clip = pixel_box(push.clip, base * push.transform);
    if (!clip || clip->width() <= 0.0 || clip->height() <= 0.0)
        return false;
    const auto& first = commands[at + 1];
    // True when exactly one command sits between this push and a pop directly after it.
    const bool single = at + 2 < commands.size() && std::holds_alternative<scene_cmd::PopLayer>(commands[at + 2]);
    if (single && (std::holds_alternative<scene_cmd::Text>(first) || std::holds_alternative<scene_cmd::Fill>(first)))
        return true;
    const auto* fill = std::get_if<scene_cmd::Fill>(&first);
    if (!fill || !finite(fill->color) || !(fill->color.a >= 1.0f))
        return false;
    const auto box = pixel_box(fill->shape, base * fill->transform);
    // The fill's own pixel box must cover the clip on every side.
    return box && box->x0 <= clip->x0 && box->y0 <= clip->y0 && box->x1 >= clip->x1 && box->y1 >= clip->y1;
}

} // namespace

void replay_scene(cairo_t* cr, const Scene& scene, const Affine& base) {
    // Per open layer: whether a group was pushed for it and its opacity.
    struct Open {
        bool pushed;
        float opacity;
    };
    std::vector<Open> layers;
    std::optional<pango_text::RunPainter> text; // made at the first run
    const auto& commands = scene.commands();
    // Iterated by index because draws_direct looks ahead from a push to the commands after it.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const auto& command = commands[i];
        // Fill and stroke each wrap their work in save/restore so matrix, colour and stroke
        // settings never leak into the next command.
        if (const auto* f = std::get_if<scene_cmd::Fill>(&command)) {
            const Affine xf = base * f->transform;
            if (!usable(xf) || !finite_shape(f->shape) || !finite(f->color))
                continue;
            cairo_save(cr);
            set_matrix(cr, xf);
            add_shape(cr, f->shape);
            set_color(cr, f->color);
            cairo_fill(cr);
            cairo_restore(cr);
        } else if (const auto* s = std::get_if<scene_cmd::StrokeShape>(&command)) {
            const Affine xf = base * s->transform;
            if (!usable(xf) || !finite_shape(s->shape) || !finite(s->color) || !usable_stroke(s->stroke))
                continue;
            cairo_save(cr);
            set_matrix(cr, xf);
            add_shape(cr, s->shape);
            set_color(cr, s->color);
            cairo_set_line_width(cr, s->stroke.width);
            cairo_set_line_join(cr, join_of(s->stroke.join));
            cairo_set_line_cap(cr, cap_of(s->stroke.cap));
            cairo_set_miter_limit(cr, s->stroke.miter_limit);
            cairo_set_dash(cr, s->stroke.dashes.data(), static_cast<int>(s->stroke.dashes.size()),
                           s->stroke.dash_offset);
            cairo_stroke(cr);
            cairo_restore(cr);
        } else if (const auto* p = std::get_if<scene_cmd::PushLayer>(&command)) {
            const Affine xf = base * p->transform;
            const bool ok = usable(xf) && finite_shape(p->clip) && finite(p->opacity);
            cairo_save(cr);
            if (ok) {
                set_matrix(cr, xf);
                add_shape(cr, p->clip);
                cairo_clip(cr);
            } else {
                // An unusable clip hides its content rather than letting it spill everywhere.
                cairo_reset_clip(cr);
                cairo_new_path(cr);
                cairo_rectangle(cr, 0, 0, 0, 0);
                cairo_clip(cr);
            }
            // The clip is already fixed in device space, so the matrix is reset; each command
            // inside sets its own matrix within its own save/restore.
            cairo_identity_matrix(cr);
            // A bad clip always gets a group, which is painted back with opacity 0.
            const bool group = !(ok && draws_direct(commands, i, base));
            if (group)
                cairo_push_group(cr);
            layers.push_back({group, ok ? p->opacity : 0.0f});
        } else if (std::holds_alternative<scene_cmd::PopLayer>(command)) {
            // A pop without a matching push is ignored, so it cannot restore a save that was not
            // made for a layer.
            if (layers.empty())
                continue;
            const Open top = layers.back();
            layers.pop_back();
            if (top.pushed) {
                cairo_pop_group_to_source(cr);
                // Clamped to [0, 1]; the value is finite here because a non-finite opacity made ok
                // false and was stored as 0.
                const double alpha = top.opacity < 0.0f ? 0.0 : top.opacity > 1.0f ? 1.0 : top.opacity;
                cairo_paint_with_alpha(cr, alpha);
            }
            cairo_restore(cr);
        } else if (const auto* t = std::get_if<scene_cmd::Text>(&command)) {
            const Affine xf = base * t->transform;
            // Empty text and zero, negative or non-finite font sizes are skipped before any
            // painter is made.
            if (!usable(xf) || !finite(t->color) || t->run.text.empty() || !finite(t->run.font_size) ||
                t->run.font_size <= 0.0f)
                continue;
            cairo_save(cr);
            set_matrix(cr, xf);
            set_color(cr, t->color);
            if (!text)
                text.emplace(cr);
            text->draw(t->run);
            cairo_restore(cr);
        }
    }
    // Layers still open are closed innermost first, exactly as their pops would, so every
    // cairo_save of a layer is matched by a restore before returning.
    while (!layers.empty()) {
        const Open top = layers.back();
        layers.pop_back();
        if (top.pushed) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, top.opacity < 0.0f ? 0.0 : top.opacity > 1.0f ? 1.0 : top.opacity);
        }
        cairo_restore(cr);
    }
}

} // namespace orvu_ui
