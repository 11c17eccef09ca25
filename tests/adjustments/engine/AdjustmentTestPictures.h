#pragma once
// Pictures of the adjustment tests: the raw RGB fixtures made by
// tests/fixtures/adjustments/make-fixtures.sh, as opaque images, and the
// largest channel difference between two of them.

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lv::test {

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    std::ifstream in(std::string(LV_FIXTURES_DIR) + "/adjustments/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A raw RGB fixture of width × height as an opaque premultiplied image.
inline gfx::ImageRef opaqueFixture(const std::string& name, int width, int height)
{
    const std::vector<uint8_t> rgb = readFixture(name);
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap || rgb.size() != size_t(width) * height * 3) {
        ADD_FAILURE() << name << ": " << rgb.size() << " bytes";
        return nullptr;
    }
    for (int i = 0; i < width * height; ++i) {
        uint8_t* p = bitmap->data() + 4 * i;
        p[0] = rgb[3 * i], p[1] = rgb[3 * i + 1], p[2] = rgb[3 * i + 2], p[3] = 255;
    }
    return std::move(*bitmap).intoImage();
}

// Largest difference of any colour or alpha byte; the images must be the same size.
inline int largestDifference(const gfx::Image& a, const gfx::Image& b)
{
    const gfx::PixelView va = a.pixels(), vb = b.pixels();
    int worst = 0;
    for (int y = 0; y < va.height; ++y)
        for (int i = 0; i < va.width * 4; ++i) worst = std::max(worst, std::abs(va.row(y)[i] - vb.row(y)[i]));
    return worst;
}

} // namespace lv::test
