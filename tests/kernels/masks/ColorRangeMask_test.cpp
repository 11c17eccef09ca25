#include "kernels/masks/ColorRangeMask.h"

#include "ColorRangeMaskReference.h"
#include "detail/KernelBuilds.h"
#include "platform/gfx/InstructionSet.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace lv::kernels {
namespace {

using test::TestImage;

// Every (colour byte, alpha) pair in the red channel, valid or not, with
// other bytes spread over the range.
TestImage allPairs()
{
    TestImage image = TestImage::zeroed(256, 256, 8);
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c)
            image.set(c, a, uint8_t(c), uint8_t((c * 7 + a) % 256), uint8_t(std::min<uint32_t>(a, (c * 13 + 5) % 256)),
                      uint8_t(a));
    return image;
}

std::vector<RangeSample> randomSamples(std::mt19937& rng, int n)
{
    std::vector<RangeSample> s(static_cast<size_t>(n));
    for (auto& x : s) x = RangeSample{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    return s;
}

// A photo-like picture, 77 pixels wide (blocks of eight and a tail), mostly
// opaque with colours near the samples' channels, and now and then a pixel
// that is not (so a run of opaque pixels is cut short).
TestImage mostlyOpaque()
{
    TestImage image = TestImage::zeroed(77, 40, 12);
    std::mt19937 rng(11);
    for (uint64_t y = 0; y < image.height; ++y)
        for (uint64_t x = 0; x < image.width; ++x) {
            const uint8_t a = rng() % 23 == 0 ? uint8_t(rng() % 255) : 255;
            image.set(x, y, uint8_t(std::min<uint32_t>(a, rng() % 256)), uint8_t(std::min<uint32_t>(a, 100 + rng() % 60)),
                      uint8_t(std::min<uint32_t>(a, x * 3 + y)), a);
        }
    return image;
}

TEST(ColorRangeMask, FastPathsEqualTheDefinition)
{
    struct Picture {
        const char* name;
        TestImage image;
    };
    const Picture pictures[] = {{"every colour and alpha pair", allPairs()}, {"mostly opaque", mostlyOpaque()}};
    std::mt19937 rng(3);
    struct Case {
        int include, exclude, fuzziness;
    };
    // Up to 16 samples of each kind test runs of opaque pixels against boxes;
    // 4100 samples take the path without per-channel sets.
    const Case cases[] = {{1, 0, 0},   {3, 1, 12},      {8, 4, 40},   {16, 16, 30}, {17, 2, 30}, {1, 1, 255},
                          {2, 0, 300}, {70, 20, 25},    {200, 200, 60}, {4100, 3, 2}, {5, 0, -1}};
    // Each build of the opaque blocks' test (the others run where the
    // compiler makes one build only).
    for (gfx::InstructionSet set : {gfx::InstructionSet::baseline, gfx::InstructionSet::avx2, gfx::InstructionSet::avx512}) {
        if (!forceKernelBuildForTesting(set) && set != gfx::InstructionSet::baseline) continue;
        for (const Picture& picture : pictures)
            for (const Case& c : cases) {
                const auto include = randomSamples(rng, c.include);
                const auto exclude = randomSamples(rng, c.exclude);
                const uint64_t n = picture.image.width * picture.image.height;
                const std::string name = std::string(picture.name) + ", " + std::to_string(c.include) +
                                         " samples, fuzziness " + std::to_string(c.fuzziness) + ", " +
                                         std::string(gfx::instructionSetName(set));
                for (bool invert : {false, true}) {
                    std::vector<uint8_t> fast(n, 1), slow(n, 2);
                    const uint64_t nf = computeColorRangeMask(picture.image.buffer(), include.data(), c.include,
                                                              exclude.data(), c.exclude, c.fuzziness, invert, fast.data());
                    const uint64_t ns = reference::computeColorRangeMask(picture.image.buffer(), include.data(),
                                                                         c.include, exclude.data(), c.exclude,
                                                                         c.fuzziness, invert, slow.data());
                    EXPECT_EQ(nf, ns) << name;
                    EXPECT_EQ(fast, slow) << name;
                }
            }
    }
    forceKernelBuildForTesting(std::nullopt);
}

TEST(ColorRangeMask, EdgeCases)
{
    TestImage image = TestImage::zeroed(4, 1);
    image.set(0, 0, 100, 50, 0, 128); // reads as (199, 100, 0)
    image.set(1, 0, 0, 0, 0, 0);      // transparent
    image.set(2, 0, 200, 10, 10, 255);
    image.set(3, 0, 201, 10, 10, 255);
    struct Case {
        const char* name;
        std::vector<RangeSample> include, exclude;
        int32_t fuzziness;
        bool invert;
        std::vector<uint8_t> mask;
    };
    const Case cases[] = {
        {"half-transparent pixel un-premultiplied", {{199, 100, 0}}, {}, 0, false, {255, 0, 0, 0}},
        {"one level off at fuzziness 0", {{198, 100, 0}}, {}, 0, false, {0, 0, 0, 0}},
        {"per-channel box", {{200, 10, 10}}, {}, 1, false, {0, 0, 255, 255}},
        {"transparent selected only by invert", {{0, 0, 0}}, {}, 255, true, {0, 255, 0, 0}},
        {"exclude wins over include", {{200, 10, 10}}, {{201, 10, 10}}, 0, false, {0, 0, 255, 0}},
        {"exclude near both", {{200, 10, 10}}, {{201, 10, 10}}, 1, false, {0, 0, 0, 0}},
        {"no include: nothing", {}, {{200, 10, 10}}, 5, false, {0, 0, 0, 0}},
        {"no include, inverted: everything", {}, {{200, 10, 10}}, 5, true, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> mask(4, 9);
        const uint64_t n = computeColorRangeMask(image.buffer(), c.include.data(), int32_t(c.include.size()),
                                                 c.exclude.data(), int32_t(c.exclude.size()), c.fuzziness, c.invert,
                                                 mask.data());
        EXPECT_EQ(mask, c.mask) << c.name;
        EXPECT_EQ(n, uint64_t(std::count(c.mask.begin(), c.mask.end(), 255))) << c.name;
    }
    // An invalid pixel whose colour exceeds its alpha reads above 255.
    TestImage bad = TestImage::zeroed(1, 1);
    bad.set(0, 0, 200, 0, 0, 100); // red reads ⌊(51000 + 50) / 100⌋ = 510
    uint8_t m = 0;
    const RangeSample far{255, 0, 0};
    EXPECT_EQ(computeColorRangeMask(bad.buffer(), &far, 1, nullptr, 0, 254, false, &m), 0u);
    EXPECT_EQ(computeColorRangeMask(bad.buffer(), &far, 1, nullptr, 0, 255, false, &m), 1u);
}

} // namespace
} // namespace lv::kernels
