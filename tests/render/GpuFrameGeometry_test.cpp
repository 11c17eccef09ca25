// Where a graphics-processor frame puts the document: the surface size, the
// mapping, and the resolution the layer stack is composed at.
#include "render/GpuFrameGeometry.h"

#include <gtest/gtest.h>

namespace lv::test {
namespace {

TEST(GpuFrameGeometry, SurfaceSizesRoundHalvesAwayAndAreAtLeastOnePixel)
{
    EXPECT_EQ(gpuSurfaceSize(100.4, 50.5, 2), (GpuSurfaceSize{201, 101}));
    EXPECT_EQ(gpuSurfaceSize(0, 0, 2), (GpuSurfaceSize{1, 1}));
    EXPECT_EQ(gpuSurfaceSize(800, 600, 1.5), (GpuSurfaceSize{1200, 900}));
}

TEST(GpuFrameGeometry, TheMappingPlacesTheDocumentWhereTheProcessorFrameDoes)
{
    CanvasViewGeometry view{{400, 300}, 2, 3, {10, -5}};
    const gfx::AffineTransform m = gpuFrameMapping(view, 100, 50);
    const gfx::Point o = view.origin(100, 50);
    EXPECT_DOUBLE_EQ(m.a, 3);
    EXPECT_DOUBLE_EQ(m.tx, o.x * 2);
    EXPECT_DOUBLE_EQ(m.ty, o.y * 2);
}

TEST(GpuFrameGeometry, FromZoomTwoTheStackIsComposedPerDocumentPixel)
{
    struct Case {
        double zoom;
        bool documentResolution;
    } cases[] = {{2, true}, {1.99, false}, {0.25, false}, {8, true}};
    for (const Case& c : cases) {
        CanvasViewGeometry view{{400, 300}, 1, c.zoom, {}};
        const gfx::AffineTransform m = gpuFrameMapping(view, 100, 50);
        const GpuStackPlacement p = gpuStackPlacement(view, m);
        EXPECT_EQ(p.documentResolution, c.documentResolution) << c.zoom;
        EXPECT_DOUBLE_EQ(p.scale, c.documentResolution ? 1 : c.zoom) << c.zoom;
        EXPECT_EQ(p.mapping, c.documentResolution ? gfx::AffineTransform::identity() : m) << c.zoom;
    }
}

} // namespace
} // namespace lv::test
