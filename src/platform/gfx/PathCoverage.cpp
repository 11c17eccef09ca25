#include "platform/gfx/PathCoverage.h"

#include "detail/PathFlatten.h"

#include <algorithm>
#include <cmath>

namespace lv::gfx {

namespace {

constexpr double flatness = 0.1; // pixels

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

uint64_t pathEdgeCount(const Path& path, const AffineTransform& transform)
{
    // Every subpath, begun by a move or by a line after a close, may take a
    // closing edge.
    uint64_t subpaths = 1;
    for (const PathElement& e : path.elements())
        if (e.kind == PathElement::Kind::moveTo || e.kind == PathElement::Kind::closeSubpath) ++subpaths;
    return flattenedPieceCount(path, transform, flatness) + subpaths;
}

PathCoverage::PathCoverage(const Path& path, const AffineTransform& transform, FillRule rule, bool antialias,
                           const IntRect& area)
    : rule_(rule), antialias_(antialias), area_(area)
{
    addPath(path, transform);
    if (edges_.empty() || area.isEmpty()) return;
    double x0 = edges_[0].x0, x1 = x0, y0 = edges_[0].y0, y1 = edges_[0].y1;
    for (const Edge& e : edges_) {
        x0 = std::min({x0, e.x0, e.x1});
        x1 = std::max({x1, e.x0, e.x1});
        y0 = std::min(y0, e.y0);
        y1 = std::max(y1, e.y1);
    }
    const double limit = 4e15; // keeps the casts below defined for any finite input
    const auto whole = [&](double v) { return static_cast<int64_t>(std::clamp(v, -limit, limit)); };
    IntRect box{whole(std::floor(x0)), whole(std::floor(y0)), 0, 0};
    box.width = whole(std::ceil(x1)) - box.x;
    box.height = whole(std::ceil(y1)) - box.y;
    bounds_ = box.intersection(area);
    if (bounds_.isEmpty()) {
        bounds_ = {};
        return;
    }
    bands_.resize(static_cast<size_t>((bounds_.height + bandRows - 1) / bandRows));
    const int64_t lastBand = int64_t(bands_.size()) - 1;
    for (size_t i = 0; i < edges_.size(); ++i) {
        const Edge& e = edges_[i];
        if (e.y1 <= double(bounds_.y) || e.y0 >= double(bounds_.maxY())) continue;
        const double top = std::max(e.y0, double(bounds_.y)) - double(bounds_.y);
        const double bottom = std::min(e.y1, double(bounds_.maxY())) - double(bounds_.y);
        const int64_t b0 = std::clamp<int64_t>(static_cast<int64_t>(top) / bandRows, 0, lastBand);
        const int64_t b1 = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(bottom) - 1) / bandRows, b0, lastBand);
        for (int64_t b = b0; b <= b1; ++b) bands_[static_cast<size_t>(b)].push_back(static_cast<uint32_t>(i));
    }
}

void PathCoverage::addLine(Point a, Point b)
{
    if (!finite(a) || !finite(b) || a.y == b.y) return;
    if (a.y < b.y)
        edges_.push_back({a.x, a.y, b.x, b.y, 1});
    else
        edges_.push_back({b.x, b.y, a.x, a.y, -1});
}

void PathCoverage::addPath(const Path& path, const AffineTransform& t)
{
    // Filling closes every subpath.
    for (const Polyline& line : flattenPath(path, t, flatness)) {
        for (size_t i = 1; i < line.points.size(); ++i) addLine(line.points[i - 1], line.points[i]);
        if (line.points.size() > 2) addLine(line.points.back(), line.points.front());
    }
}

template <class Fn>
void PathCoverage::forEachEdge(int64_t y0, int rows, Fn&& fn) const
{
    const int64_t first = std::max<int64_t>(0, (y0 - bounds_.y) / bandRows);
    const int64_t last = std::min<int64_t>(int64_t(bands_.size()) - 1, (y0 + rows - 1 - bounds_.y) / bandRows);
    for (int64_t b = first; b <= last; ++b)
        for (uint32_t index : bands_[static_cast<size_t>(b)]) {
            const Edge& e = edges_[index];
            // An edge listed on several bands is handled on the first one asked for.
            const double top = std::max(e.y0, double(bounds_.y)) - double(bounds_.y);
            const int64_t own = std::max<int64_t>(first, static_cast<int64_t>(top) / bandRows);
            if (own == b) fn(e);
        }
}

void PathCoverage::rasterizeRows(int64_t y0, int rows, uint8_t* out, size_t stride) const
{
    if (rows <= 0) return;
    const size_t width = static_cast<size_t>(std::max<int64_t>(bounds_.width, 0));
    for (int r = 0; r < rows; ++r) std::fill_n(out + r * stride, width, uint8_t(0));
    if (bounds_.isEmpty()) return;
    // Only the rows within the bounds.
    const int64_t from = std::max(y0, bounds_.y), to = std::min(y0 + rows, bounds_.maxY());
    if (to <= from) return;
    uint8_t* first = out + static_cast<size_t>(from - y0) * stride;
    if (antialias_)
        rowsAntialiased(from, static_cast<int>(to - from), first, stride);
    else
        rowsAliased(from, static_cast<int>(to - from), first, stride);
}

namespace {

// Adds the signed area of a line piece within one pixel row to the cells it
// crosses; acc[i] gets the part right of the piece within cell i, acc[i + 1]
// the rest, so a running sum along the row gives the winding coverage.
void accumulate(float* acc, double xa, double xb, double dy, int64_t width)
{
    if (xa > xb) std::swap(xa, xb);
    const double w = double(width);
    if (xb <= 0) {
        acc[0] += float(dy);
        return;
    }
    if (xa >= w) return;
    const double span = xb - xa;
    if (xa < 0) {
        const double left = dy * (-xa) / span;
        acc[0] += float(left);
        dy -= left;
        xa = 0;
    }
    if (xb > w) {
        dy -= dy * (xb - w) / (xb - xa);
        xb = w;
    }
    const int64_t i0 = std::min(static_cast<int64_t>(xa), width - 1);
    if (xb <= double(i0 + 1)) {
        const double xm = (xa + xb) * 0.5 - double(i0);
        acc[i0] += float(dy * (1 - xm));
        acc[i0 + 1] += float(dy * xm);
        return;
    }
    const double slope = dy / (xb - xa);
    double x = xa;
    for (int64_t i = i0; x < xb; ++i) {
        const double nx = std::min(double(i + 1), xb);
        const double d = slope * (nx - x);
        const double xm = (x + nx) * 0.5 - double(i);
        acc[i] += float(d * (1 - xm));
        acc[i + 1] += float(d * xm);
        x = nx;
    }
}

inline uint8_t coverageByte(float winding, FillRule rule)
{
    float w = std::fabs(winding);
    if (rule == FillRule::evenOdd) {
        w = std::fmod(w, 2.0f);
        if (w > 1) w = 2 - w;
    } else if (w > 1) {
        w = 1;
    }
    return static_cast<uint8_t>(w * 255.0f + 0.5f);
}

} // namespace

void PathCoverage::rowsAntialiased(int64_t y0, int rows, uint8_t* out, size_t stride) const
{
    const int64_t width = bounds_.width;
    const double ox = double(bounds_.x);
    std::vector<float> acc(static_cast<size_t>(rows) * static_cast<size_t>(width + 2), 0.0f);
    const double top = double(y0), bottom = double(y0 + rows);
    forEachEdge(y0, rows, [&](const Edge& e) {
        const double ya = std::max(e.y0, top), yb = std::min(e.y1, bottom);
        if (yb <= ya) return;
        const double slope = (e.x1 - e.x0) / (e.y1 - e.y0);
        const auto xAt = [&](double y) { return e.x0 + (y - e.y0) * slope - ox; };
        for (int64_t r = static_cast<int64_t>(std::floor(ya)); double(r) < yb; ++r) {
            const double ys = std::max(ya, double(r)), ye = std::min(yb, double(r + 1));
            if (ye <= ys) continue;
            float* row = acc.data() + static_cast<size_t>(r - y0) * static_cast<size_t>(width + 2);
            accumulate(row, xAt(ys), xAt(ye), (ye - ys) * e.dir, width);
        }
    });
    for (int r = 0; r < rows; ++r) {
        const float* row = acc.data() + static_cast<size_t>(r) * static_cast<size_t>(width + 2);
        uint8_t* o = out + r * stride;
        float sum = 0;
        for (int64_t x = 0; x < width; ++x) {
            sum += row[x];
            o[x] = coverageByte(sum, rule_);
        }
    }
}

void PathCoverage::rowsAliased(int64_t y0, int rows, uint8_t* out, size_t stride) const
{
    struct Crossing {
        double x;
        int dir;
    };
    std::vector<std::vector<Crossing>> crossings(static_cast<size_t>(rows));
    forEachEdge(y0, rows, [&](const Edge& e) {
        // Rows whose centre line y + 0.5 lies in [e.y0, e.y1).
        const int64_t r0 = std::max<int64_t>(y0, static_cast<int64_t>(std::ceil(e.y0 - 0.5)));
        const int64_t r1 = std::min<int64_t>(y0 + rows, static_cast<int64_t>(std::ceil(e.y1 - 0.5)));
        const double slope = (e.x1 - e.x0) / (e.y1 - e.y0);
        for (int64_t r = r0; r < r1; ++r)
            crossings[static_cast<size_t>(r - y0)].push_back({e.x0 + (double(r) + 0.5 - e.y0) * slope, e.dir});
    });
    const double ox = double(bounds_.x), w = double(bounds_.width);
    for (int r = 0; r < rows; ++r) {
        auto& row = crossings[static_cast<size_t>(r)];
        std::sort(row.begin(), row.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        int winding = 0;
        for (size_t k = 0; k + 1 < row.size(); ++k) {
            winding += row[k].dir;
            const bool inside = rule_ == FillRule::evenOdd ? (winding & 1) != 0 : winding != 0;
            if (!inside) continue;
            // Pixels whose centre x + 0.5 lies in [row[k].x, row[k + 1].x).
            const double a = std::clamp(std::ceil(row[k].x - ox - 0.5), 0.0, w);
            const double b = std::clamp(std::ceil(row[k + 1].x - ox - 0.5), 0.0, w);
            if (b > a) std::fill(out + r * stride + static_cast<size_t>(a), out + r * stride + static_cast<size_t>(b), uint8_t(255));
        }
    }
}

} // namespace lv::gfx
