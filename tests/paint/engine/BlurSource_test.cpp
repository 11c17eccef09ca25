// The blur brush's source: its blur, margin and reduced copy.

#include "paint/engine/BlurSource.h"

#include "PaintFixtures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

TEST(BlurSource, TheRadiusIsHeldToItsRangeAndTheTarget)
{
    struct Case {
        int width, height;
        double scale, radius, sigma;
        int64_t margin;
    };
    // Sigma is the radius divided by the layer's scale, then held to 0.5 to 50 and to half the
    // longer side: 20 / 4 = 5, while the 6 × 4 layer allows 6 / 2 = 3. The margin is three sigmas
    // rounded up, so 0.5 gives 2.
    const Case cases[] = {
        {200, 200, 1, 200, 50, 150}, // held to 50
        {200, 200, 1, 0.1, 0.5, 2},  // held to 0.5
        {50, 50, 4, 20, 5, 15},      // a layer shown 4 times larger: 5 raster pixels
        {6, 4, 1, 20, 3, 9},         // half the longer side of a tiny layer
    };
    for (const Case& c : cases) {
        ImageLayer layer = layerWith(solidImage(c.width, c.height, {10, 20, 30, 255}));
        layer.transform.size = {c.width * c.scale, c.height * c.scale};
        // The last false keeps the raster on the layer's own grid and not the whole canvas, so the
        // limit follows the layer's size.
        const auto stroke = makeStroke(layer, brush(10, 1), 800, 800, false, false);
        const auto source = makeBlurSource(*stroke, c.radius, 800, 800);
        ASSERT_TRUE(source);
        EXPECT_NEAR(source->sigma, c.sigma, 1e-9) << c.width << " " << c.radius;
        EXPECT_EQ(source->margin, c.margin) << c.width << " " << c.radius;
        // A negative inset grows the rectangle: the blurred copy reaches one margin beyond the
        // source on every side.
        EXPECT_EQ(source->clone.placed, stroke->sourceRect().insetBy(-double(c.margin), -double(c.margin)));
    }
}

TEST(BlurSource, ALayerWithoutPixelsHasNone)
{
    const auto stroke = makeStroke(emptyLayer(40, 40), brush(10, 1), 40, 40);
    EXPECT_FALSE(makeBlurSource(*stroke, 5, 40, 40));
}

TEST(BlurSource, EdgesFadeToTransparencyOnALayerAndToTheBorderGrayOnAMask)
{
    ImageLayer layer = layerWith(solidImage(40, 40, {0, 0, 0, 255}));
    const auto pixels = makeStroke(layer, brush(10, 1), 40, 40, false, false);
    const auto source = makeBlurSource(*pixels, 4, 40, 40);
    ASSERT_TRUE(source);
    const int m = int(source->margin);
    // The piece is asked for in the copy's own pixels, where the layer starts at (m, m) because of
    // the margin.
    const gfx::ImageRef piece = source->render({0, 0, 40 + 2 * m, 40 + 2 * m});
    ASSERT_TRUE(piece);
    // At the layer's first column about half of the blur's weight falls on the transparent margin.
    // The middle is 20 pixels, five sigmas, from each edge and stays opaque.
    EXPECT_LT(rgbaAt(*piece, m, m + 20)[3], 200); // the edge fades out
    EXPECT_EQ(rgbaAt(*piece, m + 20, m + 20)[3], 255);

    layer.mask = maskOf(grayImage(40, 40, 255));
    const auto mask = makeStroke(layer, brush(10, 1), 40, 40, true, false);
    const auto maskSource = makeBlurSource(*mask, 4, 40, 40);
    ASSERT_TRUE(maskSource);
    // The same m fits, since the mask has the layer's size and the radius is unchanged.
    const gfx::ImageRef gray = maskSource->render({0, 0, 40 + 2 * m, 40 + 2 * m});
    ASSERT_TRUE(gray && gray->isGray());
    EXPECT_EQ(grayAt(*gray, m, m + 20), 255); // the border gray is white too
}

TEST(BlurSource, ABigTargetIsBlurredOnACopyWithinTheBudget)
{
    // A 6000 × 6000 target on a 1000 × 1000 document: at most 16,000,000 pixels.
    auto lazy = gfx::Image::make(6000, 6000, gfx::PixelFormat::rgba8Premultiplied,
                                 *gfx::PixelStorage::allocate(size_t(6000) * 6000 * 4), 6000 * 4);
    ASSERT_TRUE(lazy);
    const auto stroke = makeStroke(layerWith(*lazy), brush(10, 1), 1000, 1000, false, false);
    const auto source = makeBlurSource(*stroke, 10, 1000, 1000);
    ASSERT_TRUE(source);
    // The full target alone has 36,000,000 pixels. The small allowance on top of the budget leaves
    // room for rounding the reduced sides to whole pixels.
    EXPECT_LE(int64_t(source->clone.image->width()) * source->clone.image->height(), 16'000'000 + 2 * 6100);
    EXPECT_LT(source->scale, 1);
}

} // namespace
} // namespace lv
