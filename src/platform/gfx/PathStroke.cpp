#include "platform/gfx/PathStroke.h"

#include "detail/PathFlatten.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace lv::gfx {

namespace {

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
Point normalLeft(Point d) { return {-d.y, d.x}; }

class Outline {
public:
    Outline(double halfWidth, double tolerance) : hw_(halfWidth)
    {
        const double c = 1 - std::min(1.0, tolerance / std::max(halfWidth, 1e-9));
        const double step = 2 * std::acos(std::clamp(c, -1.0, 1.0));
        circleSteps_ = static_cast<int>(std::clamp(std::ceil(2 * std::numbers::pi / std::max(step, 1e-3)), 8.0, 1024.0));
    }

    // Adds a closed polygon turned so that its signed area is positive.
    void polygon(std::vector<Point> pts)
    {
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) area += cross(pts[i], pts[(i + 1) % pts.size()]);
        if (area == 0) return;
        if (area < 0) std::reverse(pts.begin(), pts.end());
        path_.moveTo(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) path_.lineTo(pts[i]);
        path_.closeSubpath();
    }

    void disc(Point c)
    {
        std::vector<Point> pts;
        for (int i = 0; i < circleSteps_; ++i) {
            const double a = 2 * std::numbers::pi * i / circleSteps_;
            pts.push_back({c.x + hw_ * std::cos(a), c.y + hw_ * std::sin(a)});
        }
        polygon(std::move(pts));
    }

    void body(Point a, Point b, Point d)
    {
        const Point n = normalLeft(d) * hw_;
        polygon({a + n, b + n, b - n, a - n});
    }

    void cap(Point p, Point outward, LineCap cap)
    {
        if (cap == LineCap::round) disc(p);
        if (cap == LineCap::square) {
            const Point n = normalLeft(outward) * hw_, e = outward * hw_;
            polygon({p + n, p + n + e, p - n + e, p - n});
        }
    }

    void join(Point p, Point d0, Point d1, const StrokeStyle& style)
    {
        const double turn = cross(d0, d1), along = dot(d0, d1);
        if (std::fabs(turn) < 1e-12 && along > 0) return; // straight on
        if (style.join == LineJoin::round) {
            disc(p);
            return;
        }
        const double side = turn > 0 ? -1 : 1; // the outer side of the turn
        const Point n0 = normalLeft(d0) * (side * hw_), n1 = normalLeft(d1) * (side * hw_);
        // Miter length over line width is 1 / sin(φ / 2), φ the angle between the segments.
        const double halfCos = (1 + dot(normalLeft(d0) * side, normalLeft(d1) * side)) / 2;
        const bool miter = style.join == LineJoin::miter && halfCos > 1e-12 &&
                           1 / std::sqrt(halfCos) <= std::max(style.miterLimit, 1.0);
        if (miter) {
            const Point m = p + (n0 + n1) * (1 / (2 * halfCos));
            polygon({p, p + n0, m, p + n1});
        } else {
            polygon({p, p + n0, p + n1});
        }
    }

    Path take() { return std::move(path_); }

private:
    double hw_;
    int circleSteps_;
    Path path_;
};

Point unit(Point v)
{
    const double l = std::hypot(v.x, v.y);
    return {v.x / l, v.y / l};
}

} // namespace

Path strokeOutline(const Path& path, const StrokeStyle& style, double tolerance)
{
    const double hw = style.width / 2;
    if (!(hw > 0) || !std::isfinite(hw)) return {};
    Outline out(hw, tolerance);
    for (Polyline line : flattenPath(path, AffineTransform::identity(), tolerance)) {
        auto& pts = line.points;
        pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
        if (line.closed && pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
        if (pts.size() < 2) {
            // A dot: only round and square caps show a line of zero length.
            if (line.drawn && !pts.empty()) out.cap(pts[0], {1, 0}, style.cap), out.cap(pts[0], {-1, 0}, style.cap);
            continue;
        }
        const size_t n = pts.size();
        const size_t segments = line.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % n];
            out.body(a, b, unit(b - a));
        }
        for (size_t i = line.closed ? 0 : 1; i < (line.closed ? n : n - 1); ++i) {
            const Point prev = pts[(i + n - 1) % n], p = pts[i], next = pts[(i + 1) % n];
            out.join(p, unit(p - prev), unit(next - p), style);
        }
        if (!line.closed) {
            out.cap(pts.front(), unit(pts.front() - pts[1]), style.cap);
            out.cap(pts.back(), unit(pts.back() - pts[n - 2]), style.cap);
        }
    }
    return out.take();
}

} // namespace lv::gfx
