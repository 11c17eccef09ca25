#pragma once
// A vector outline: subpaths of lines and Bézier curves, as drawing, selection
// outlines, shapes and text use them. A plain value; two paths are equal when
// their elements are equal.

#include "platform/gfx/Geometry.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lv::gfx {

struct PathElement {
    enum class Kind : uint8_t { moveTo, lineTo, quadCurveTo, curveTo, closeSubpath };
    Kind kind = Kind::moveTo;
    // moveTo/lineTo use points[0]; quadCurveTo: control, end; curveTo: control 1, control 2, end.
    std::array<Point, 3> points{};
    // How many of `points` the element uses.
    int pointCount() const
    {
        return kind == Kind::closeSubpath ? 0 : kind == Kind::quadCurveTo ? 2 : kind == Kind::curveTo ? 3 : 1;
    }
    friend bool operator==(const PathElement&, const PathElement&) = default;
};

class Path {
public:
    void moveTo(Point p) { elements_.push_back({PathElement::Kind::moveTo, {p}}); }
    void lineTo(Point p) { elements_.push_back({PathElement::Kind::lineTo, {p}}); }
    void quadCurveTo(Point control, Point end) { elements_.push_back({PathElement::Kind::quadCurveTo, {control, end}}); }
    void curveTo(Point c1, Point c2, Point end) { elements_.push_back({PathElement::Kind::curveTo, {c1, c2, end}}); }
    void closeSubpath() { elements_.push_back({PathElement::Kind::closeSubpath, {}}); }
    void reserve(size_t elements) { elements_.reserve(elements); }
    // A closed rectangle, starting at its top-left corner, clockwise on screen.
    void addRect(const Rect& r);
    // A closed ellipse inscribed in r: four cubic arcs starting at the right
    // end of the horizontal axis, clockwise on screen.
    void addEllipse(const Rect& r);
    // An open polyline through the points (nothing for an empty list).
    void addLines(const std::vector<Point>& points);

    const std::vector<PathElement>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // Bounding box of every point, control points included (null when empty).
    Rect boundingBox() const;
    Path transformed(const AffineTransform& t) const;

    friend bool operator==(const Path&, const Path&) = default;

private:
    std::vector<PathElement> elements_;
};

inline void Path::addRect(const Rect& r)
{
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closeSubpath();
}

inline void Path::addEllipse(const Rect& r)
{
    if (r.isNull()) return;
    // Control distance of a quarter circle drawn with one cubic: 4/3·(√2 − 1).
    constexpr double k = 0.5522847498307936;
    const double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    closeSubpath();
}

inline void Path::addLines(const std::vector<Point>& points)
{
    if (points.empty()) return;
    moveTo(points[0]);
    for (size_t i = 1; i < points.size(); ++i) lineTo(points[i]);
}

inline Rect Path::boundingBox() const
{
    Rect box = Rect::null();
    for (const PathElement& e : elements_)
        for (int i = 0; i < e.pointCount(); ++i) box = box.unionWith(Rect(e.points[i].x, e.points[i].y, 0, 0));
    return box;
}

inline Path Path::transformed(const AffineTransform& t) const
{
    Path out;
    out.elements_ = elements_;
    for (PathElement& e : out.elements_)
        for (Point& p : e.points) p = t.apply(p);
    return out;
}

} // namespace lv::gfx
