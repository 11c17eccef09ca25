#include "platform/gfx/PathBounds.h"

#include <cmath>

namespace lv::gfx {

namespace {

struct Box {
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    void add(Point p)
    {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
};

Point quadAt(Point p0, Point c, Point p1, double t)
{
    const double u = 1 - t;
    return p0 * (u * u) + c * (2 * u * t) + p1 * (t * t);
}

Point cubicAt(Point p0, Point c1, Point c2, Point p1, double t)
{
    const double u = 1 - t;
    return p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p1 * (t * t * t);
}

// Parameters in (0, 1) where a quadratic curve's coordinate turns: the root of
// its derivative 2(1−t)(c − p0) + 2t(p1 − c).
template <class Add>
void quadExtremes(double p0, double c, double p1, Add add)
{
    const double denominator = p0 - 2 * c + p1;
    if (denominator == 0) return;
    const double t = (p0 - c) / denominator;
    if (t > 0 && t < 1) add(t);
}

// Parameters in (0, 1) where a cubic curve's coordinate turns: roots of its
// derivative, a quadratic a t² + b t + c.
template <class Add>
void cubicExtremes(double p0, double c1, double c2, double p1, Add add)
{
    const double a = -p0 + 3 * c1 - 3 * c2 + p1;
    const double b = 2 * (p0 - 2 * c1 + c2);
    const double c = c1 - p0;
    const auto addIfInside = [&](double t) {
        if (t > 0 && t < 1) add(t);
    };
    if (std::fabs(a) < 1e-12) {
        if (b != 0) addIfInside(-c / b);
        return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return;
    const double root = std::sqrt(discriminant);
    addIfInside((-b + root) / (2 * a));
    addIfInside((-b - root) / (2 * a));
}

} // namespace

Rect pathOutlineBounds(const Path& path)
{
    if (path.isEmpty()) return Rect::null();
    Box box;
    Point current, subpathStart;
    for (const PathElement& e : path.elements()) {
        switch (e.kind) {
        case PathElement::Kind::moveTo:
            current = subpathStart = e.points[0];
            box.add(current);
            break;
        case PathElement::Kind::lineTo:
            current = e.points[0];
            box.add(current);
            break;
        case PathElement::Kind::quadCurveTo: {
            const Point p0 = current, c = e.points[0], p1 = e.points[1];
            const auto add = [&](double t) { box.add(quadAt(p0, c, p1, t)); };
            quadExtremes(p0.x, c.x, p1.x, add);
            quadExtremes(p0.y, c.y, p1.y, add);
            current = p1;
            box.add(current);
            break;
        }
        case PathElement::Kind::curveTo: {
            const Point p0 = current, c1 = e.points[0], c2 = e.points[1], p1 = e.points[2];
            const auto add = [&](double t) { box.add(cubicAt(p0, c1, c2, p1, t)); };
            cubicExtremes(p0.x, c1.x, c2.x, p1.x, add);
            cubicExtremes(p0.y, c1.y, c2.y, p1.y, add);
            current = p1;
            box.add(current);
            break;
        }
        case PathElement::Kind::closeSubpath:
            current = subpathStart;
            break;
        }
    }
    if (!(box.minX <= box.maxX) || !(box.minY <= box.maxY)) return Rect::null();
    return Rect(box.minX, box.minY, box.maxX - box.minX, box.maxY - box.minY);
}

} // namespace lv::gfx
