#include "model/PerspectiveDistort.h"

#include <gtest/gtest.h>

#include <limits>

namespace lv {
namespace {

using Corners = std::array<gfx::Point, 4>;

gfx::ImageRef grayRamp(int width, int height)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->row(y)[x] = static_cast<uint8_t>(x * 255 / (width - 1));
    return std::move(*bitmap).intoImage();
}

LayerTransform frame(double w, double h, bool flipX = false)
{
    LayerTransform t;
    t.size = {w, h};
    t.flipX = flipX;
    return t;
}

TEST(PerspectiveDistort, RefusesUnusableCorners)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Corners corners;
        DistortError::Code code;
    } cases[] = {
        {"not finite", Corners{gfx::Point{nan, 0}, {10, 0}, {10, 10}, {0, 10}}, DistortError::Code::invalid},
        {"beyond a million", Corners{gfx::Point{0, 0}, {2e6, 0}, {10, 10}, {0, 10}}, DistortError::Code::invalid},
        {"flat", Corners{gfx::Point{0, 5}, {10, 5}, {20, 5}, {0, 5}}, DistortError::Code::invalid},
        {"30,001 wide", Corners{gfx::Point{0, 0}, {30'001, 0}, {30'001, 10}, {0, 10}}, DistortError::Code::tooLarge},
        {"wider than 30,000", Corners{gfx::Point{0, 0}, {40'000, 0}, {40'000, 10}, {0, 10}},
         DistortError::Code::tooLarge},
    };
    for (const Case& c : cases) {
        const auto result = renderPerspectiveDistort(grayRamp(4, 4), frame(4, 4), c.corners, true);
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().code, c.code) << c.what;
        EXPECT_FALSE(result.error().message.empty()) << c.what;
    }
}

TEST(PerspectiveDistort, MapsTheFramesCornersOntoTheQuadrilateral)
{
    // Doubling the width keeps the ramp running left to right.
    const auto wide = renderPerspectiveDistort(grayRamp(8, 4), frame(8, 4), {gfx::Point{0, 0}, {16, 0}, {16, 4}, {0, 4}},
                                               true);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->image->width(), 16);
    EXPECT_LT(wide->image->pixels().row(2)[1], wide->image->pixels().row(2)[14]);
    EXPECT_EQ(wide->frame.size, (gfx::Size{16, 4}));

    // A mirrored frame shows the raster mirrored, and the warp keeps that.
    const auto mirrored = renderPerspectiveDistort(grayRamp(8, 4), frame(8, 4, true),
                                                   {gfx::Point{0, 0}, {8, 0}, {8, 4}, {0, 4}}, true);
    EXPECT_GT(mirrored->image->pixels().row(2)[0], mirrored->image->pixels().row(2)[7]);

    // Outside a trapezoid stays zero; a preview is reduced to its longest side.
    const auto trapezoid = renderPerspectiveDistort(grayRamp(8, 4), frame(8, 4),
                                                    {gfx::Point{40, 0}, {60, 0}, {100, 50}, {0, 50}}, false, 25);
    ASSERT_TRUE(trapezoid);
    EXPECT_EQ(trapezoid->image->width(), 25);
    EXPECT_EQ(trapezoid->image->pixels().row(0)[0], 0);
    EXPECT_EQ(trapezoid->frame.size, (gfx::Size{100, 50}));
}

} // namespace
} // namespace lv
