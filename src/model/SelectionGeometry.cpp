#include "model/SelectionGeometry.h"

#include "platform/gfx/PathBounds.h"
#include "platform/gfx/PathPolygons.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lv {

namespace {

namespace cl = ClipperLib;

// Integer coordinates at 1/256 pixel: fine enough for any edge a selection
// draws, and ±100,000,000 pixels stay inside Clipper's fast 62-bit range.
constexpr double scale = 256;
constexpr double maxCoordinate = 100'000'000;
constexpr double flattening = 0.05;

OutlineError tooDetailed() { return {outlineTooDetailedMessage}; }
OutlineError outOfRange() { return {"That selection lies too far outside the canvas."}; }

Expected<cl::Paths, OutlineError> toClipper(const gfx::Path& path)
{
    if (gfx::pathPolygonPointCount(path, flattening) > maxOutlinePoints) return unexpected(tooDetailed());
    cl::Paths out;
    for (const gfx::Polygon& polygon : gfx::pathPolygons(path, flattening)) {
        cl::Path p;
        p.reserve(polygon.size());
        for (const gfx::Point& q : polygon) {
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > maxCoordinate ||
                std::fabs(q.y) > maxCoordinate)
                return unexpected(outOfRange());
            p.push_back({static_cast<cl::cInt>(std::llround(q.x * scale)), static_cast<cl::cInt>(std::llround(q.y * scale))});
        }
        out.push_back(std::move(p));
    }
    return out;
}

gfx::Path fromClipper(const cl::Paths& paths)
{
    gfx::Path path;
    for (const cl::Path& p : paths) {
        if (p.size() < 3) continue;
        path.moveTo({double(p[0].X) / scale, double(p[0].Y) / scale});
        for (size_t i = 1; i < p.size(); ++i) path.lineTo({double(p[i].X) / scale, double(p[i].Y) / scale});
        path.closeSubpath();
    }
    return path;
}

uint64_t pointCount(const cl::Paths& paths)
{
    uint64_t n = 0;
    for (const cl::Path& p : paths) n += p.size();
    return n;
}

// Clipper reports what it cannot do by throwing; nothing of it leaves here.
template <class Fn>
Expected<cl::Paths, OutlineError> guarded(Fn&& fn)
{
    try {
        cl::Paths out;
        std::forward<Fn>(fn)(out);
        if (pointCount(out) > maxOutlinePoints) return unexpected(tooDetailed());
        return out;
    } catch (const std::bad_alloc&) {
        return unexpected(tooDetailed());
    } catch (const std::exception&) {
        return unexpected(outOfRange());
    }
}

Expected<cl::Paths, OutlineError> normalised(const cl::Paths& paths)
{
    return guarded([&](cl::Paths& out) { cl::SimplifyPolygons(paths, out, cl::pftNonZero); });
}

} // namespace

Expected<gfx::Path, OutlineError> combineOutlines(const gfx::Path& a, const gfx::Path& b, OutlineOperation op)
{
    const cl::Paths subject = LV_TRY(toClipper(a));
    const cl::Paths clip = LV_TRY(toClipper(b));
    if (pointCount(subject) + pointCount(clip) > maxOutlinePoints) return unexpected(tooDetailed());
    const cl::ClipType type = op == OutlineOperation::unite      ? cl::ctUnion
                              : op == OutlineOperation::subtract ? cl::ctDifference
                                                                 : cl::ctIntersection;
    const cl::Paths result = LV_TRY(guarded([&](cl::Paths& out) {
        cl::Clipper clipper;
        clipper.AddPaths(subject, cl::ptSubject, true);
        clipper.AddPaths(clip, cl::ptClip, true);
        clipper.Execute(type, out, cl::pftNonZero, cl::pftNonZero);
    }));
    return fromClipper(result);
}

Expected<gfx::Path, OutlineError> clipOutline(const gfx::Path& path, const gfx::Rect& rect)
{
    const gfx::Rect box = gfx::pathOutlineBounds(path);
    if (!box.isNull() && box.minX() >= rect.minX() && box.minY() >= rect.minY() && box.maxX() <= rect.maxX() &&
        box.maxY() <= rect.maxY())
        return path;
    gfx::Path frame;
    frame.addRect(rect);
    return combineOutlines(path, frame, OutlineOperation::intersect);
}

Expected<gfx::Path, OutlineError> offsetOutline(const gfx::Path& path, double distance)
{
    if (!std::isfinite(distance) || std::fabs(distance) > maxCoordinate) return unexpected(outOfRange());
    const cl::Paths input = LV_TRY(toClipper(path));
    const cl::Paths area = LV_TRY(normalised(input));
    if (distance == 0) return fromClipper(area);
    // A round corner takes π / acos(1 − tolerance / distance) points a full
    // turn; a traced outline turns a quarter at every pixel corner, so the
    // tolerance grows until the corners fit the point limit.
    const double delta = std::fabs(distance) * scale;
    const double corners = double(pointCount(area));
    double tolerance = 0.005 * scale;
    const auto pointsPerTurn = [&](double t) {
        return t >= delta ? 4.0 : std::numbers::pi / std::acos(1 - t / delta);
    };
    while (corners * (1 + pointsPerTurn(tolerance) / 4) > double(maxOutlinePoints) && tolerance < 0.25 * scale)
        tolerance *= 2;
    if (corners * (1 + pointsPerTurn(tolerance) / 4) > double(maxOutlinePoints)) return unexpected(tooDetailed());
    const cl::Paths result = LV_TRY(guarded([&](cl::Paths& out) {
        cl::ClipperOffset offset(2.0, tolerance);
        offset.AddPaths(area, cl::jtRound, cl::etClosedPolygon);
        offset.Execute(out, distance * scale);
    }));
    return fromClipper(result);
}

double outlineArea(const gfx::Path& path)
{
    const auto input = toClipper(path);
    if (!input) return 0;
    const auto area = normalised(*input);
    if (!area) return 0;
    double sum = 0;
    for (const cl::Path& p : *area) sum += cl::Area(p);
    return std::fabs(sum) / (scale * scale);
}

} // namespace lv
