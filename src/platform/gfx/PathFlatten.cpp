#include "detail/PathFlatten.h"

#include <algorithm>
#include <cmath>

namespace lv::gfx {

namespace {

int pieces(double secondDifference, double factor, double tolerance)
{
    const double n = std::ceil(std::sqrt(factor * secondDifference / tolerance));
    if (!(n >= 1)) return 1;
    return static_cast<int>(std::min(n, 1000.0));
}

double length(Point p) { return std::hypot(p.x, p.y); }

} // namespace

std::vector<Polyline> flattenPath(const Path& path, const AffineTransform& t, double tolerance)
{
    std::vector<Polyline> out;
    Point start{};
    const auto current = [&]() -> Polyline& {
        if (out.empty()) out.push_back({{start}, false, false});
        return out.back();
    };
    for (const PathElement& e : path.elements()) {
        switch (e.kind) {
        case PathElement::Kind::moveTo:
            start = t.apply(e.points[0]);
            out.push_back({{start}, false, false});
            break;
        case PathElement::Kind::lineTo: {
            Polyline& p = current();
            p.points.push_back(t.apply(e.points[0]));
            p.drawn = true;
            break;
        }
        case PathElement::Kind::quadCurveTo: {
            Polyline& p = current();
            const Point a = p.points.back(), c = t.apply(e.points[0]), b = t.apply(e.points[1]);
            const int n = pieces(length(a - c * 2 + b), 0.25, tolerance);
            for (int i = 1; i < n; ++i) {
                const double u = double(i) / n, v = 1 - u;
                p.points.push_back(a * (v * v) + c * (2 * u * v) + b * (u * u));
            }
            p.points.push_back(b);
            p.drawn = true;
            break;
        }
        case PathElement::Kind::curveTo: {
            Polyline& p = current();
            const Point a = p.points.back(), c1 = t.apply(e.points[0]), c2 = t.apply(e.points[1]), b = t.apply(e.points[2]);
            const double dd = std::max(length(a - c1 * 2 + c2), length(c1 - c2 * 2 + b));
            const int n = pieces(dd, 0.75, tolerance);
            for (int i = 1; i < n; ++i) {
                const double u = double(i) / n, v = 1 - u;
                p.points.push_back(a * (v * v * v) + c1 * (3 * u * v * v) + c2 * (3 * u * u * v) + b * (u * u * u));
            }
            p.points.push_back(b);
            p.drawn = true;
            break;
        }
        case PathElement::Kind::closeSubpath:
            if (!out.empty()) {
                out.back().closed = true;
                // A later line continues from the start, in a new subpath.
                start = out.back().points.front();
                out.push_back({{start}, false, false});
            }
            break;
        }
    }
    // Drop the empty continuations left by closeSubpath.
    out.erase(std::remove_if(out.begin(), out.end(), [](const Polyline& p) { return p.points.size() < 2 && !p.drawn && !p.closed; }),
              out.end());
    return out;
}

uint64_t flattenedPieceCount(const Path& path, const AffineTransform& t, double tolerance)
{
    uint64_t count = 0;
    Point start{}, current{};
    for (const PathElement& e : path.elements()) {
        switch (e.kind) {
        case PathElement::Kind::moveTo:
            start = current = t.apply(e.points[0]);
            break;
        case PathElement::Kind::lineTo:
            current = t.apply(e.points[0]);
            ++count;
            break;
        case PathElement::Kind::quadCurveTo: {
            const Point c = t.apply(e.points[0]), b = t.apply(e.points[1]);
            count += static_cast<uint64_t>(pieces(length(current - c * 2 + b), 0.25, tolerance));
            current = b;
            break;
        }
        case PathElement::Kind::curveTo: {
            const Point c1 = t.apply(e.points[0]), c2 = t.apply(e.points[1]), b = t.apply(e.points[2]);
            const double dd = std::max(length(current - c1 * 2 + c2), length(c1 - c2 * 2 + b));
            count += static_cast<uint64_t>(pieces(dd, 0.75, tolerance));
            current = b;
            break;
        }
        case PathElement::Kind::closeSubpath:
            current = start;
            break;
        }
    }
    return count;
}

} // namespace lv::gfx
