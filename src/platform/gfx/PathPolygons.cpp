#include "platform/gfx/PathPolygons.h"

#include "detail/PathFlatten.h"

namespace lv::gfx {

std::vector<Polygon> pathPolygons(const Path& path, double tolerance)
{
    std::vector<Polygon> out;
    for (Polyline& line : flattenPath(path, AffineTransform::identity(), tolerance, FlattenFit::balanced)) {
        if (line.points.size() > 1 && line.points.front() == line.points.back()) line.points.pop_back();
        if (line.points.size() >= 3) out.push_back(std::move(line.points));
    }
    return out;
}

uint64_t pathPolygonPointCount(const Path& path, double tolerance)
{
    uint64_t moves = 0;
    for (const PathElement& e : path.elements())
        if (e.kind == PathElement::Kind::moveTo) ++moves;
    return flattenedPieceCount(path, AffineTransform::identity(), tolerance) + moves;
}

Path pathFromPolygons(const std::vector<Polygon>& polygons)
{
    Path path;
    for (const Polygon& polygon : polygons) {
        if (polygon.size() < 3) continue;
        path.addLines(polygon);
        path.closeSubpath();
    }
    return path;
}

} // namespace lv::gfx
