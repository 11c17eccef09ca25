// A finished stroke as new pixels: the raster snapshot result, the flattened
// commit and the mask kept aligned with a grown layer.

#include "paint/engine/BrushStroke.h"

#include "PaintFixtures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

TEST(StrokeResult, GrowsExactlyToNewOpaquePaintBeyondTheOldPixels)
{
    const gfx::ImageRef picture = solidImage(40, 30, {0, 0, 255, 255});
    // The layer covers 20..60 by 20..50 and the dab only 27..33 both ways, so nothing new lies
    // outside the old pixels and the result keeps the source's rectangle.
    auto inside = makeStroke(layerWith(picture, 20, 20), brush(6, 1), 200, 100);
    ASSERT_TRUE(inside->addPoint({30, 30}));
    ASSERT_TRUE(inside->finishPath());
    EXPECT_EQ(inside->renderResult()->rect, inside->sourceRect());

    auto beyond = makeStroke(layerWith(picture, 20, 20), brush(6, 1), 200, 100);
    ASSERT_TRUE(beyond->addPoint({150, 80}));
    ASSERT_TRUE(beyond->finishPath());
    const auto result = beyond->renderResult();
    ASSERT_TRUE(result);
    // The old pixels (20..60, 20..50) and the dab's pixels (147..153, 77..83).
    EXPECT_EQ(result->rect, gfx::Rect(20, 20, 133, 63));
    // The layer is unscaled, so the placement in the document has the same numbers as the raster
    // rectangle.
    EXPECT_EQ(result->placement.origin, (gfx::Point{20, 20}));
    EXPECT_EQ(result->placement.size, (gfx::Size{133, 63}));
    EXPECT_EQ(rgbaAt(*result->asset.image, 0, 0), (Rgba{0, 0, 255, 255}));
    // Result pixels count from the rectangle's corner: (130, 60) is document pixel (150, 80), the
    // dab's centre.
    EXPECT_EQ(rgbaAt(*result->asset.image, 130, 60), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(result->asset.name, "Paint");
    EXPECT_TRUE(result->asset.raster);
}

// With no pixels before the stroke and an eraser that adds none, there is no opaque area to fit
// the result to. The rectangle then falls back to the allocated bounds instead of becoming empty.
TEST(StrokeResult, AFullyErasedEmptyLayerKeepsTheAllocatedBounds)
{
    BrushSettings eraser = brush(10, 1);
    eraser.erasing = true;
    auto stroke = makeStroke(emptyLayer(50, 50), eraser, 300, 300);
    ASSERT_TRUE(stroke->addPoint({100, 100}));
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(stroke->renderResult()->rect, stroke->allocatedBounds()->integral());
}

TEST(StrokeResult, AMaskResultCoversEverythingAllocatedWithTheBackgroundGray)
{
    ImageLayer layer = layerWith(solidImage(40, 40, {0, 0, 0, 255}), 10, 10);
    layer.mask = maskOf(grayImage(40, 40, 0)); // black border: the mask hides outside its image
    // The first `true` paints on the mask instead of the layer's pixels; white paint makes the
    // mask show there.
    auto stroke = makeStroke(layer, brush(8, 1, 1, {1, 1, 1}), 300, 300, true, true);
    ASSERT_TRUE(stroke->addPoint({200, 200}));
    ASSERT_TRUE(stroke->finishPath());
    const auto result = stroke->renderResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->rect, stroke->allocatedBounds()->integral());
    EXPECT_EQ(result->asset.name, layerMaskName);
    // Pixel (0, 0) of the result lies where the allocated area starts.
    const gfx::Rect& r = result->rect;
    // The allocated area need not start at the document's origin, so the dab's centre is taken
    // back to raster pixels first and then made relative to the result's rectangle.
    const gfx::Point dab = stroke->pixelToDocument().inverted()->apply(gfx::Point{200, 200});
    EXPECT_EQ(grayAt(*result->asset.image, int(dab.x - r.minX()), int(dab.y - r.minY())), 255);
    // The last pixel of the top row is away from the dab and still has the border's gray, 0.
    // Unlike a layer's result, a mask's is not cut down to the paint.
    EXPECT_EQ(grayAt(*result->asset.image, int(r.width() - 1), 0), 0);
}

// Neither a source nor patches are given, so no pixel has any alpha to crop to; the output must
// still be a valid 30 × 20 image, not an empty one.
TEST(BrushCommit, AFullyTransparentResultKeepsTheWholeRaster)
{
    BrushCommitInput input;
    input.width = 30;
    input.height = 20;
    input.name = "Layer 1";
    const auto output = renderBrushCommit(input);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->pixelBounds, gfx::Rect(0, 0, 30, 20));
    EXPECT_EQ(output->asset.image->width(), 30);
    EXPECT_EQ(output->asset.name, "Layer 1");
}

TEST(BrushCommit, AnIslandOfPaintIsCutOutWithItsOffset)
{
    BrushCommitInput input;
    input.width = 600;
    input.height = 300;
    // A transparent patch on the same rectangle comes first: it must neither widen the bounds nor
    // hide the patch after it.
    input.patches.push_back({gfx::Rect(256, 0, 256, 256), solidImage(256, 256, {0, 0, 0, 0})});
    // A 10 × 4 island at (300, 100) inside a transparent tile.
    auto bitmap = gfx::Bitmap::make(256, 256, gfx::PixelFormat::rgba8Premultiplied);
    // Tile columns 44..53 are raster columns 300..309, as the tile starts at 256. Red and alpha
    // get the same 200, which is full red in premultiplied form.
    for (int y = 100; y < 104; ++y)
        for (int x = 44; x < 54; ++x) bitmap->row(y)[4 * x + 3] = bitmap->row(y)[4 * x] = 200;
    input.patches.push_back({gfx::Rect(256, 0, 256, 256), std::move(*bitmap).intoImage()});
    const auto output = renderBrushCommit(input);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->pixelBounds, gfx::Rect(300, 100, 10, 4));
    EXPECT_EQ(rgbaAt(*output->asset.image, 0, 0), (Rgba{200, 0, 0, 200}));
    // The thumbnail is made from the cut-out, not from the 600-pixel raster, and is not enlarged
    // to 96.
    EXPECT_EQ(output->asset.thumbnail->width(), 10);
}

TEST(BrushCommit, ThumbnailsAreAtMost96PixelsOnTheLongerSide)
{
    struct Case {
        int w, h, tw, th;
    };
    // 1000 × 10 shrinks by 96 / 1000, which leaves a height of 0.96 and must give 1, not 0. 50 ×
    // 40 is already within the limit and keeps its size.
    for (const Case& c : {Case{1000, 10, 96, 1}, Case{50, 40, 50, 40}}) {
        BrushCommitInput input;
        input.width = c.w;
        input.height = c.h;
        input.source = solidImage(c.w, c.h, {1, 1, 1, 255});
        input.sourceRect = gfx::Rect(0, 0, c.w, c.h);
        const auto output = renderBrushCommit(input);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->asset.thumbnail->width(), c.tw);
        EXPECT_EQ(output->asset.thumbnail->height(), c.th);
    }
}

TEST(BrushCommit, FlattensTheSourceAndTheTilesAsAStrokeLeftThem)
{
    const gfx::ImageRef picture = solidImage(300, 200, {0, 255, 0, 255});
    auto stroke = makeStroke(layerWith(picture, 50, 50), brush(10, 1), 500, 400);
    ASSERT_TRUE(stroke->fillSelection(false, gfx::Color{1, 0, 0, 1}));
    // commitInput hands over the source and the stroke's tiles, so this checks both halves
    // together, where the tests above fill the input by hand.
    const BrushCommitInput input = stroke->commitInput();
    const auto output = renderBrushCommit(input);
    ASSERT_TRUE(output);
    // Fill reaches the whole canvas; the flattened result is all red.
    EXPECT_EQ(output->pixelBounds, gfx::Rect(0, 0, 500, 400));
    // Both corners lie outside the picture's 50..350 by 50..250, so their red can come only from
    // the tiles.
    EXPECT_EQ(rgbaAt(*output->asset.image, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(rgbaAt(*output->asset.image, 499, 399), (Rgba{255, 0, 0, 255}));
}

// Masks are never cropped, since the gray around the painted part has a meaning too. A fill of 1
// becomes 255 at (0, 0), outside the source's 2..7, while (3, 3) inside it keeps the source's 0.
TEST(BrushCommit, AMaskCommitFillsWithItsBackgroundAndKeepsItsSize)
{
    BrushCommitInput input;
    input.width = 20;
    input.height = 10;
    input.mask = true;
    input.fill = 1;
    input.source = grayImage(5, 5, 0);
    input.sourceRect = gfx::Rect(2, 2, 5, 5);
    const auto output = renderBrushCommit(input);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->pixelBounds, gfx::Rect(0, 0, 20, 10));
    EXPECT_EQ(grayAt(*output->asset.image, 0, 0), 255);
    EXPECT_EQ(grayAt(*output->asset.image, 3, 3), 0);
    EXPECT_EQ(output->asset.name, layerMaskName);
}

TEST(FitMask, AGrownLayerGetsAWhiteMaskAroundTheOldValues)
{
    const auto mask = maskOf(grayImage(100, 100, 40)).asset;
    const auto same = fitMaskToRect(mask, gfx::Rect(10, 10, 100, 100), gfx::Rect(10, 10, 100, 100));
    ASSERT_TRUE(same);
    // With equal rectangles the same image comes back: the references are compared, not the
    // pixels.
    EXPECT_EQ(same->image, mask.image);

    const auto grown = fitMaskToRect(mask, gfx::Rect(10, 10, 100, 100), gfx::Rect(0, 0, 200, 150));
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->image->width(), 200);
    EXPECT_EQ(grown->image->height(), 150);
    // The old mask starts at (10, 10) in the grown one and is 100 wide, so 10 and 109 are its
    // first and last pixels on the diagonal; 5 and 110 fall in the new white, which leaves the
    // added area visible.
    EXPECT_EQ(grayAt(*grown->image, 5, 5), 255);
    EXPECT_EQ(grayAt(*grown->image, 10, 10), 40);
    EXPECT_EQ(grayAt(*grown->image, 109, 109), 40);
    EXPECT_EQ(grayAt(*grown->image, 110, 110), 255);
    EXPECT_EQ(grown->name, layerMaskName);
}

} // namespace
} // namespace lv
