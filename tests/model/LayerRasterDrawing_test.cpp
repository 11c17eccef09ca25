#include "model/LayerRasterDrawing.h"

#include "model/ImportedImage.h"
#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace lv {
namespace {

using gfx::InterpolationQuality;
using gfx::PixelFormat;
using gfx::Rect;

gfx::ImageRef colourImage(int w, int h, uint32_t seed)
{
    auto bitmap = gfx::Bitmap::make(w, h, PixelFormat::rgba8Premultiplied);
    std::mt19937 rng(seed);
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = bitmap->data() + 4 * i;
        p[3] = static_cast<uint8_t>(rng() | 1);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rng() % (p[3] + 1));
    }
    return std::move(*bitmap).intoImage();
}

TEST(LayerRasterDrawing, InterpolationForSamplingAndScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        LayerSampling sampling;
        bool unrotated;
        double scale;
        InterpolationQuality expected;
    };
    const Case cases[] = {
        {LayerSampling::nearest, false, 0.125, InterpolationQuality::none},
        {LayerSampling::smooth, true, 1.0, InterpolationQuality::none},
        {LayerSampling::high, true, 1.0005, InterpolationQuality::none},
        {LayerSampling::high, false, 1.0, InterpolationQuality::low}, // rotated: 1 is not above 1
        {LayerSampling::high, true, 0.5, InterpolationQuality::low},
        {LayerSampling::high, true, 2.0, InterpolationQuality::high},
        {LayerSampling::smooth, true, 2.0, InterpolationQuality::low},
        {LayerSampling::smooth, true, nan, InterpolationQuality::low},
        {LayerSampling::high, true, nan, InterpolationQuality::high},
    };
    for (const Case& c : cases)
        EXPECT_EQ(interpolationQuality(c.sampling, c.unrotated, c.scale), c.expected) << int(c.sampling) << " " << c.scale;
}

TEST(LayerRasterDrawing, DownsampledSourcesAndTheirRatios)
{
    const gfx::ImageRef raster = colourImage(800, 600, 1);
    EXPECT_EQ(downsampledDrawingSource(raster, LayerSampling::nearest, 100, 1).level, 0); // 0.125, but Nearest
    const DownsampledSource smooth = downsampledDrawingSource(raster, LayerSampling::smooth, 100, 1);
    EXPECT_EQ(smooth.level, 3);
    EXPECT_EQ(smooth.image->width(), 100);
    EXPECT_EQ(downsampledDrawingSource(raster, LayerSampling::high, 0.8, 1).level, 6);
    const DownsampledSource odd = downsampledDrawingSource(colourImage(5, 4, 2), LayerSampling::high, 2, 1);
    EXPECT_EQ(odd.level, 1);
    EXPECT_EQ(odd.image->width(), 3);
    EXPECT_DOUBLE_EQ(odd.widthRatio, 1.2);
    EXPECT_DOUBLE_EQ(odd.heightRatio, 1.0);
}

// Whole-pixel placements at scale 1: the raster lands in the box, mirrored about
// the box centre by flipX, upside down by flipY, in quarter turns by the rotation.
TEST(LayerRasterDrawing, RasterPlacedByTheTransform)
{
    const int w = 6, h = 4;
    const gfx::ImageRef raster = colourImage(w, h, 3);
    for (double rotation : {0.0, 90.0, -270.0})
        for (int flips = 0; flips < 4; ++flips) {
            LayerTransform t;
            t.origin = {3, 5};
            t.size = {w, h};
            t.rotation = rotation;
            t.flipX = flips & 1;
            t.flipY = flips & 2;
            auto context = gfx::Context::make(16, 16, PixelFormat::rgba8Premultiplied);
            ASSERT_TRUE(drawLayerRaster(raster, t, LayerBlendMode::normal, nullptr, *context, t.center(), 1, 1));
            // Expected: each raster pixel centre through the transform's own map.
            std::vector<uint8_t> expected(16 * 16 * 4, 0);
            const gfx::AffineTransform map = t.affineTransform(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const gfx::Point d = map.apply({x + 0.5, y + 0.5});
                    std::memcpy(&expected[(int(std::floor(d.y)) * 16 + int(std::floor(d.x))) * 4], raster->pixels().row(y) + x * 4, 4);
                }
            EXPECT_TRUE(test::picturesNear(context->bitmap().view(), gfx::PixelView::rgba(expected.data(), 16, 16, 64),
                                                0, "layer-raster-r" + std::to_string(int(rotation)) + "-f" + std::to_string(flips)));
        }
}

// A mask raster in the layer's pixel frame clips the layer; drawLayerMask
// paints white through the same mask.
TEST(LayerRasterDrawing, MasksClipLayersAndPaintWhite)
{
    auto bitmap = gfx::Bitmap::make(4, 2, PixelFormat::gray8);
    const uint8_t values[8] = {0, 255, 128, 255, 255, 0, 255, 64};
    std::memcpy(bitmap->data(), values, 8);
    const gfx::ImageRef mask = std::move(*bitmap).intoImage();
    auto white = gfx::Bitmap::make(4, 2, PixelFormat::rgba8Premultiplied);
    std::memset(white->data(), 255, 32);
    const gfx::ImageRef raster = std::move(*white).intoImage();
    LayerTransform t;
    t.origin = {2, 1};
    t.size = {4, 2};
    t.sampling = LayerSampling::nearest;

    auto colour = gfx::Context::make(8, 4, PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(drawLayerRaster(raster, t, LayerBlendMode::normal, mask, *colour, t.center(), 1, 1));
    auto gray = gfx::Context::make(8, 4, PixelFormat::gray8);
    ASSERT_TRUE(drawLayerMask(mask, t, *gray));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(colour->bitmap().row(1 + y)[(2 + x) * 4 + 3], values[y * 4 + x]);
            EXPECT_EQ(gray->bitmap().row(1 + y)[2 + x], values[y * 4 + x]);
        }
    EXPECT_EQ(gray->bitmap().row(0)[0], 0);
}

// Drawn into an empty bitmap of its own size, a snapshot looks like its
// materialized pixels: the base only where no patch lies, the patches over it.
TEST(LayerRasterDrawing, SnapshotDrawingMatchesItsPixels)
{
    const gfx::ImageRef base = colourImage(300, 280, 4);
    const ImportedImage asset{base, nullptr, "Layer", nullptr};
    std::vector<BrushPatch> patches;
    for (const TileIndex& t : RasterSnapshot::tilesCovering(Rect(200, 200, 100, 80)))
        patches.push_back({Rect(t.column * 256.0, t.row * 256.0, 256, 256).intersection(Rect(200, 200, 100, 80)), nullptr});
    for (BrushPatch& p : patches) p.image = colourImage(int(p.rect.width()), int(p.rect.height()), 5);
    auto snapshot = RasterSnapshot::withPatches(&asset, patches, false, Rect(0, 0, 300, 280), Rect(0, 0, 300, 280), 0);
    ASSERT_TRUE(snapshot);
    auto context = gfx::Context::make(300, 280, PixelFormat::rgba8Premultiplied);
    context->setInterpolationQuality(InterpolationQuality::none);
    ASSERT_TRUE(drawRasterSnapshot(snapshot->get(), nullptr, *context, nullptr, Rect(0, 0, 300, 280)));
    EXPECT_TRUE(test::picturesNear(context->bitmap().view(), *(*snapshot)->materializedPixels(), 0, "snapshot-drawing"));
    EXPECT_EQ(snapshotRectInDestination(**snapshot, Rect(150, 0, 150, 140), Rect(10, 20, 600, 560)), Rect(310, 20, 300, 280));
}

} // namespace
} // namespace lv
