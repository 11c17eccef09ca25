// Dabs along the pointer's path and the pixels they make: tip area, spacing,
// the tail, opacity once per stroke, erasing, masks, clones and the selection.

#include "paint/engine/BrushStroke.h"

#include "PaintFixtures.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace lv {
namespace {

using namespace test;

std::vector<uint8_t> coverageCopy(const BrushStroke& stroke)
{
    std::vector<uint8_t> all;
    for (int64_t y = 0; y < stroke.height(); ++y)
        for (int64_t x = 0; x < stroke.width(); ++x) all.push_back(coverageAt(stroke, x, y));
    return all;
}

TEST(Dabs, AHardDabCoversItsDiscArea)
{
    for (const double angle : {0.0, 45.0}) {
        ImageLayer layer = emptyLayer(256, 256);
        layer.transform.rotation = angle; // off the pixel grid, dabs are worked out per pixel
        auto stroke = makeStroke(layer, brush(40, 1), 256, 256);
        ASSERT_TRUE(stroke->addPoint({128.3, 127.6}));
        ASSERT_TRUE(stroke->finishPath());
        EXPECT_NEAR(coverageSum(*stroke), std::numbers::pi * 400, std::numbers::pi * 4) << "rotation " << angle;
    }
}

TEST(Dabs, SpacingFollowsTheTip)
{
    struct Case {
        double diameter, hardness, spacing;
    };
    for (const Case& c : {Case{10, 0.5, 0.25}, Case{10, 1, 0.25}, Case{100, 1, 1.5}, Case{100, 0, 2.5}, Case{500, 0.2, 12.5}}) {
        const auto stroke = makeStroke(emptyLayer(64, 64), brush(c.diameter, c.hardness), 64, 64);
        EXPECT_DOUBLE_EQ(stroke->spacing(), c.spacing) << c.diameter << " " << c.hardness;
    }
}

TEST(Dabs, AHardLineIsSolidAlongItsWholeLength)
{
    auto stroke = makeStroke(emptyLayer(300, 100), brush(10, 1), 300, 100);
    ASSERT_TRUE(stroke->addPoint({20.2, 50.3}));
    ASSERT_TRUE(stroke->addPoint({280.2, 50.3}));
    ASSERT_TRUE(stroke->finishPath());
    for (int64_t x = 20; x <= 280; ++x) ASSERT_EQ(coverageAt(*stroke, x, 50), 255) << x;
    EXPECT_EQ(coverageAt(*stroke, 10, 50), 0);
    EXPECT_EQ(coverageAt(*stroke, 150, 60), 0);
}

TEST(Dabs, ALevelStrokeOnAPixelsMiddleHasAnEvenEdge)
{
    // Many pointer events on the line y = 49.5: the curve's points come out
    // a hair above or below it, and tips placed on whole pixels must still
    // all round the same way (they made bumps along the edge). Tips on whole
    // pixels at a spacing of 0.75 leave a ripple of a level or two.
    auto stroke = makeStroke(emptyLayer(400, 100), brush(30, 0), 400, 100);
    for (double x = 20.3; x <= 380; x += 13) ASSERT_TRUE(stroke->addPoint({x, 49.5}));
    ASSERT_TRUE(stroke->finishPath());
    for (int64_t y = 33; y <= 66; ++y)
        for (int64_t x = 60; x <= 340; ++x)
            ASSERT_NEAR(coverageAt(*stroke, x, y), coverageAt(*stroke, 60, y), 2) << x << "," << y;
}

TEST(Dabs, TheTailIsWhatTheSettledPathBecomes)
{
    // Two points: the second stretch shows only as the tail; finishing
    // settles it as a straight line. A soft tip shows any doubling.
    auto stroke = makeStroke(emptyLayer(200, 100), brush(20, 0.3), 200, 100);
    ASSERT_TRUE(stroke->addPoint({30.2, 50.3}));
    ASSERT_TRUE(stroke->addPoint({150.2, 50.3}));
    const auto tail = coverageCopy(*stroke);
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(coverageCopy(*stroke), tail);
    EXPECT_GT(coverageAt(*stroke, 150, 50), 0);
}

TEST(Dabs, AClickStampsOneDabAndFinishingAddsNothing)
{
    auto stroke = makeStroke(emptyLayer(100, 100), brush(20, 0.5), 100, 100);
    ASSERT_TRUE(stroke->addPoint({50.4, 50.4}));
    // Repeated, far and broken points are ignored.
    ASSERT_TRUE(stroke->addPoint({50.4, 50.4}));
    ASSERT_TRUE(stroke->addPoint({20'000'000, 50}));
    ASSERT_TRUE(stroke->addPoint({std::numeric_limits<double>::quiet_NaN(), 3}));
    ASSERT_TRUE(stroke->addPoint({4, std::numeric_limits<double>::infinity()}));
    const auto once = coverageCopy(*stroke);
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(coverageCopy(*stroke), once);
    EXPECT_EQ(coverageAt(*stroke, 50, 50), 255);
}

TEST(Dabs, ADabOverTheCanvasEdgeStampsOnlyItsPartOnTheCanvas)
{
    // The layer reaches 100 pixels beyond the canvas on every side.
    auto stroke = makeStroke(layerWith(solidImage(300, 300, {255, 255, 255, 255}), -100, -100), brush(20, 1), 100, 100);
    ASSERT_TRUE(stroke->addPoint({-5, 50}));
    ASSERT_TRUE(stroke->finishPath());
    // Raster pixel = document pixel + 100.
    EXPECT_EQ(coverageAt(*stroke, 99, 150), 0);
    EXPECT_EQ(coverageAt(*stroke, 102, 150), 255);
}

TEST(Dabs, OpacityIsAppliedOncePerStroke)
{
    // Twenty passes over the same spot at half opacity, black over white.
    auto stroke = makeStroke(layerWith(solidImage(64, 64, {255, 255, 255, 255})), brush(20, 1, 0.5), 64, 64);
    for (int pass = 0; pass < 20; ++pass) ASSERT_TRUE(stroke->addPoint({pass % 2 ? 10.3 : 54.3, 32.2 + pass * 0.01}));
    ASSERT_TRUE(stroke->finishPath());
    const Rgba centre = rgbaAt(*resultImage(*stroke), 32, 32);
    EXPECT_NEAR(centre[0], 128, 1);
    EXPECT_EQ(centre[3], 255);
}

TEST(Dabs, TheEraserRemovesItsOpacityOfTheAlpha)
{
    BrushSettings eraser = brush(20, 1, 0.3);
    eraser.erasing = true;
    auto stroke = makeStroke(layerWith(solidImage(64, 64, {255, 0, 0, 255})), eraser, 64, 64);
    ASSERT_TRUE(stroke->addPoint({32, 32}));
    ASSERT_TRUE(stroke->finishPath());
    const Rgba centre = rgbaAt(*resultImage(*stroke), 32, 32);
    EXPECT_NEAR(centre[3], 0.7 * 255, 1);
    EXPECT_EQ(centre[0], centre[3]); // still pure red, premultiplied
    EXPECT_EQ(rgbaAt(*resultImage(*stroke), 2, 2), (Rgba{255, 0, 0, 255}));
}

TEST(Dabs, OutsideARectangularSelectionEveryPixelKeepsItsBytes)
{
    const gfx::ImageRef picture = makePatternImage(120, 80, 3);
    auto stroke = makeStroke(layerWith(picture), brush(30, 0.2, 0.8, {1, 0, 1}), 120, 80);
    stroke->selectionClip = SelectionClip{{40, 20, 30, 30}, grayImage(30, 30, 255)};
    ASSERT_TRUE(stroke->addPoint({5, 35}));
    ASSERT_TRUE(stroke->addPoint({60, 38}));
    ASSERT_TRUE(stroke->addPoint({115, 35}));
    ASSERT_TRUE(stroke->finishPath());
    const gfx::ImageRef result = resultImage(*stroke);
    int changedInside = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool inside = x >= 40 && x < 70 && y >= 20 && y < 50;
            if (inside)
                changedInside += rgbaAt(*result, x, y) != rgbaAt(*picture, x, y);
            else
                ASSERT_EQ(rgbaAt(*result, x, y), rgbaAt(*picture, x, y)) << x << "," << y;
        }
    EXPECT_GT(changedInside, 300);
}

TEST(Dabs, ASelectionWithoutCoverageLetsNothingThrough)
{
    const gfx::ImageRef picture = solidImage(64, 64, {9, 9, 9, 255});
    auto stroke = makeStroke(layerWith(picture), brush(30, 1), 64, 64);
    stroke->selectionClip = SelectionClip{{10, 10, 20, 20}, nullptr};
    ASSERT_TRUE(stroke->addPoint({20, 20}));
    ASSERT_TRUE(stroke->finishPath());
    EXPECT_EQ(rgbaAt(*resultImage(*stroke), 20, 20), (Rgba{9, 9, 9, 255}));
}

TEST(Dabs, MaskPaintingMovesTheGrayTowardsThePaint)
{
    ImageLayer layer = layerWith(solidImage(64, 64, {0, 0, 0, 255}));
    layer.mask = maskOf(grayImage(64, 64, 255));
    BrushSettings black = brush(16, 1, 0.5, {0, 0, 0});
    black.erasing = false;
    auto stroke = makeStroke(layer, black, 64, 64, /*isMask*/ true);
    ASSERT_TRUE(stroke->addPoint({32, 32}));
    ASSERT_TRUE(stroke->finishPath());
    const gfx::ImageRef result = resultImage(*stroke);
    ASSERT_TRUE(result->isGray());
    EXPECT_NEAR(grayAt(*result, 32, 32), 128, 1);
    EXPECT_EQ(grayAt(*result, 2, 2), 255);
}

TEST(Dabs, ACloneStrokeCopiesFromTheSourceAtItsOffset)
{
    const gfx::ImageRef picture = makePatternImage(100, 60, 1);
    auto stroke = makeStroke(layerWith(picture), brush(12, 1), 100, 60);
    // The layer's own pixels placed 10 pixels to the left: a painted point
    // receives what lies 10 pixels to its right.
    stroke->setClone(CloneSource{picture, stroke->sourceRect().offsetBy(-10, 0), true});
    ASSERT_TRUE(stroke->addPoint({30, 30}));
    ASSERT_TRUE(stroke->finishPath());
    const gfx::ImageRef result = resultImage(*stroke);
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            EXPECT_EQ(rgbaAt(*result, 30 + dx, 30 + dy), rgbaAt(*picture, 40 + dx, 30 + dy)) << dx << "," << dy;
}

TEST(Dabs, OnAMaskOnlyTheBlurModePaintsItsClone)
{
    ImageLayer layer = layerWith(solidImage(64, 64, {0, 0, 0, 255}));
    layer.mask = maskOf(grayImage(64, 64, 255));
    for (const bool blur : {false, true}) {
        auto stroke = makeStroke(layer, brush(16, 1, 1, {0, 0, 0}), 64, 64, true, false);
        stroke->setClone(CloneSource{grayImage(64, 64, 100), stroke->sourceRect(), true});
        stroke->isBlur = blur;
        ASSERT_TRUE(stroke->addPoint({32, 32}));
        ASSERT_TRUE(stroke->finishPath());
        EXPECT_EQ(grayAt(*resultImage(*stroke), 32, 32), blur ? 100 : 0) << blur;
    }
}

TEST(Dabs, TheHealingBrushShowsADarkPreviewWhilePainting)
{
    BrushSettings heal = brush(20, 1, 1);
    heal.healing = true;
    auto stroke = makeStroke(layerWith(solidImage(64, 64, {255, 255, 255, 255})), heal, 64, 64);
    ASSERT_TRUE(stroke->addPoint({32, 32}));
    // 0.12 gray at 45 % over white: 0.45 × 30.6 + 0.55 × 255.
    EXPECT_NEAR(rgbaAt(*stroke->tileImage(0), 32, 32)[0], 0.45 * 30.6 + 0.55 * 255, 1);
}

} // namespace
} // namespace lv

namespace lv {
namespace {

using namespace test;

gfx::ImageRef whiteWithDot()
{
    auto bitmap = gfx::Bitmap::make(80, 80, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const bool dot = std::abs(x - 40) <= 3 && std::abs(y - 40) <= 3;
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = p[1] = p[2] = dot ? 0 : 255;
            p[3] = 255;
        }
    return std::move(*bitmap).intoImage();
}

TEST(SpotHealing, RepairsThePaintedSpotWithinTheSelection)
{
    BrushSettings heal = brush(14, 1);
    heal.healing = true;
    const gfx::ImageRef picture = whiteWithDot();
    auto stroke = makeStroke(layerWith(picture), heal, 80, 80);
    // Only the left half of the dot is selected.
    stroke->selectionClip = SelectionClip{{0, 0, 40, 80}, grayImage(40, 80, 255)};
    ASSERT_TRUE(stroke->addPoint({40, 40}));
    ASSERT_TRUE(stroke->finishPath());
    ASSERT_TRUE(stroke->applySpotHealing(7));
    const gfx::ImageRef result = resultImage(*stroke);
    EXPECT_GT(rgbaAt(*result, 38, 40)[0], 200); // healed towards the white around it
    EXPECT_EQ(rgbaAt(*result, 42, 40), rgbaAt(*picture, 42, 40)); // outside the selection, as it was
    EXPECT_EQ(rgbaAt(*result, 10, 10), rgbaAt(*picture, 10, 10));
}

TEST(SpotHealing, AStrokeThatPaintedNothingChangesNothing)
{
    BrushSettings heal = brush(14, 1);
    heal.healing = true;
    auto stroke = makeStroke(layerWith(whiteWithDot()), heal, 80, 80);
    stroke->selectionClip = SelectionClip{{0, 0, 10, 10}, nullptr}; // nothing passes
    ASSERT_TRUE(stroke->addPoint({40, 40}));
    ASSERT_TRUE(stroke->finishPath());
    const gfx::ImageRef before = stroke->tileImage(0);
    auto empty = makeStroke(layerWith(whiteWithDot()), heal, 80, 80);
    ASSERT_TRUE(empty->applySpotHealing(7));
    EXPECT_EQ(empty->tileCount(), 0u);
    EXPECT_TRUE(stroke->prepareSpotHealing(7));
    EXPECT_EQ(stroke->tileImage(0), before);
}

TEST(SpotHealing, AWorkingAreaOverTheStrokesMemoryIsRefusedBeforeAnythingIsMade)
{
    BrushSettings heal = brush(14, 1);
    heal.healing = true;
    auto stroke = makeStroke(layerWith(whiteWithDot()), heal, 80, 80);
    ASSERT_TRUE(stroke->addPoint({40, 40}));
    ASSERT_TRUE(stroke->finishPath());
    stroke->memoryLimit = 80 * 80; // the area and its mask need five bytes a pixel
    const auto job = stroke->prepareSpotHealing(7);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().code, PaintError::Code::render);
}

} // namespace
} // namespace lv
