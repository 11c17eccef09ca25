// Whole-area edits of a stroke raster within the selection: Clear, Fill,
// lifting and moving the selected pixels.

#include "paint/engine/BrushStroke.h"

#include "PaintFixtures.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

// A coverage image w × h that is `inside` in the rectangle (x, y, cw, ch) and 0 elsewhere.
gfx::ImageRef coverage(int w, int h, int x, int y, int cw, int ch, uint8_t inside = 255)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
    // The loops write without clipping, so the rectangle has to lie within w × h. A gray8 pixel is
    // one byte, which lets i index the column directly.
    for (int j = y; j < y + ch; ++j)
        for (int i = x; i < x + cw; ++i) bitmap->row(j)[i] = inside;
    return std::move(*bitmap).intoImage();
}

TEST(AreaEdits, WithoutASelectionClearAndFillActOnTheWholeCanvas)
{
    const gfx::ImageRef picture = solidImage(40, 40, {0, 200, 0, 255});
    // Clear stays within the layer's pixels.
    auto cleared = makeStroke(layerWith(picture, 10, 10), brush(10, 1), 100, 80);
    ASSERT_TRUE(cleared->clearSelection(true));
    // The result keeps the layer's own place and size: clearing has nothing to remove beyond its
    // 40 × 40 pixels.
    EXPECT_EQ(cleared->renderResult()->rect, gfx::Rect(10, 10, 40, 40));
    EXPECT_EQ(rgbaAt(*resultImage(*cleared), 5, 5), (Rgba{0, 0, 0, 0}));
    // The area reported for redrawing is the whole canvas, although only the layer's part of it
    // changed.
    EXPECT_EQ(cleared->dirtyDocumentRect, gfx::Rect(0, 0, 100, 80));

    // Fill of an empty layer reaches over the whole canvas.
    auto filled = makeStroke(emptyLayer(10, 10), brush(10, 1), 100, 80);
    ASSERT_TRUE(filled->fillSelection(false, gfx::Color{1, 0, 0, 1}));
    const auto result = filled->renderResult();
    EXPECT_EQ(result->rect, gfx::Rect(0, 0, 100, 80));
    // Image coordinates count from the result's rect, so (99, 79) is the last pixel of the 100 ×
    // 80 canvas, far from the empty layer's place.
    EXPECT_EQ(rgbaAt(*result->asset.image, 99, 79), (Rgba{255, 0, 0, 255}));
}

TEST(AreaEdits, ASelectionOffTheCanvasChangesNothing)
{
    auto stroke = makeStroke(layerWith(solidImage(40, 40, {1, 2, 3, 255})), brush(10, 1), 40, 40);
    stroke->selectionClip = SelectionClip{{100, 100, 10, 10}, grayImage(10, 10, 255)};
    // A marker value: an edit that reset or widened the dirty area, even to an empty one, would
    // fail the last check.
    stroke->dirtyDocumentRect = gfx::Rect(1, 1, 1, 1);
    // Having nothing to edit counts as success, so callers need no special case for a selection
    // that misses the canvas.
    ASSERT_TRUE(stroke->clearSelection(true));
    ASSERT_TRUE(stroke->fillSelection(false, gfx::Color{1, 1, 1, 1}));
    EXPECT_EQ(stroke->tileCount(), 0u);
    EXPECT_EQ(stroke->dirtyDocumentRect, gfx::Rect(1, 1, 1, 1));
}

TEST(AreaEdits, ClearingAHalfSelectedPixelHalvesIt)
{
    {
        auto stroke = makeStroke(layerWith(solidImage(20, 20, {255, 0, 0, 255})), brush(10, 1), 20, 20);
        stroke->selectionClip = SelectionClip{{0, 0, 20, 20}, grayImage(20, 20, 128)};
        ASSERT_TRUE(stroke->clearSelection(true));
        // Coverage 128 takes away 128/255 of the alpha: 255 × 127/255 = 127. Red has to fall with
        // it because the pixels are premultiplied; left at 255 it would exceed its alpha.
        const Rgba p = rgbaAt(*resultImage(*stroke), 5, 5);
        EXPECT_NEAR(p[3], 127, 1);
        EXPECT_EQ(p[0], p[3]);
    }
    {
        ImageLayer layer = layerWith(solidImage(20, 20, {0, 0, 0, 255}));
        layer.mask = maskOf(grayImage(20, 20, 200));
        auto stroke = makeStroke(layer, brush(10, 1), 20, 20, true);
        stroke->selectionClip = SelectionClip{{0, 0, 20, 20}, grayImage(20, 20, 128)};
        ASSERT_TRUE(stroke->clearSelection(true));
        // On a mask, clearing pulls the gray towards 0 by the coverage: 200 × 127/255 is about
        // 99.6.
        EXPECT_NEAR(grayAt(*resultImage(*stroke), 5, 5), 100, 1);
    }
}

TEST(AreaEdits, ASecondFillReplacesTheFirst)
{
    auto stroke = makeStroke(layerWith(solidImage(30, 30, {0, 0, 0, 255})), brush(10, 1), 30, 30);
    stroke->selectionClip = SelectionClip{{5, 5, 10, 10}, grayImage(10, 10, 255)};
    ASSERT_TRUE(stroke->fillSelection(false, gfx::Color{1, 0, 0, 1}));
    // Each fill starts again from the original pixels. Blended over the first fill, half blue
    // would leave about half of the red behind.
    ASSERT_TRUE(stroke->fillSelection(false, gfx::Color{0, 0, 1, 0.5}));
    const gfx::ImageRef result = resultImage(*stroke);
    // Half blue over the untouched black, no red left.
    EXPECT_EQ(rgbaAt(*result, 8, 8), (Rgba{0, 0, 128, 255}));
    EXPECT_EQ(rgbaAt(*result, 20, 20), (Rgba{0, 0, 0, 255}));
}

TEST(AreaEdits, LiftingNeedsPixelsAndASelectionOnALayer)
{
    ImageLayer layer = layerWith(solidImage(30, 30, {9, 9, 9, 255}));
    auto noSelection = makeStroke(layer, brush(10, 1), 30, 30);
    // The star reads the answer inside the result: false means there was nothing to lift, which is
    // not reported as an error.
    EXPECT_FALSE(*noSelection->liftSelection());

    auto empty = makeStroke(emptyLayer(30, 30), brush(10, 1), 30, 30);
    empty->selectionClip = SelectionClip{{0, 0, 10, 10}, grayImage(10, 10, 255)};
    EXPECT_FALSE(*empty->liftSelection());

    // The layer has pixels and the selection has full coverage here, so being a mask stroke is the
    // only ground left for refusing.
    layer.mask = maskOf(grayImage(30, 30, 255));
    auto mask = makeStroke(layer, brush(10, 1), 30, 30, true);
    mask->selectionClip = SelectionClip{{0, 0, 10, 10}, grayImage(10, 10, 255)};
    EXPECT_FALSE(*mask->liftSelection());
    EXPECT_FALSE(mask->lifted());

    auto noCoverage = makeStroke(layerWith(solidImage(30, 30, {9, 9, 9, 255})), brush(10, 1), 30, 30);
    // A selection without a coverage image selects nothing, whatever its rectangle says.
    noCoverage->selectionClip = SelectionClip{{0, 0, 10, 10}, nullptr};
    EXPECT_FALSE(*noCoverage->liftSelection());
}

TEST(AreaEdits, MovingLiftedPixelsAndBackRestoresThem)
{
    const gfx::ImageRef picture = makePatternImage(60, 40, 2);
    auto stroke = makeStroke(layerWith(picture), brush(10, 1), 60, 40);
    stroke->selectionClip = SelectionClip{{10, 10, 20, 10}, coverage(20, 10, 0, 0, 20, 10)};
    ASSERT_TRUE(*stroke->liftSelection());
    EXPECT_EQ(stroke->lifted()->rect, gfx::Rect(10, 10, 20, 10));
    // The holed picture is what remains once the selected pixels are taken out, so a fully covered
    // pixel is transparent there.
    EXPECT_EQ(rgbaAt(*stroke->holed(), 15, 15), (Rgba{0, 0, 0, 0}));

    // The offset counts from where the pixels were lifted, not from the last move. That is why the
    // later calls with 0.5 and 0 need no step back from (5, 3).
    ASSERT_TRUE(stroke->moveLiftedPixels(false, {5, 3}));
    gfx::ImageRef moved = resultImage(*stroke);
    EXPECT_EQ(rgbaAt(*moved, 15 + 5, 15 + 3), rgbaAt(*picture, 15, 15));
    // The moved block now starts at (15, 13), so (11, 11) shows the hole and not a lifted pixel.
    EXPECT_EQ(rgbaAt(*moved, 11, 11), (Rgba{0, 0, 0, 0})); // left its place

    // Half a pixel: resampled between neighbours.
    ASSERT_TRUE(stroke->moveLiftedPixels(false, {0.5, 0}));
    // After a shift of 0.5, pixel 16 lies midway between the old pixels 15 and 16 and takes half
    // of each.
    const Rgba between = rgbaAt(*resultImage(*stroke), 16, 15);
    const Rgba left = rgbaAt(*picture, 15, 15), right = rgbaAt(*picture, 16, 15);
    EXPECT_NEAR(between[0], (left[0] + right[0]) / 2.0, 1);

    ASSERT_TRUE(stroke->moveLiftedPixels(false, {0, 0}));
    const gfx::ImageRef back = resultImage(*stroke);
    // The comparison is exact and covers the whole picture: a zero offset may leave no trace of
    // the earlier resampling, nor a seam around the hole.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(rgbaAt(*back, x, y), rgbaAt(*picture, x, y)) << x << "," << y;
}

TEST(AreaEdits, DuplicatingLeavesTheSelectedPixelsInPlaceToo)
{
    const gfx::ImageRef picture = makePatternImage(60, 40, 4);
    auto stroke = makeStroke(layerWith(picture), brush(10, 1), 60, 40);
    stroke->selectionClip = SelectionClip{{10, 10, 10, 10}, grayImage(10, 10, 255)};
    ASSERT_TRUE(*stroke->liftSelection());
    // With true, the original pixels stay beneath the moved copy. The copy lands at x 30 to 39,
    // clear of the source at 10 to 19, so each can be checked alone.
    ASSERT_TRUE(stroke->moveLiftedPixels(true, {20, 0}));
    const gfx::ImageRef result = resultImage(*stroke);
    EXPECT_EQ(rgbaAt(*result, 12, 12), rgbaAt(*picture, 12, 12));
    EXPECT_EQ(rgbaAt(*result, 32, 12), rgbaAt(*picture, 12, 12));
}

} // namespace
} // namespace lv
