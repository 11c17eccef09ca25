// Content-aware fill of the selected pixels from the unselected, opaque ones.

#include "paint/engine/ContentFill.h"

#include "PaintFixtures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

TEST(ContentFill, RefusesWithoutPixelsToCopyFrom)
{
    const gfx::ImageRef picture = solidImage(40, 30, {0, 128, 0, 255});
    const gfx::AffineTransform identity;
    const auto noSelection = renderContentFill(*picture, std::nullopt, identity);
    ASSERT_FALSE(noSelection);
    EXPECT_EQ(noSelection.error().code, PaintError::Code::noSource);
    const auto everything = renderContentFill(*picture, SelectionClip{{0, 0, 40, 30}, grayImage(40, 30, 255)}, identity);
    ASSERT_FALSE(everything);
    EXPECT_EQ(everything.error().message(),
              "Not enough unselected, opaque image pixels to synthesize a fill. Use a smaller selection with some "
              "surrounding image.");
    // Only fully opaque pixels count as a source.
    const gfx::ImageRef soft = solidImage(40, 30, {0, 100, 0, 200});
    EXPECT_FALSE(renderContentFill(*soft, SelectionClip{{10, 10, 10, 10}, grayImage(10, 10, 255)}, identity));
}

TEST(ContentFill, FillsEverySelectedPixelFromItsSurroundings)
{
    // Green with a red hole where the selection lies.
    auto pixels = gfx::Bitmap::make(60, 40, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool hole = x >= 20 && x < 30 && y >= 10 && y < 20;
            uint8_t* p = pixels->row(y) + 4 * x;
            p[0] = hole ? 255 : 0, p[1] = hole ? 0 : 128, p[2] = 0, p[3] = 255;
        }
    const gfx::ImageRef picture = std::move(*pixels).intoImage();
    // A feathered spot: even its faintest pixel is filled. The image is
    // shown at twice its size, so the selection lies at twice its place.
    auto bitmap = gfx::Bitmap::make(20, 20, gfx::PixelFormat::gray8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) bitmap->row(y)[x] = (x + y) % 7 == 0 ? 1 : 200;
    const auto filled = renderContentFill(*picture, SelectionClip{{40, 20, 20, 20}, std::move(*bitmap).intoImage()},
                                          gfx::AffineTransform::scale(2, 2));
    ASSERT_TRUE(filled);
    EXPECT_EQ((*filled)->width(), 60);
    for (int y = 10; y < 20; ++y)
        for (int x = 20; x < 30; ++x) ASSERT_EQ(rgbaAt(**filled, x, y), (Rgba{0, 128, 0, 255})) << x << "," << y;
}

} // namespace
} // namespace lv
