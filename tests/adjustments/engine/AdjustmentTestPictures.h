#pragma once
// Pictures of the adjustment tests: the raw RGB fixtures made by
// tests/fixtures/adjustments/make-fixtures.sh, as opaque images, and the
// largest channel difference between two of them.

#include "support/Fixtures.h"
#include "support/PictureCompare.h"

#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::test {

inline std::vector<uint8_t> readFixture(const std::string& name)
{
    return readBytes(fixturePath("adjustments", name));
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
    return maxDifference(a.pixels(), b.pixels());
}

} // namespace lv::test
