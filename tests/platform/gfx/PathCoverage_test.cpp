#include "platform/gfx/PathCoverage.h"

#include "detail/PathFlatten.h"

#include <gtest/gtest.h>

namespace lv::gfx {

// The edges filling makes: every piece of every polyline, and a closing edge
// where the polyline has more than two points.
uint64_t flattenedEdges(const Path& path, const AffineTransform& t)
{
    uint64_t edges = 0;
    for (const Polyline& line : flattenPath(path, t, 0.1)) {
        edges += line.points.size() - 1;
        if (line.points.size() > 2) ++edges;
    }
    return edges;
}

TEST(PathCoverage, EdgeCountIsFoundWithoutFlatteningAndBoundsIt)
{
    Path shapes;
    shapes.addEllipse(Rect(0, 0, 300, 120));
    shapes.addRect(Rect(5, 5, 10, 10));
    shapes.moveTo({0, 0});
    shapes.quadCurveTo({50, 400}, {100, 0});
    shapes.closeSubpath();
    shapes.lineTo({7, 9}); // a line after a close starts a subpath of its own
    const AffineTransform transforms[] = {AffineTransform::identity(), AffineTransform::scale(40, 3),
                                          AffineTransform::translation(-12.5, 7)};
    for (const AffineTransform& t : transforms) {
        uint64_t pieces = 0;
        for (const Polyline& line : flattenPath(shapes, t, 0.1)) pieces += line.points.size() - 1;
        EXPECT_EQ(flattenedPieceCount(shapes, t, 0.1), pieces);
        const uint64_t edges = flattenedEdges(shapes, t);
        EXPECT_GE(pathEdgeCount(shapes, t), edges);
        EXPECT_LE(pathEdgeCount(shapes, t), edges + 5);
    }
    EXPECT_EQ(pathEdgeCount(Path(), AffineTransform::identity()), 1u);
}

} // namespace lv::gfx
