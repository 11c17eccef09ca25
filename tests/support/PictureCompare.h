#pragma once
// Pictures compared channel by channel within a stated tolerance. On failure
// both pictures (and, for two views, their difference) are written to
// LV_TEST_OUTPUT_DIR for a look, as PAM for colour with alpha and PGM for
// gray, and the failure names where they differ.

#include "support/Fixtures.h"

#include "platform/gfx/Image.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::test {

inline std::filesystem::path testOutputDir(const std::string& folder = {})
{
    std::filesystem::path dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / folder;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

// Writes a gray view as binary PGM, a colour view as PAM with an alpha channel
// (the bytes as they are: premultiplied or straight, as the caller has them).
inline void writePicture(const std::filesystem::path& path, const gfx::PixelView& v)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const int w = static_cast<int>(v.width), h = static_cast<int>(v.height);
    if (v.format == gfx::PixelFormat::gray8)
        std::fprintf(f, "P5\n%d %d\n255\n", w, h);
    else
        std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", w, h);
    const size_t rowLength = static_cast<size_t>(v.width) * gfx::bytesPerPixel(v.format);
    for (int y = 0; y < h; ++y) std::fwrite(v.row(y), 1, rowLength, f);
    std::fclose(f);
}

// Largest channel difference; 0 when identical. Sizes and formats must match.
inline int maxDifference(const gfx::PixelView& a, const gfx::PixelView& b)
{
    int worst = 0;
    const size_t rowLength = static_cast<size_t>(a.width) * gfx::bytesPerPixel(a.format);
    for (int y = 0; y < int(a.height); ++y)
        for (size_t i = 0; i < rowLength; ++i) worst = std::max(worst, std::abs(int(a.row(y)[i]) - int(b.row(y)[i])));
    return worst;
}

// Compares `actual` with `expected`; on a difference above `tolerance` writes
// <name>.actual / .expected / .diff pictures and fails with the first bad pixel.
inline ::testing::AssertionResult picturesNear(const gfx::PixelView& actual, const gfx::PixelView& expected,
                                               int tolerance, const std::string& name)
{
    if (actual.width != expected.width || actual.height != expected.height || actual.format != expected.format)
        return ::testing::AssertionFailure() << name << ": sizes or formats differ (" << actual.width << "x"
                                             << actual.height << " vs " << expected.width << "x" << expected.height << ")";
    const int bpp = gfx::bytesPerPixel(actual.format);
    const int w = static_cast<int>(actual.width), h = static_cast<int>(actual.height);
    int badX = -1, badY = -1, worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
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
    const std::string ext = actual.format == gfx::PixelFormat::gray8 ? ".pgm" : ".pam";
    writePicture(dir / (name + ".actual" + ext), actual);
    writePicture(dir / (name + ".expected" + ext), expected);
    std::vector<uint8_t> diff(static_cast<size_t>(w) * h * bpp);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * bpp; ++i) {
            const int d = std::abs(int(actual.row(y)[i]) - int(expected.row(y)[i]));
            diff[static_cast<size_t>(y) * w * bpp + i] =
                static_cast<uint8_t>(bpp == 4 && i % 4 == 3 ? 255 : std::min(255, d * 16));
        }
    writePicture(dir / (name + ".diff" + ext),
                 gfx::PixelView{diff.data(), actual.width, actual.height, static_cast<size_t>(w) * bpp, actual.format});
    auto failure = ::testing::AssertionFailure();
    failure << name << ": differs by up to " << worst << " (tolerance " << tolerance << "); first at (" << badX << ", "
            << badY << "): actual";
    for (int c = 0; c < bpp; ++c) failure << " " << int(actual.row(badY)[badX * bpp + c]);
    failure << ", expected";
    for (int c = 0; c < bpp; ++c) failure << " " << int(expected.row(badY)[badX * bpp + c]);
    failure << "; pictures in " << dir.string();
    return failure;
}

// The image's pixels with straight alpha, tightly packed RGBA.
inline std::vector<uint8_t> straightPixels(const gfx::Image& image)
{
    const gfx::PixelView view = image.pixels();
    const int w = static_cast<int>(view.width), h = static_cast<int>(view.height);
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = view.row(y) + 4 * x;
            uint8_t* q = rgba.data() + (size_t(y) * w + x) * 4;
            for (int c = 0; c < 3; ++c) q[c] = p[3] ? gfx::unpremultiply(p[c], p[3]) : 0;
            q[3] = p[3];
        }
    return rgba;
}

// Compares premultiplied pixels with a straight-alpha reference, premultiplied
// the same way, channel by channel. On failure both pictures are written, with
// straight alpha, to the test output's `folder` for a look.
inline ::testing::AssertionResult matchesReference(const gfx::Image& image, const Reference& ref, int tolerance,
                                                   const std::string& label, const std::string& folder = "codec")
{
    if (ref.width == 0) return ::testing::AssertionFailure() << label << ": no reference";
    if (image.width() != ref.width || image.height() != ref.height)
        return ::testing::AssertionFailure() << label << ": size " << image.width() << "x" << image.height()
                                             << ", reference " << ref.width << "x" << ref.height;
    const gfx::PixelView view = image.pixels();
    int worst = 0, worstX = 0, worstY = 0, worstChannel = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const uint8_t* p = view.row(y) + 4 * x;
            const uint8_t* r = ref.rgba.data() + (size_t(y) * ref.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                const int expected = c == 3 ? r[3] : gfx::premultiply(r[c], r[3]);
                const int diff = std::abs(int(p[c]) - expected);
                if (diff > worst) {
                    worst = diff;
                    worstX = x;
                    worstY = y;
                    worstChannel = c;
                }
            }
        }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    const auto dir = testOutputDir(folder);
    const auto ours = straightPixels(image);
    const auto rowBytes = static_cast<uint64_t>(ref.width) * 4;
    writePicture(dir / (label + ".ours.pam"), gfx::PixelView::rgba(ours.data(), ref.width, ref.height, rowBytes));
    writePicture(dir / (label + ".reference.pam"), gfx::PixelView::rgba(ref.rgba.data(), ref.width, ref.height, rowBytes));
    return ::testing::AssertionFailure() << label << ": channel " << worstChannel << " at (" << worstX << ", " << worstY
                                         << ") differs by " << worst << " (tolerance " << tolerance << "); pictures in "
                                         << dir;
}

} // namespace lv::test
