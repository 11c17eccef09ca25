// Kernels against ImageMagick's own results on a small opaque picture
// (tests/fixtures/kernels/make-fixtures.sh made the files).
#include "kernels/color/LookupKernels.h"

#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace lv::kernels {
namespace {

// The raw files have no header, so the size is fixed here; readOpaque expects 64 · 48 · 3 = 9216
// bytes.
constexpr uint64_t kWidth = 64, kHeight = 48;

std::filesystem::path fixture(const std::string& name)
{
    return test::fixturePath("kernels", name);
}

// The raw RGB fixture as opaque premultiplied RGBA.
test::TestImage readOpaque(const std::string& name)
{
    const std::vector<uint8_t> rgb = test::readBytes(fixture(name));
    test::TestImage img(kWidth, kHeight);
    // ADD_FAILURE does not leave the function, so the early return is what keeps a short file from
    // being read past its end. The test goes on with an unfilled picture and is already marked as
    // failed.
    if (rgb.size() != kWidth * kHeight * 3) {
        ADD_FAILURE() << name << " has " << rgb.size() << " bytes";
        return img;
    }
    // Pixels lie row by row with three bytes each: i = 65 is x 1, y 1 and reads bytes 195 to 197.
    for (uint64_t i = 0; i < kWidth * kHeight; ++i)
        img.set(i % kWidth, i / kWidth, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
    return img;
}

// ImageMagick's "count: (v,v,v) #... gray(v)" lines of one separated channel.
std::map<int, double> readCounts(const std::string& name)
{
    std::ifstream in(fixture(name));
    std::map<int, double> counts;
    for (std::string text; std::getline(in, text);) {
        double count = 0;
        int level = 0;
        // Lines without both numbers are skipped, and a level listed twice adds up. A file that
        // cannot be opened gives an empty map, which the caller asserts against.
        if (std::sscanf(text.c_str(), " %lf: (%d", &count, &level) == 2) counts[level] += count;
    }
    return counts;
}

TEST(AgainstImageMagick, ChannelHistogramsEqualItsCounts)
{
    const test::TestImage img = readOpaque("photo.rgb");
    HistogramBins bins{};
    // Opaque pixels without a mask weigh exactly 1 each, so the bins hold whole numbers and can be
    // compared for equality.
    accumulateHistogram(img.bytes.data(), nullptr, kWidth * kHeight, bins);
    const char* names[3] = {"histogram-red.txt", "histogram-green.txt", "histogram-blue.txt"};
    for (int ch = 0; ch < 3; ++ch) {
        const std::map<int, double> counts = readCounts(names[ch]);
        ASSERT_FALSE(counts.empty()) << names[ch];
        for (int level = 0; level < 256; ++level) {
            const auto it = counts.find(level);
            // Bins 0 to 255 are the combined histogram; red, green and blue follow, 256 each. A
            // level without a line in the file must have an empty bin.
            EXPECT_EQ(bins[256 * (ch + 1) + level], it == counts.end() ? 0.0 : it->second)
                << names[ch] << " level " << level;
        }
    }
    // The combined histogram is their mean.
    for (int level = 0; level < 256; ++level)
        EXPECT_NEAR(bins[level], (bins[256 + level] + bins[512 + level] + bins[768 + level]) / 3.0, 1e-9);
}

// Levels tables for one range applied to all three channels: input black and
// white points and a gamma, output 0..255.
ChannelTables levels(double black, double white, double gamma)
{
    ChannelTables t;
    for (int i = 0; i < 256; ++i) {
        // The clamp comes before the power, so pow never gets a negative base. With levels(20,
        // 230, 1.4), level 125 gives 105 / 210 = 0.5, then 0.5^(1 / 1.4) = 0.61. Black and white
        // must differ.
        const double x = std::clamp((i - black) / (white - black), 0.0, 1.0);
        t[i] = t[256 + i] = t[512 + i] = static_cast<float>(std::pow(x, 1.0 / gamma));
    }
    return t;
}

TEST(AgainstImageMagick, LevelsAndInvertWithinOneLevel)
{
    ChannelTables invert;
    for (int i = 0; i < 768; ++i) invert[i] = 1.0f - float(i % 256) / 255.0f;
    struct Case {
        const char* expected;
        ChannelTables tables;
    };
    const Case cases[] = {
        {"level-20-230-g1.4.rgb", levels(20, 230, 1.4)},
        {"level-0-200.rgb", levels(0, 200, 1.0)},
        {"negate.rgb", invert},
    };
    for (const Case& c : cases) {
        test::TestImage ours = readOpaque("photo.rgb");
        const test::TestImage theirs = readOpaque(c.expected);
        applyChannelLUTs(ours.bytes.data(), kWidth * kHeight, c.tables);
        int worst = 0;
        // The bytes become int before the subtraction, so a negative difference does not wrap.
        // Alpha is compared as well.
        for (size_t i = 0; i < ours.bytes.size(); ++i) worst = std::max(worst, std::abs(ours.bytes[i] - theirs.bytes[i]));
        EXPECT_LE(worst, 1) << c.expected;
    }
}

} // namespace
} // namespace lv::kernels
