/*
 * Implements the out-of-line Rect and Affine operations: ordering corners, composing maps, and
 * mapping points and rectangles.
 */
#include "platform/orvu_ui/geometry.hpp"

#include <algorithm>

namespace orvu_ui {

Rect Rect::normalized() const {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Affine Affine::then_after(const Affine& o) const {
    const auto& a = m;
    const auto& b = o.m;
    // Matrix product with this on the left: o's translation goes through this's linear part, then
    // this's translation is added, so translate(5,0).then_after(scale(2,2)) maps (1,0) to (7,0).
    return {{a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
             a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5]}};
}

Point Affine::map_point(Point p) const {
    return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]};
}

Rect Affine::map_rect(const Rect& r) const {
    const Point c[4] = {map_point(r.x0, r.y0), map_point(r.x1, r.y0), map_point(r.x0, r.y1), map_point(r.x1, r.y1)};
    Rect out{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const auto& p : c) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

} // namespace orvu_ui
