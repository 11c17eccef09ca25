// Add Noise and film grain on the graphics processor against the processor
// kernels: same seeds and places give the same pattern.

#include "gpukernels/GpuNoise.h"

#include "GpuTesting.h"
#include "support/CanvasDocuments.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lv {
namespace {

using namespace test;

// A pattern with transparent and half-transparent pixels among opaque ones.
gfx::ImageRef testPicture() { return makePatternImage(37, 23, 3); }

TEST(GpuNoise, AddNoiseEqualsTheProcessorKernel)
{
    LV_REQUIRE_KERNEL_DEVICE();
    struct Case {
        bool gaussian, monochromatic;
        float amount;
        uint32_t seed;
        int32_t x, y;
    };
    // Uniform values are the same arithmetic on both sides; Gaussian ones go
    // through the device's cosine and logarithm, one level apart at most.
    const Case cases[] = {{false, false, 25, 7, 0, 0},          {false, true, 100, 1, -40, 13},
                          {true, false, 60, 99, 2147483600, -2147483640}, {true, true, 400, 0, 5, 5},
                          {false, false, 0, 3, 0, 0}};
    for (const Case& c : cases) {
        const kernels::NoiseSettings s{c.gaussian, c.monochromatic, c.amount, c.seed, c.x, c.y};
        gfx::Bitmap onDevice = pixelsOf(testPicture()), onProcessor = pixelsOf(testPicture());
        ASSERT_TRUE(gpukernels::addNoise(onDevice.mutableView(), s));
        kernels::addNoise(onProcessor.mutableView(), s);
        const Difference d = differenceOf(onDevice.view(), onProcessor.view(), 0);
        EXPECT_LE(d.largest, 1) << c.gaussian << c.monochromatic << " seed " << c.seed;
        if (!c.gaussian) {
            EXPECT_EQ(d.beyond, 0) << "seed " << c.seed;
        }
        // Transparent pixels keep their bytes.
        const gfx::ImageRef before = testPicture();
        for (int y = 0; y < before->height(); ++y)
            for (int x = 0; x < before->width(); ++x) {
                const uint8_t* was = before->pixels().row(uint64_t(y)) + 4 * x;
                if (was[3] == 0) {
                    ASSERT_EQ(std::memcmp(onDevice.row(y) + 4 * x, was, 4), 0);
                }
            }
    }
}

TEST(GpuNoise, FilmGrainEqualsTheProcessorKernel)
{
    LV_REQUIRE_KERNEL_DEVICE();
    // Near the origin, at a preview scale, and so far out that the cell
    // indices leave the 32-bit range.
    const kernels::FilmGrainSettings cases[] = {
        {1, 50, 1.5, 50, 0, 0, 1}, {9, 100, 4, 0, 12.5, -3.25, 0.5}, {4, 30, 1, 100, 3.0e12, -7.5e11, 1}};
    for (const auto& s : cases) {
        gfx::Bitmap onDevice = pixelsOf(testPicture()), onProcessor = pixelsOf(testPicture());
        ASSERT_TRUE(gpukernels::addFilmGrain(onDevice.mutableView(), s));
        kernels::addFilmGrain(onProcessor.mutableView(), s);
        const Difference d = differenceOf(onDevice.view(), onProcessor.view(), 0);
        EXPECT_LE(d.largest, 1) << "origin " << s.originX;
        EXPECT_LE(d.beyond * 100, d.values) << "origin " << s.originX; // rounding steps only
    }
}

TEST(GpuNoise, TheNoiseCornerOfAFarPanWrapsInsteadOfOverflowing)
{
    struct Case {
        double translation;
        int32_t corner;
    };
    // ⌊−t⌋ beyond the 32-bit range wraps as the hash does; it never saturates.
    const Case cases[] = {{-10.5, 10},
                          {10.5, -11},
                          {-4294967301.0, 5},
                          {-3.0e9, int32_t(-1294967296)},
                          {2147483649.0, 2147483647},
                          {std::numeric_limits<double>::infinity(), 0},
                          {1e300, 0}};
    for (const Case& c : cases) EXPECT_EQ(gpukernels::noiseCornerOf(c.translation), c.corner) << c.translation;
}

TEST(GpuNoise, TheKernelsDeclineWhileThePathIsOff)
{
    gpukernels::setKernelsEnabled(false);
    gfx::Bitmap pixels = pixelsOf(testPicture());
    EXPECT_FALSE(gpukernels::addNoise(pixels.mutableView(), {false, false, 50, 1, 0, 0}));
    EXPECT_FALSE(gpukernels::addFilmGrain(pixels.mutableView(), {1, 50, 1.5, 50, 0, 0, 1}));
    const Difference d = differenceOf(pixels.view(), testPicture()->pixels(), 0);
    EXPECT_EQ(d.largest, 0);
}

} // namespace
} // namespace lv
