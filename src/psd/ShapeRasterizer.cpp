#include "psd/ShapeRasterizer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lv::psd {

namespace {

using gfx::Point;

struct Edge {
    double x0, y0, x1, y1; // y0 < y1
    int direction;
};

struct Polyline {
    std::vector<Point> points;
    bool closed = false;
};

double length(Point p) { return std::hypot(p.x, p.y); }

class Flattener {
public:
    bool ok = true;
    std::vector<Polyline> lines;
    size_t points = 0;

    void add(Point p)
    {
        if (lines.empty()) lines.push_back({});
        if (++points > maxShapeEdges) ok = false;
        if (ok) lines.back().points.push_back(p);
    }
    void run(const gfx::Path& path)
    {
        Point current{}, start{};
        for (const gfx::PathElement& e : path.elements()) {
            if (!ok) return;
            switch (e.kind) {
            case gfx::PathElement::Kind::moveTo:
                lines.push_back({});
                current = start = e.points[0];
                add(current);
                break;
            case gfx::PathElement::Kind::lineTo:
                current = e.points[0];
                add(current);
                break;
            case gfx::PathElement::Kind::quadCurveTo: {
                const Point c = e.points[0], end = e.points[1];
                cubic(current, current + (c - current) * (2.0 / 3), end + (c - end) * (2.0 / 3), end);
                current = end;
                break;
            }
            case gfx::PathElement::Kind::curveTo:
                cubic(current, e.points[0], e.points[1], e.points[2]);
                current = e.points[2];
                break;
            case gfx::PathElement::Kind::closeSubpath:
                if (!lines.empty()) lines.back().closed = true;
                current = start;
                lines.push_back({});
                add(current);
                break;
            }
        }
    }

private:
    void cubic(Point p0, Point p1, Point p2, Point p3)
    {
        const double dd = std::max(length(p0 - p1 * 2 + p2), length(p1 - p2 * 2 + p3));
        const double n = std::clamp(std::ceil(std::sqrt(dd * 0.75 / 0.05)), 1.0, 256.0);
        const int steps = std::isfinite(n) ? int(n) : 1;
        for (int i = 1; i <= steps && ok; ++i) {
            const double t = double(i) / steps, u = 1 - t;
            add(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
        }
    }
};

class EdgeList {
public:
    std::vector<Edge> edges;
    bool ok = true;

    void polygon(const std::vector<Point>& pts)
    {
        for (size_t i = 0; i < pts.size(); ++i) line(pts[i], pts[(i + 1) % pts.size()]);
    }
    void line(Point a, Point b)
    {
        if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
            return;
        if (edges.size() >= maxShapeEdges) {
            ok = false;
            return;
        }
        if (a.y < b.y) edges.push_back({a.x, a.y, b.x, b.y, 1});
        else edges.push_back({b.x, b.y, a.x, a.y, -1});
    }
    // Adds a convex polygon oriented so that every piece of a stroke winds the same way.
    void positivePolygon(std::vector<Point> pts)
    {
        double area = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Point& p = pts[i];
            const Point& q = pts[(i + 1) % pts.size()];
            area += p.x * q.y - q.x * p.y;
        }
        if (area == 0 || !std::isfinite(area)) return;
        if (area < 0) std::reverse(pts.begin(), pts.end());
        polygon(pts);
    }
};

void strokeGeometry(const std::vector<Polyline>& lines, double lineWidth, EdgeList& out)
{
    const double hw = lineWidth / 2;
    if (!(hw > 0)) return;
    for (const Polyline& line : lines) {
        std::vector<Point> p;
        for (const Point& q : line.points)
            if (p.empty() || q != p.back()) p.push_back(q);
        if (line.closed && p.size() > 1 && p.front() == p.back()) p.pop_back();
        if (p.size() < 2) continue;
        const size_t segments = line.closed ? p.size() : p.size() - 1;
        auto direction = [&](size_t i) {
            const Point d = p[(i + 1) % p.size()] - p[i];
            return d * (1 / length(d));
        };
        for (size_t i = 0; i < segments && out.ok; ++i) {
            const Point a = p[i], b = p[(i + 1) % p.size()];
            const Point d = direction(i);
            const Point n{-d.y * hw, d.x * hw};
            out.positivePolygon({a + n, b + n, b - n, a - n});
        }
        // Joins at every vertex between two segments.
        const size_t first = line.closed ? 0 : 1;
        const size_t last = line.closed ? p.size() : p.size() - 1;
        for (size_t v = first; v < last && out.ok; ++v) {
            const size_t inSeg = (v + p.size() - 1) % p.size();
            const Point d0 = direction(inSeg), d1 = direction(v);
            const double cross = d0.x * d1.y - d0.y * d1.x;
            if (std::fabs(cross) < 1e-12 && d0.x * d1.x + d0.y * d1.y > 0) continue;
            const double s = cross > 0 ? -1 : 1;
            const Point n0{-d0.y, d0.x}, n1{-d1.y, d1.x};
            const Point a = p[v] + n0 * (s * hw), b = p[v] + n1 * (s * hw);
            const double cosine = n0.x * n1.x + n0.y * n1.y;
            const double ratio = 1 + cosine > 1e-12 ? length(n0 + n1) / (1 + cosine) : INFINITY;
            if (ratio <= 10) {
                const Point m = p[v] + (n0 + n1) * (s * hw / (1 + cosine));
                out.positivePolygon({p[v], a, m, b});
            } else {
                out.positivePolygon({p[v], a, b});
            }
        }
    }
}

// Coverage (0..1) of edges under the non-zero rule, one pixel row at a time,
// so that no buffer larger than a row is needed.
class CoverageScanner {
public:
    CoverageScanner(std::vector<Edge> edges, int width) : edges_(std::move(edges)), width_(width)
    {
        std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
        direct_.resize(size_t(width) + 2);
        delta_.resize(size_t(width) + 2);
    }

    // Coverage of row y (rows must come in increasing order).
    void row(int y, float* out)
    {
        constexpr int samples = 16;
        std::fill(direct_.begin(), direct_.end(), 0.0f);
        std::fill(delta_.begin(), delta_.end(), 0.0f);
        bool any = false;
        for (int s = 0; s < samples; ++s) {
            const double sy = y + (s + 0.5) / samples;
            while (next_ < edges_.size() && edges_[next_].y0 <= sy) active_.push_back(&edges_[next_++]);
            active_.erase(std::remove_if(active_.begin(), active_.end(), [&](const Edge* e) { return e->y1 <= sy; }),
                          active_.end());
            crossings_.clear();
            for (const Edge* e : active_) {
                const double t = (sy - e->y0) / (e->y1 - e->y0);
                const double x = e->x0 + (e->x1 - e->x0) * t;
                crossings_.push_back({std::isnan(x) ? 0.0 : x, e->direction});
            }
            std::sort(crossings_.begin(), crossings_.end());
            int winding = 0;
            const float w = 1.0f / samples;
            for (size_t i = 0; i + 1 < crossings_.size(); ++i) {
                winding += crossings_[i].second;
                if (winding == 0) continue;
                const double xa = std::clamp(crossings_[i].first, 0.0, double(width_));
                const double xb = std::clamp(crossings_[i + 1].first, 0.0, double(width_));
                if (xb <= xa) continue;
                any = true;
                const int ia = int(xa), ib = int(xb);
                if (ia == ib) {
                    direct_[size_t(ia)] += float(xb - xa) * w;
                } else {
                    direct_[size_t(ia)] += float(ia + 1 - xa) * w;
                    delta_[size_t(ia) + 1] += w;
                    delta_[size_t(ib)] -= w;
                    direct_[size_t(ib)] += float(xb - ib) * w;
                }
            }
        }
        if (!any) {
            std::fill(out, out + width_, 0.0f);
            return;
        }
        float run = 0;
        for (int x = 0; x < width_; ++x) {
            run += delta_[size_t(x)];
            out[x] = std::clamp(run + direct_[size_t(x)], 0.0f, 1.0f);
        }
    }

private:
    std::vector<Edge> edges_;
    int width_;
    std::vector<float> direct_, delta_;
    std::vector<const Edge*> active_;
    std::vector<std::pair<double, int>> crossings_;
    size_t next_ = 0;
};

uint8_t toByte(double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

} // namespace

std::optional<gfx::ImageRef> rasterizeShape(const gfx::Path& path, gfx::Point origin, int width, int height,
                                            const ShapePaint& paint)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) return std::nullopt;

    Flattener flat;
    flat.run(path.transformed(gfx::AffineTransform::translation(-origin.x, -origin.y)));
    if (!flat.ok) return std::nullopt;

    std::optional<CoverageScanner> fillScanner, strokeScanner;
    if (paint.fill) {
        EdgeList edges;
        for (const Polyline& line : flat.lines)
            if (line.points.size() > 1 && edges.ok) edges.polygon(line.points);
        if (!edges.ok) return std::nullopt;
        fillScanner.emplace(std::move(edges.edges), width);
    }
    if (paint.stroke) {
        EdgeList edges;
        strokeGeometry(flat.lines, paint.lineWidth, edges);
        if (!edges.ok) return std::nullopt;
        strokeScanner.emplace(std::move(edges.edges), width);
    }

    const ShapeColor fill = paint.fill.value_or(ShapeColor{});
    const ShapeColor stroke = paint.stroke.value_or(ShapeColor{});
    std::vector<float> fillRow(size_t(width), 0.0f), strokeRow(size_t(width), 0.0f);
    for (int y = 0; y < height; ++y) {
        if (fillScanner) fillScanner->row(y, fillRow.data());
        if (strokeScanner) strokeScanner->row(y, strokeRow.data());
        uint8_t* row = bitmap->row(y);
        for (int x = 0; x < width; ++x) {
            const double cf = fillRow[size_t(x)];
            const double cs = strokeRow[size_t(x)];
            const double under = cf * (1 - cs);
            row[4 * x + 0] = toByte(stroke.red * cs + fill.red * under);
            row[4 * x + 1] = toByte(stroke.green * cs + fill.green * under);
            row[4 * x + 2] = toByte(stroke.blue * cs + fill.blue * under);
            row[4 * x + 3] = toByte(cs + under);
        }
    }
    return std::move(*bitmap).intoImage();
}

} // namespace lv::psd
