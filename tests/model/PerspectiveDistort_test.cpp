#include "model/PerspectiveDistort.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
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

namespace lv {
namespace {

gfx::ImageRef readPpmImage(const std::string& name)
{
    test::TestImage rgb;
    if (!test::readPpm(test::fixturePath("selection", name), rgb)) return nullptr;
    auto bitmap = gfx::Bitmap::make(int64_t(rgb.width), int64_t(rgb.height), gfx::PixelFormat::rgba8Premultiplied);
    for (uint64_t y = 0; y < rgb.height; ++y)
        std::copy_n(rgb.bytes.data() + y * rgb.rowBytes, 4 * rgb.width, bitmap->row(int(y)));
    return std::move(*bitmap).intoImage();
}

// Distance from p to the line through a and b.
double lineDistance(gfx::Point p, gfx::Point a, gfx::Point b)
{
    return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
}

// A checkerboard warped onto a quad matches OpenCV's warpPerspective
// (tests/fixtures/selection/make_warp_reference.py) inside the quad.
TEST(PerspectiveDistort, CheckerboardMatchesAnIndependentWarp)
{
    const gfx::ImageRef source = readPpmImage("warp_source.ppm");
    const gfx::ImageRef expected = readPpmImage("warp_expected.ppm");
    ASSERT_TRUE(source && expected);
    Corners quad;
    std::ifstream in(test::fixturePath("selection", "warp_quad.txt"));
    for (gfx::Point& p : quad) in >> p.x >> p.y;
    const auto warped = renderPerspectiveDistort(source, frame(source->width(), source->height()), quad, false);
    ASSERT_TRUE(warped);
    ASSERT_EQ(warped->image->width(), expected->width());
    ASSERT_EQ(warped->image->height(), expected->height());
    double squares = 0;
    int64_t count = 0;
    for (int y = 0; y < expected->height(); ++y)
        for (int x = 0; x < expected->width(); ++x) {
            const gfx::Point p{warped->frame.origin.x + x + 0.5, warped->frame.origin.y + y + 0.5};
            bool inside = true;
            for (size_t i = 0; i < 4; ++i) inside = inside && lineDistance(p, quad[i], quad[(i + 1) % 4]) >= 2;
            if (!inside) continue;
            // Inside the convex quad: on the inner side of every edge.
            bool innerSide = true;
            for (size_t i = 0; i < 4; ++i) {
                const gfx::Point a = quad[i], b = quad[(i + 1) % 4];
                innerSide = innerSide && (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) > 0;
            }
            if (!innerSide) continue;
            for (int c = 0; c < 3; ++c) {
                const double d = double(warped->image->pixels().row(y)[4 * x + c]) - expected->pixels().row(y)[4 * x + c];
                squares += d * d;
            }
            count += 3;
        }
    ASSERT_GT(count, 20000);
    const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squares / double(count), 1e-12));
    EXPECT_GE(psnr, 35) << "PSNR " << psnr;
}

TEST(PerspectiveDistort, GeometryOfQuads)
{
    const Corners rectangle{gfx::Point{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    const QuadMapping affine = quadMapping(rectangle);
    EXPECT_EQ(affine(0.5, 0.5), (gfx::Point{50, 25}));
    EXPECT_TRUE(isValidDistortQuad(rectangle));
    const Corners reversed{gfx::Point{0, 0}, {0, 50}, {100, 50}, {100, 0}};
    EXPECT_TRUE(isValidDistortQuad(reversed));
    const Corners concave{gfx::Point{0, 0}, {100, 0}, {30, 20}, {0, 50}};
    EXPECT_TRUE(isRenderableDistortQuad(concave));
    EXPECT_FALSE(isValidDistortQuad(concave));
    const Corners tail{gfx::Point{0, 0}, {100, 0}, {100, 50}, {100, 100}}; // P1, P2, P3 on one line
    EXPECT_TRUE(isRenderableDistortQuad(tail));
    EXPECT_FALSE(isValidDistortQuad(tail));
    EXPECT_FALSE(isRenderableDistortQuad(std::span(rectangle).first(3)));

    const Corners q{gfx::Point{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    EXPECT_EQ(orientedQuadCorners(q, false, false), q);
    EXPECT_EQ(orientedQuadCorners(q, true, false), (Corners{q[1], q[0], q[3], q[2]}));
    EXPECT_EQ(orientedQuadCorners(q, false, true), (Corners{q[3], q[2], q[1], q[0]}));
    EXPECT_EQ(orientedQuadCorners(q, true, true), (Corners{q[2], q[3], q[0], q[1]}));

    // A 4000 × 1000 box with a 2048 limit: 2048 × 512 pixels, the full frame.
    const auto preview = renderPerspectiveDistort(grayRamp(8, 4), frame(8, 4),
                                                  {gfx::Point{0, 0}, {4000, 0}, {4000, 1000}, {0, 1000}}, true, 2048);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->image->width(), 2048);
    EXPECT_EQ(preview->image->height(), 512);
    EXPECT_EQ(preview->frame.size, (gfx::Size{4000, 1000}));
    // A 1 × 1 mask stays itself over the box.
    const gfx::ImageRef single = std::move(*gfx::Bitmap::make(1, 1, gfx::PixelFormat::gray8)).intoImage();
    const auto uniform = renderPerspectiveDistort(single, frame(1, 1), rectangle, true);
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->image, single);

    // A concave quad is drawn by two triangles; the pulled-in corner's side stays empty.
    const auto bent = renderPerspectiveDistort(grayRamp(8, 8), frame(8, 8), concave, true);
    ASSERT_TRUE(bent);
    EXPECT_EQ(bent->image->pixels().row(45)[60], 0);
    EXPECT_GT(bent->image->pixels().row(2)[50], 0);
}

gfx::ImageRef transparent(int width, int height)
{
    return std::move(*gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied)).intoImage();
}

TEST(PerspectiveDistort, TrimmedRenderKeepsTheOpaquePixels)
{
    auto bitmap = gfx::Bitmap::make(10, 10, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x) std::fill_n(bitmap->row(y) + 4 * x, 4, uint8_t(255));
    const gfx::ImageRef half = std::move(*bitmap).intoImage();
    const auto trimmed = renderPerspectiveDistortTrimmed(half, frame(10, 10), {gfx::Point{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    ASSERT_TRUE(trimmed);
    EXPECT_GE(trimmed->kept.x, 8);
    EXPECT_EQ(trimmed->kept.maxX(), 20);
    EXPECT_EQ(trimmed->raster.frame.origin.x, double(trimmed->kept.x));
    EXPECT_EQ(trimmed->raster.image->width(), trimmed->kept.width);
    const auto empty = renderPerspectiveDistortTrimmed(transparent(4, 4),
                                                       frame(4, 4), {gfx::Point{0, 0}, {8, 0}, {8, 8}, {0, 8}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->kept, (gfx::IntRect{0, 0, 8, 8}));
}

} // namespace
} // namespace lv
