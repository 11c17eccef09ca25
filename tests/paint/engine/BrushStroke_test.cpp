// The stroke raster: its grid over the layer and the canvas, the settings it
// refuses, tiles and the limits on what it may allocate.

#include "paint/engine/BrushStroke.h"

#include "PaintFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lv {
namespace {

using namespace test;

TEST(BrushStrokeGrid, CoversTheCanvasAroundAPartialLayer)
{
    // A 100 × 50 layer at (30, 20) on a 200 × 100 canvas: the raster reaches
    // over the whole canvas and the layer's pixels sit inside it.
    const auto stroke = makeStroke(layerWith(solidImage(100, 50, {255, 0, 0, 255}), 30, 20), brush(10, 1), 200, 100);
    EXPECT_EQ(stroke->width(), 200);
    EXPECT_EQ(stroke->height(), 100);
    EXPECT_EQ(stroke->sourceRect(), gfx::Rect(30, 20, 100, 50));
    EXPECT_EQ(stroke->paintTransform().origin, (gfx::Point{0, 0}));
    EXPECT_EQ(stroke->paintTransform().size, (gfx::Size{200, 100}));
    EXPECT_TRUE(stroke->placesDabsOnGrid());

    // Paint far from the old pixels lands on the raster too.
    ASSERT_TRUE(stroke->addPoint({180, 80}));
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(coverageAt(*stroke, 180, 80), 255);
}

TEST(BrushStrokeGrid, KeepsTheGridOfAScaledOrRotatedLayer)
{
    // A 50 × 25 image shown at 100 × 50, turned by 90 degrees.
    ImageLayer layer = layerWith(solidImage(50, 25, {0, 0, 255, 255}));
    layer.transform.size = {100, 50};
    layer.transform.origin = {50, 25};
    layer.transform.rotation = 90;
    layer.transform.flipX = true;
    const auto stroke = makeStroke(layer, brush(10, 1), 200, 100);
    // Two document pixels per raster pixel; the raster is the canvas in the
    // layer's grid, so its sides swap with the turn.
    EXPECT_NEAR(double(stroke->width()), 50, 1);
    EXPECT_NEAR(double(stroke->height()), 100, 1);
    const LayerTransform& paint = stroke->paintTransform();
    EXPECT_EQ(paint.rotation, 90);
    EXPECT_TRUE(paint.flipX);
    EXPECT_EQ(paint.sampling, layer.transform.sampling);
    EXPECT_DOUBLE_EQ(paint.size.width, 100.0 * double(stroke->width()) / 50);
    EXPECT_DOUBLE_EQ(paint.size.height, 50.0 * double(stroke->height()) / 25);
    // A turned raster places no dabs on its grid: they are worked out per pixel.
    EXPECT_FALSE(stroke->placesDabsOnGrid());
    ASSERT_TRUE(stroke->addPoint({100, 50}));
    ASSERT_TRUE(stroke->finishPath());
    const gfx::Point pixel = stroke->pixelToDocument().inverted()->apply(gfx::Point{100, 50});
    EXPECT_GT(coverageAt(*stroke, int64_t(pixel.x), int64_t(pixel.y)), 250);
}

TEST(BrushStrokeGrid, AUniformMaskWithAPlacementTakesThePlacementsSize)
{
    ImageLayer layer = layerWith(solidImage(40, 40, {0, 0, 0, 255}));
    layer.mask = maskOf(grayImage(1, 1, 0)); // hides everything
    layer.mask->placement = LayerTransform{{5, 5}, {10.4, 5.6}, 0, false, false, LayerSampling::high};
    const auto stroke = makeStroke(layer, brush(4, 1), 100, 100, /*isMask*/ true, /*coversCanvas*/ false);
    EXPECT_EQ(stroke->width(), 10);
    EXPECT_EQ(stroke->height(), 6);
    EXPECT_EQ(stroke->maskBackground(), 0);
    // Every new tile holds the mask's border gray.
    ASSERT_TRUE(stroke->ensureTile(0, 0));
    const auto patchless = stroke->patches();
    EXPECT_TRUE(patchless.empty()); // made, never painted
}

TEST(BrushStrokeGrid, AMaskStrokeNotCoveringTheCanvasKeepsTheMasksGrid)
{
    ImageLayer layer = layerWith(solidImage(30, 20, {0, 0, 0, 255}), 10, 10);
    layer.mask = maskOf(grayImage(30, 20, 255));
    const auto stroke = makeStroke(layer, brush(4, 1), 100, 100, true, false);
    EXPECT_EQ(stroke->width(), 30);
    EXPECT_EQ(stroke->height(), 20);
    EXPECT_EQ(stroke->sourceRect(), gfx::Rect(0, 0, 30, 20));
    // A dab beyond the mask's pixels is lost.
    ASSERT_TRUE(stroke->addPoint({80, 80}));
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(stroke->tileCount(), 0u);
}

TEST(BrushStrokeGrid, RefusesSettingsAndGeometryItCannotPaintWith)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        BrushSettings settings;
    };
    const Case cases[] = {
        {"diameter 0.5", brush(0.5, 1)}, {"diameter 2101", brush(2101, 1)},  {"hardness 1.2", brush(10, 1.2)},
        {"opacity 0.005", brush(10, 1, 0.005)}, {"NaN diameter", brush(nan, 1)}, {"NaN hardness", brush(10, nan)},
    };
    const ImageLayer layer = layerWith(solidImage(8, 8, {0, 0, 0, 255}));
    for (const Case& c : cases) {
        auto stroke = BrushStroke::make(layer, false, c.settings, true, 64, 64);
        ASSERT_FALSE(stroke) << c.what;
        EXPECT_EQ(stroke.error().code, PaintError::Code::tooLarge) << c.what;
    }
    ImageLayer broken = layer;
    broken.transform.rotation = nan;
    EXPECT_FALSE(BrushStroke::make(broken, false, brush(10, 1), true, 64, 64));
    EXPECT_TRUE(BrushStroke::make(layer, false, brush(2100, 0, 0.01), true, 64, 64));
}

TEST(BrushStrokeTiles, KeysOfARasterBeyondFourBillionTilesStayApart)
{
    // A 2000 × 2000 image shown at 2 × 2 document pixels at the bottom of a
    // 30,000-pixel canvas: the raster is 30,000,000 pixels a side, and the
    // tiles near the layer have keys far beyond 32 bits.
    ImageLayer layer = layerWith(solidImage(2000, 2000, {10, 20, 30, 255}));
    layer.transform.origin = {100, 29'990};
    layer.transform.size = {2, 2};
    const auto stroke = makeStroke(layer, brush(1, 1), 30'000, 30'000);
    ASSERT_GT(stroke->width(), 25'000'000);
    ASSERT_TRUE(stroke->addPoint({100.5, 29'990.5}));
    ASSERT_TRUE(stroke->addPoint({101.5, 29'990.5}));
    ASSERT_TRUE(stroke->finishPath());
    const auto keys = stroke->tileKeys();
    ASSERT_GE(keys.size(), 2u);
    for (const int64_t key : keys) {
        EXPECT_GT(key, int64_t(1) << 32);
        // Each key names its own tile: column and row come back from it.
        const int64_t column = key % stroke->columns(), row = key / stroke->columns();
        EXPECT_EQ(stroke->tileKey(column, row), key);
    }
    // Every tile painted lies where its key says, on the layer's pixels.
    for (const BrushPatch& patch : stroke->patches())
        EXPECT_TRUE(stroke->sourceRect().intersects(patch.rect)) << patch.rect.minX() << "," << patch.rect.minY();
}

TEST(BrushStrokeTiles, ADabBeyondTheLimitsIsRefusedBeforeItsTilesAreListed)
{
    // A lazily made 20,000² image at 2 × 2 document pixels: one document pixel
    // is 10,000 raster pixels, and a 2000-pixel dab would cover 6 × 10⁹ tiles.
    auto lazy = gfx::Image::makeLazy(20'000, 20'000, gfx::PixelFormat::rgba8Premultiplied,
                                     []() -> Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> {
                                         return unexpected(gfx::ImageError{gfx::ImageError::Code::renderFailed, "unused"});
                                     });
    ASSERT_TRUE(lazy);
    ImageLayer layer = layerWith(*lazy);
    layer.transform.size = {2, 2};
    auto stroke = makeStroke(layer, brush(2000, 1), 30'000, 30'000);
    ASSERT_GT(stroke->width(), 100'000'000);
    const auto painted = stroke->addPoint({15'000, 15'000});
    ASSERT_FALSE(painted);
    EXPECT_EQ(painted.error().code, PaintError::Code::tooLarge);
    EXPECT_EQ(stroke->tileCount(), 0u);
}

TEST(BrushStrokeTiles, ATileBeyondThePixelLimitFailsAndEarlierTilesStay)
{
    auto stroke = makeStroke(emptyLayer(1024, 256), brush(20, 1), 1024, 256);
    stroke->pixelLimit = 2 * 256 * 256;
    ASSERT_TRUE(stroke->addPoint({100, 100}));
    ASSERT_TRUE(stroke->addPoint({300, 100}));
    const auto next = stroke->addPoint({700, 100}); // settles the curve into the third tile
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().code, PaintError::Code::tooLarge);
    EXPECT_EQ(next.error().message(), PaintError::tooLarge().message());
    EXPECT_EQ(stroke->tileCount(), 2u);
    EXPECT_EQ(stroke->allocatedBounds(), gfx::Rect(0, 0, 512, 256));
}

TEST(BrushStrokeTiles, WorkingMemoryIsHeldApartFromThePixelLimit)
{
    // 2,000,000 bytes of tiles: each tile pixel keeps 15 bytes (working
    // pixels, image, base, coverage and the caches), so two of the four tiles
    // of a 1024-pixel line fit. The pixel limit lets all four through; the
    // refusal is about memory, not the document's limit, and says so.
    auto stroke = makeStroke(emptyLayer(1024, 256), brush(20, 1), 1024, 256);
    stroke->pixelLimit = 4 * 256 * 256;
    stroke->memoryLimit = 2'000'000;
    ASSERT_TRUE(stroke->addPoint({20, 100}));
    auto line = stroke->addPoint({1000, 100});
    if (line) line = stroke->finishPath();
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().code, PaintError::Code::render);
    EXPECT_EQ(stroke->tileCount(), 2u);
}

TEST(BrushStrokeTiles, PatchesOfTilesMadeButNeverPaintedAreNone)
{
    auto stroke = makeStroke(layerWith(solidImage(300, 300, {1, 2, 3, 255})), brush(10, 1), 300, 300);
    ASSERT_TRUE(stroke->ensureTile(0, 0));
    ASSERT_TRUE(stroke->ensureTile(1, 1));
    EXPECT_EQ(stroke->tileCount(), 2u);
    EXPECT_TRUE(stroke->patches().empty());
    EXPECT_EQ(stroke->tileRect(1, 1), (gfx::IntRect{256, 256, 44, 44}));
}

TEST(BrushStrokeTiles, TransformForAPixelRectPlacesItInTheDocument)
{
    ImageLayer layer = layerWith(solidImage(50, 50, {0, 0, 0, 255}), 10, 20);
    layer.transform.size = {100, 100};
    const auto stroke = makeStroke(layer, brush(10, 1), 200, 200);
    const LayerTransform t = stroke->transformForPixelRect(stroke->sourceRect());
    EXPECT_EQ(t.origin, (gfx::Point{10, 20}));
    EXPECT_EQ(t.size, (gfx::Size{100, 100}));
}

} // namespace
} // namespace lv
