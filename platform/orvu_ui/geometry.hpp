#pragma once
// Plane geometry shared by the scene, layout, events and widgets. Logical pixels as 64-bit floats.

#include <array>

namespace orvu_ui {

struct Point {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Half-open rectangle: contains (x, y) when x0 <= x < x1 and y0 <= y < y1.
struct Rect {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    static Rect from_origin_size(double x, double y, double w, double h) { return {x, y, x + w, y + h}; }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    bool contains(double x, double y) const { return contains(Point{x, y}); }
    bool is_empty() const { return !(x1 > x0 && y1 > y0); }
    // Corners ordered so that x0 <= x1 and y0 <= y1.
    Rect normalized() const;
    Rect inset(double left, double top, double right, double bottom) const {
        return {x0 + left, y0 + top, x1 - right, y1 - bottom};
    }
    Rect inset(double d) const { return inset(d, d, d, d); }
    Point center() const { return {(x0 + x1) / 2.0, (y0 + y1) / 2.0}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Affine map x' = a*x + c*y + e, y' = b*x + d*y + f (the usual 2-D matrix order).
struct Affine {
    std::array<double, 6> m{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};

    static Affine identity() { return {}; }
    static Affine translate(double tx, double ty) { return {{1.0, 0.0, 0.0, 1.0, tx, ty}}; }
    static Affine scale(double sx, double sy) { return {{sx, 0.0, 0.0, sy, 0.0, 0.0}}; }
    // this ∘ other: `other` applies first.
    Affine then_after(const Affine& other) const;
    Affine operator*(const Affine& other) const { return then_after(other); }
    // The map followed by a translation, and a translation followed by the map.
    Affine pre_translate(double tx, double ty) const { return then_after(translate(tx, ty)); }
    Affine post_translate(double tx, double ty) const { return translate(tx, ty).then_after(*this); }
    Point map_point(Point p) const;
    Point map_point(double x, double y) const { return map_point(Point{x, y}); }
    // The bounding box of the four mapped corners.
    Rect map_rect(const Rect& r) const;
    bool is_identity() const { return *this == Affine{}; }
    friend bool operator==(const Affine&, const Affine&) = default;
};

} // namespace orvu_ui
