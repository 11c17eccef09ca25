#include "kernels/cameraraw/LensDistortion.h"

#include "detail/CameraRawReference.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lv::kernels {
namespace {

using test::TestImage;

TEST(LensDistortion, ZeroStrengthCopies)
{
    const TestImage source = test::randomImage(37, 23, 2, false, 4);
    TestImage out(37, 23, 4);
    resampleLensDistortion(source.buffer(), out.buffer(), 0.0);
    for (uint64_t y = 0; y < 23; ++y) ASSERT_EQ(std::memcmp(out.px(0, y), source.px(0, y), 37 * 4), 0);
    EXPECT_TRUE(out.paddingIntact());
}

TEST(LensDistortion, CentreAndOnePixelImagesStay)
{
    const TestImage source = test::randomImage(31, 17, 3);
    for (double k : {-0.8, -0.1, 0.35, 2.0}) {
        TestImage out(31, 17);
        resampleLensDistortion(source.buffer(), out.buffer(), k);
        EXPECT_EQ(std::memcmp(out.px(15, 8), source.px(15, 8), 4), 0) << "k " << k;
        TestImage one(1, 1), oneOut(1, 1);
        one.set(0, 0, 10, 20, 30, 40);
        resampleLensDistortion(one.buffer(), oneOut.buffer(), k);
        EXPECT_EQ(oneOut.bytes, one.bytes) << "k " << k;
    }
}

TEST(LensDistortion, DirectionOfTheMapping)
{
    // Red rises from left to right: with k > 0 the left edge samples from
    // nearer the centre (more red), the right edge from nearer the centre
    // (less red); the centre row's middle keeps its value.
    TestImage source(41, 21);
    for (uint64_t y = 0; y < 21; ++y)
        for (uint64_t x = 0; x < 41; ++x) source.set(x, y, uint8_t(x * 6), 0, 0, 255);
    TestImage out(41, 21);
    resampleLensDistortion(source.buffer(), out.buffer(), 0.3);
    EXPECT_GT(out.px(0, 0)[0], source.px(0, 0)[0]);
    EXPECT_LT(out.px(40, 20)[0], source.px(40, 20)[0]);
    EXPECT_EQ(out.px(0, 0)[3], 255) << "all samples inside: still opaque";

    // With k < 0 the corners sample beyond the source: transparent black,
    // fading over about one pixel at the border of the mapped area.
    resampleLensDistortion(source.buffer(), out.buffer(), -0.5);
    EXPECT_EQ(std::vector<uint8_t>(out.px(0, 0), out.px(0, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(out.px(20, 10)[3], 255);
    int partial = 0, clear = 0;
    for (uint64_t y = 0; y < 21; ++y)
        for (uint64_t x = 0; x < 41; ++x) {
            const uint8_t a = out.px(x, y)[3];
            partial += a > 0 && a < 255;
            clear += a == 0;
        }
    EXPECT_GT(clear, 0);
    EXPECT_GE(partial, 4);
    EXPECT_LE(partial, 2 * (41 + 21)) << "a seam about one pixel wide, not a blur";
}

TEST(LensDistortion, RunFormAndRowRangesMatchPlainForm)
{
    // Odd and even sizes, rows longer than one run, padded rows, and
    // strengths that keep every sample inside, push samples beyond the edges,
    // or are not numbers. At k = 5 both pixels of a 2 × 1 picture sample
    // halfway between the two: sums that end in exactly one half.
    const TestImage sources[] = {test::randomImage(150, 41, 5, false, 8), test::randomImage(64, 64, 6),
                                 test::randomImage(1, 9, 7), test::randomImage(700, 3, 8),
                                 test::randomImage(2, 1, 9, false)};
    for (const TestImage& source : sources)
        for (const double k : {0.0, 0.35, -0.6, 1.7, -3.0, 5.0, std::nan("")}) {
            TestImage plain(source.width, source.height, source.rowBytes - 4 * source.width);
            TestImage fast = plain, pieces = plain;
            reference::resampleLensDistortion(source.buffer(), plain.buffer(), k);
            resampleLensDistortion(source.buffer(), fast.buffer(), k);
            // Uneven ranges, one past the end.
            for (uint64_t y = 0; y < source.height; y += 7)
                resampleLensDistortionRows(source.buffer(), pieces.buffer(), k, y, y + 7);
            ASSERT_EQ(fast.bytes, plain.bytes) << source.width << "x" << source.height << " k " << k;
            ASSERT_EQ(pieces.bytes, plain.bytes) << source.width << "x" << source.height << " k " << k;
        }
}

TEST(LensDistortion, RefusesSharedOrMismatchedBuffers)
{
    TestImage img = test::randomImage(8, 8, 4);
    const auto before = img.bytes;
    resampleLensDistortion(img.buffer(), img.buffer(), 0.2);
    TestImage small(8, 7);
    const auto smallBefore = small.bytes;
    resampleLensDistortion(img.buffer(), small.buffer(), 0.2);
    EXPECT_EQ(img.bytes, before);
    EXPECT_EQ(small.bytes, smallBefore);
}

} // namespace
} // namespace lv::kernels
