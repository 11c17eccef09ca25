#include "detail/PathFlatten.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace lv::gfx {

namespace {

int pieces(double secondDifference, double factor, double tolerance)
{
    const double n = std::ceil(std::sqrt(factor * secondDifference / tolerance));
    if (!(n >= 1)) return 1;
    return static_cast<int>(std::min(n, 1000.0));
}

double length(Point p) { return std::hypot(p.x, p.y); }

// How far to move `here`, a point of a curve between `before` and `after`,
// the points a piece before and after it, so that the pieces give back the
// bend their chords cut off: that holds two thirds of a chord's depth times
// its length, and the second difference before − 2·here + after points to
// the centre of curvature, eight depths long. Never more than `limit` (near a
// cusp the estimate runs away).
inline Point balancingShift(Point before, Point here, Point after, double limit)
{
    const Point shift = (before - here * 2 + after) * (-1.0 / 12);
    const double length2 = shift.x * shift.x + shift.y * shift.y;
    if (!std::isfinite(length2)) return {};
    if (length2 > limit * limit) return shift * (limit / std::sqrt(length2));
    return shift;
}

// A point where lines or curves meet (balanced fit). Where two curves meet
// smoothly it moves by the mean of their shifts; a point where a line meets
// stays, as moving it would move the whole line, and so does a corner
// between two curves, whose shifts need not agree.
struct Join {
    size_t line = 0, index = 0; // polyline and point
    Point sum{};
    int curves = 0;
    bool fixed = false;
    Point in{}, out{}; // the directions of the curves arriving and leaving
};

bool smooth(Point in, Point out)
{
    const double turn = in.x * out.y - in.y * out.x, along = in.x * out.x + in.y * out.y;
    return along > 0 && std::fabs(turn) <= 1e-4 * along;
}

// Moves the joins of each polyline, which come in order, one polyline after
// the other. Filling closes every polyline: its two ends are one point when
// it comes back to its start, else they meet the closing line.
void settleJoins(std::vector<Polyline>& lines, std::vector<Join>& joins)
{
    for (size_t first = 0, end = 0; first < joins.size(); first = end) {
        while (end < joins.size() && joins[end].line == joins[first].line) ++end;
        auto& points = lines[joins[first].line].points;
        Join& front = joins[first];
        Join& back = joins[end - 1];
        if (points.size() < 2 || &front == &back) continue;
        if (points.front() == points.back()) {
            front.sum = back.sum = front.sum + back.sum;
            front.curves = back.curves = front.curves + back.curves;
            front.fixed = back.fixed = front.fixed || back.fixed;
            front.in = back.in;
            back.out = front.out;
        } else {
            front.fixed = back.fixed = true;
        }
        for (size_t k = first; k < end; ++k) {
            const Join& j = joins[k];
            if (j.curves == 2 && !j.fixed && smooth(j.in, j.out)) points[j.index] = points[j.index] + j.sum * 0.5;
        }
    }
}

} // namespace

std::vector<Polyline> flattenPath(const Path& path, const AffineTransform& t, double tolerance, FlattenFit fit)
{
    const bool balanced = fit == FlattenFit::balanced;
    std::vector<Polyline> out;
    std::vector<Join> joins; // balanced fit only
    Point start{};
    // A join at the last point of the last polyline.
    const auto join = [&] {
        if (balanced) joins.push_back({out.size() - 1, out.back().points.size() - 1});
    };
    const auto begin = [&](Point p) {
        out.push_back({{p}, false, false});
        join();
    };
    const auto current = [&]() -> Polyline& {
        if (out.empty()) begin(start);
        return out.back();
    };
    // What a line (no shift) or a curve leaving in direction `out` asks of
    // its first point.
    const auto ask = [&](std::optional<Point> shift, Point out = {}) {
        if (!balanced) return;
        if (shift) {
            joins.back().sum = joins.back().sum + *shift;
            joins.back().out = out;
            ++joins.back().curves;
        } else {
            joins.back().fixed = true;
        }
    };
    // The last point of a line (no shift) or of a curve arriving in direction `in`.
    const auto end = [&](Polyline& p, Point q, std::optional<Point> shift, Point in = {}) {
        p.points.push_back(q);
        if (!balanced) return;
        join();
        if (shift) {
            joins.back().sum = *shift;
            joins.back().in = in;
            joins.back().curves = 1;
        } else {
            joins.back().fixed = true;
        }
    };
    // The points of a curve after its start, `at` giving the point at u in
    // 0 ... 1 (and beyond, for the neighbours of its ends); it leaves its
    // start in direction `out` and arrives at its end in direction `in`.
    const double limit = tolerance * (2.0 / 3.0);
    const auto curve = [&](Polyline& p, int n, Point b, Point out, Point in, auto at) {
        if (!balanced) {
            for (int i = 1; i < n; ++i) p.points.push_back(at(double(i) / n));
            p.points.push_back(b);
            return;
        }
        const double step = 1.0 / n;
        Point before = at(-step), here = p.points.back(), after = at(step);
        ask(balancingShift(before, here, after, limit), out);
        for (int i = 1; i < n; ++i) {
            before = here;
            here = after;
            after = at(double(i + 1) / n);
            p.points.push_back(here + balancingShift(before, here, after, limit));
        }
        end(p, b, balancingShift(here, b, at(1 + step), limit), in);
    };
    // The first of the directions that is not zero.
    const auto direction = [](std::initializer_list<Point> candidates) {
        for (const Point d : candidates)
            if (d.x != 0 || d.y != 0) return d;
        return Point{};
    };
    for (const PathElement& e : path.elements()) {
        switch (e.kind) {
        case PathElement::Kind::moveTo:
            start = t.apply(e.points[0]);
            begin(start);
            break;
        case PathElement::Kind::lineTo: {
            Polyline& p = current();
            ask(std::nullopt);
            end(p, t.apply(e.points[0]), std::nullopt);
            p.drawn = true;
            break;
        }
        case PathElement::Kind::quadCurveTo: {
            Polyline& p = current();
            const Point a = p.points.back(), c = t.apply(e.points[0]), b = t.apply(e.points[1]);
            const int n = pieces(length(a - c * 2 + b), 0.25, tolerance);
            curve(p, n, b, direction({c - a, b - a}), direction({b - c, b - a}), [&](double u) {
                const double v = 1 - u;
                return a * (v * v) + c * (2 * u * v) + b * (u * u);
            });
            p.drawn = true;
            break;
        }
        case PathElement::Kind::curveTo: {
            Polyline& p = current();
            const Point a = p.points.back(), c1 = t.apply(e.points[0]), c2 = t.apply(e.points[1]), b = t.apply(e.points[2]);
            const double dd = std::max(length(a - c1 * 2 + c2), length(c1 - c2 * 2 + b));
            const int n = pieces(dd, 0.75, tolerance);
            curve(p, n, b, direction({c1 - a, c2 - a, b - a}), direction({b - c2, b - c1, b - a}), [&](double u) {
                const double v = 1 - u;
                return a * (v * v * v) + c1 * (3 * u * v * v) + c2 * (3 * u * u * v) + b * (u * u * u);
            });
            p.drawn = true;
            break;
        }
        case PathElement::Kind::closeSubpath:
            if (!out.empty()) {
                out.back().closed = true;
                // A later line continues from the start, in a new subpath.
                start = out.back().points.front();
                begin(start);
            }
            break;
        }
    }
    settleJoins(out, joins);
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
