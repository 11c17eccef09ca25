#include "cameraraw/CameraRawGeometry.h"

#include "support/TestPictures.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>

namespace lv {
namespace {
using namespace lv::test;

using Corners = CameraRawCorners;

void expectCorners(const Corners& got, const Corners& want)
{
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-6) << "corner " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-6) << "corner " << i;
    }
}

TEST(CameraRawGeometry, CornersOfEachControl)
{
    auto corners = [](auto change, double v = 0, double h = 0, double r = 0) {
        CameraRawGeometrySettings g;
        change(g);
        return perspectiveCorners(g, 1000, 800, v, h, r);
    };
    auto none = [](CameraRawGeometrySettings&) {};
    expectCorners(corners(none, 50), {{{-90, 800}, {1090, 800}, {1000, 0}, {0, 0}}});
    expectCorners(corners([](auto& g) { g.projection = CameraRawProjection::rectilinear; }, 50),
                  {{{-49.5, 800}, {1049.5, 800}, {1000, 0}, {0, 0}}});
    expectCorners(corners(none, 0, 50), {{{0, 800}, {1000, 800}, {1072, 0}, {-72, 0}}});
    expectCorners(corners([](auto& g) { g.aspect = 50; }), {{{-125, 720}, {1125, 720}, {1125, 80}, {-125, 80}}});
    expectCorners(corners([](auto& g) { g.scale = 50; }), {{{-250, 1000}, {1250, 1000}, {1250, -200}, {-250, -200}}});
    expectCorners(corners([](auto& g) { g.offsetY = 50; }), {{{0, 860}, {1000, 860}, {1000, 60}, {0, 60}}});
    const Corners turned = corners(none, 0, 0, 10);
    EXPECT_NEAR(turned[0].x, -61.86, 0.01);
    EXPECT_NEAR(turned[0].y, 707.10, 0.01);
}

// A guide is a line: the end it was drawn from must not change the
// correction (drawn right to left, a level line once turned the picture by
// a quarter turn, and the second guide's keystone flipped its sign).
TEST(CameraRawGeometry, GuidesGiveTheSameCorrectionDrawnEitherWay)
{
    using G = CameraRawGeometryGuide;
    auto reversed = [](G g) { return G{g.endX, g.endY, g.startX, g.startY}; };
    struct Case {
        std::vector<G> guides;
        CameraRawGuidedCorrection want;
    };
    const double tilt = std::atan2(0.05, 0.8) * 180 / M_PI; // about 3.576
    for (const Case& c : std::vector<Case>{
             {{}, {}},
             {{{0.1, 0.5, 0.9, 0.5}}, {0, 0, 0}},
             {{{0.1, 0.5, 0.9, 0.45}}, {0, 0, tilt}},
             {{{0.5, 0.1, 0.5, 0.9}}, {0, 0, 0}}, // a vertical line is already straight
             {{{0.1, 0.5, 0.9, 0.45}, {0.2, 0.1, 0.21, 0.9}}, {25, 0, tilt}},
             {{{0.1, 0.5, 0.9, 0.45}, {0.21, 0.1, 0.2, 0.9}}, {-25, 0, tilt}},
             {{{0.1, 0.5, 0.9, 0.45}, {0.1, 0.2, 0.9, 0.3}}, {0, 25, tilt}},
             {{{0.1, 0.5, 0.9, 0.45}, {0.5, 0.5, 0.50001, 0.5}}, {0, 0, tilt}}, // second guide of no length
             {{{0.5, 0.5, 0.5, 0.5}, {0.1, 0.2, 0.9, 0.3}}, {}},                 // first guide of no length
         }) {
        for (bool flip : {false, true}) {
            std::vector<G> guides = c.guides;
            if (flip)
                for (G& g : guides) g = reversed(g);
            const CameraRawGuidedCorrection got = guidedCorrection(guides);
            EXPECT_NEAR(got.vertical, c.want.vertical, 1e-9) << "flipped " << flip;
            EXPECT_NEAR(got.horizontal, c.want.horizontal, 1e-9) << "flipped " << flip;
            EXPECT_NEAR(got.rotate, c.want.rotate, 1e-9) << "flipped " << flip;
        }
    }
}

double psnr(gfx::PixelView a, gfx::PixelView b)
{
    double sum = 0;
    for (uint64_t y = 0; y < a.height; ++y)
        for (uint64_t i = 0; i < 4 * a.width; ++i) {
            const double d = double(a.row(y)[i]) - double(b.row(y)[i]);
            sum += d * d;
        }
    const double mse = sum / double(4 * a.width * a.height);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A smooth opaque picture, so that resampling differences stay small.
TestImage smoothPicture(uint64_t w, uint64_t h)
{
    TestImage img(w, h);
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x)
            img.set(x, y, uint8_t(128 + 100 * std::sin(x * 0.07)), uint8_t(128 + 100 * std::cos(y * 0.05)),
                    uint8_t((x + y) % 256 / 2 + 60), 255);
    return img;
}

TEST(CameraRawGeometry, WarpMatchesAnIndependentPerspectiveWarp)
{
    const uint64_t W = 240, H = 180;
    TestImage src = smoothPicture(W, H);
    const gfx::ImageRef image = gfx::Image::copyOf(src.buffer()).value();
    auto change = [](auto f) {
        CameraRawGeometrySettings g;
        f(g);
        return g;
    };
    for (const CameraRawGeometrySettings& g :
         {change([](auto& g) { g.rotate = 12; }), change([](auto& g) { g.vertical = 40; }),
          change([](auto& g) { g.horizontal = -30, g.scale = 20, g.offsetX = 10; }),
          change([](auto& g) { g.aspect = 35, g.rotate = -7; })}) {
        const gfx::ImageRef out = applyCameraRawGeometry(image, g).value();
        ASSERT_NE(out, image);
        // The same corners through OpenCV: the source rectangle onto the
        // corners flipped to a top-left origin.
        const Corners c = perspectiveCorners(g, W, H, g.vertical, g.horizontal, g.rotate);
        const cv::Point2f from[4] = {{0, 0}, {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
        cv::Point2f to[4];
        for (int i = 0; i < 4; ++i) to[i] = {float(c[size_t(i)].x), float(H - c[size_t(i)].y)};
        const cv::Mat m = cv::getPerspectiveTransform(from, to);
        // OpenCV puts pixel centres at integers; ours at i + 0.5.
        const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
        const cv::Mat unshift = (cv::Mat_<double>(3, 3) << 1, 0, 0.5, 0, 1, 0.5, 0, 0, 1);
        cv::Mat srcMat(int(H), int(W), CV_8UC4, src.bytes.data(), src.rowBytes), dstMat;
        cv::warpPerspective(srcMat, dstMat, shift * m * unshift, cv::Size(int(W), int(H)), cv::INTER_LINEAR,
                            cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0, 0));
        const gfx::PixelView peer = gfx::PixelView::rgba(dstMat.data, W, H, dstMat.step);
        EXPECT_GE(psnr(out->pixels(), peer), 35.0);
    }
}

TEST(CameraRawGeometry, IdentityAndConstrainCrop)
{
    TestImage src = filledImage(100, 80, {200, 100, 50, 255});
    const gfx::ImageRef image = gfx::Image::copyOf(src.buffer()).value();
    CameraRawGeometrySettings guided;
    guided.upright = CameraRawUprightMode::guided;
    guided.guides = {{0.1, 0.1, 0.105, 0.1}};
    EXPECT_EQ(applyCameraRawGeometry(image, guided).value(), image);

    // Half the size in the middle: cut out and scaled back to fill the frame.
    CameraRawGeometrySettings halved;
    halved.scale = -50;
    const gfx::ImageRef small = applyCameraRawGeometry(image, halved).value();
    EXPECT_EQ(small->pixels().row(0)[3], 0);
    halved.constrainCrop = true;
    const gfx::ImageRef filled = applyCameraRawGeometry(image, halved).value();
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {99, 79}, {50, 40}, {0, 79}})
        EXPECT_EQ(filled->pixels().row(uint64_t(y))[4 * x + 3], 255) << x << "," << y;

    // A turn leaves corners empty, but opaque pixels still reach each edge,
    // so the crop changes nothing.
    CameraRawGeometrySettings turned;
    turned.rotate = 10;
    const gfx::ImageRef plain = applyCameraRawGeometry(image, turned).value();
    turned.constrainCrop = true;
    const gfx::ImageRef cropped = applyCameraRawGeometry(image, turned).value();
    EXPECT_EQ(std::memcmp(plain->pixels().row(0), cropped->pixels().row(0), 400), 0);
}

} // namespace
} // namespace lv
