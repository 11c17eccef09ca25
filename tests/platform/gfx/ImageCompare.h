#pragma once
// Picture comparison for tests: two pixel views compared channel by channel
// within a stated tolerance; on failure both pictures and their difference are
// written to LV_TEST_OUTPUT_DIR (PAM for colour with alpha, PGM for gray) for a
// look, and the first differing pixel is named.

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::gfx::test {

inline std::filesystem::path testOutputDir()
{
    std::filesystem::path dir = LV_TEST_OUTPUT_DIR;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Writes gray views as binary PGM, colour views as PAM with an alpha channel.
inline void writePicture(const std::filesystem::path& path, const PixelView& v)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (v.format == PixelFormat::gray8)
        std::fprintf(f, "P5\n%d %d\n255\n", int(v.width), int(v.height));
    else
        std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", int(v.width), int(v.height));
    const size_t rowLength = static_cast<size_t>(v.width) * bytesPerPixel(v.format);
    for (int y = 0; y < int(v.height); ++y) std::fwrite(v.row(y), 1, rowLength, f);
    std::fclose(f);
}

// Largest channel difference; 0 when identical. Sizes and formats must match.
inline int maxDifference(const PixelView& a, const PixelView& b)
{
    int worst = 0;
    const size_t rowLength = static_cast<size_t>(a.width) * bytesPerPixel(a.format);
    for (int y = 0; y < int(a.height); ++y)
        for (size_t i = 0; i < rowLength; ++i) worst = std::max(worst, std::abs(int(a.row(y)[i]) - int(b.row(y)[i])));
    return worst;
}

// Compares `actual` with `expected`; on a difference above `tolerance` writes
// <name>.actual / .expected / .diff pictures and fails with the first bad pixel.
inline ::testing::AssertionResult picturesNear(const PixelView& actual, const PixelView& expected, int tolerance,
                                               const std::string& name)
{
    if (actual.width != expected.width || actual.height != expected.height || actual.format != expected.format)
        return ::testing::AssertionFailure() << name << ": sizes or formats differ (" << actual.width << "x"
                                             << actual.height << " vs " << expected.width << "x" << expected.height << ")";
    const int bpp = bytesPerPixel(actual.format);
    int badX = -1, badY = -1, worst = 0;
    for (int y = 0; y < int(actual.height); ++y)
        for (int x = 0; x < int(actual.width); ++x)
            for (int c = 0; c < bpp; ++c) {
                const int d = std::abs(int(actual.row(y)[x * bpp + c]) - int(expected.row(y)[x * bpp + c]));
                if (d > worst) worst = d;
                if (d > tolerance && badX < 0) {
                    badX = x;
                    badY = y;
                }
            }
    if (badX < 0) return ::testing::AssertionSuccess();
    const auto dir = testOutputDir();
    const std::string ext = actual.format == PixelFormat::gray8 ? ".pgm" : ".pam";
    writePicture(dir / (name + ".actual" + ext), actual);
    writePicture(dir / (name + ".expected" + ext), expected);
    std::vector<uint8_t> diff(static_cast<size_t>(actual.width) * actual.height * bpp);
    for (int y = 0; y < int(actual.height); ++y)
        for (int i = 0; i < int(actual.width) * bpp; ++i) {
            const int d = std::abs(int(actual.row(y)[i]) - int(expected.row(y)[i]));
            diff[static_cast<size_t>(y) * actual.width * bpp + i] =
                static_cast<uint8_t>(bpp == 4 && i % 4 == 3 ? 255 : std::min(255, d * 16));
        }
    writePicture(dir / (name + ".diff" + ext),
                 PixelView{diff.data(), actual.width, actual.height, static_cast<size_t>(actual.width) * bpp, actual.format});
    auto failure = ::testing::AssertionFailure();
    failure << name << ": differs by up to " << worst << " (tolerance " << tolerance << "); first at (" << badX << ", "
            << badY << "): actual";
    for (int c = 0; c < bpp; ++c) failure << " " << int(actual.row(badY)[badX * bpp + c]);
    failure << ", expected";
    for (int c = 0; c < bpp; ++c) failure << " " << int(expected.row(badY)[badX * bpp + c]);
    failure << "; pictures in " << dir.string();
    return failure;
}

} // namespace lv::gfx::test
