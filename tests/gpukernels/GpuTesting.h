#pragma once
// The graphics-processor kernels' tests run where an OpenGL 4.3 context can
// be made (Mesa llvmpipe under Xvfb) and are skipped elsewhere, unless
// LV_REQUIRE_GPU=1 (CI) makes a missing context a failure.

#include "gpukernels/KernelDevice.h"
#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace lv::test {

inline bool kernelDeviceReady()
{
    gpukernels::setKernelsEnabled(true);
    return static_cast<bool>(gpukernels::KernelDevice::shared().run(
        [](gpu::GpuContext&) -> Expected<void, gpu::GpuError> { return {}; }));
}

#define LV_REQUIRE_KERNEL_DEVICE()                                                                    \
    do {                                                                                              \
        if (!::lv::test::kernelDeviceReady()) {                                                       \
            const char* required = std::getenv("LV_REQUIRE_GPU");                                     \
            if (required && std::string(required) == "1") FAIL() << "no OpenGL 4.3 context";          \
            GTEST_SKIP() << "no OpenGL 4.3 context";                                                  \
        }                                                                                             \
    } while (false)

// A mutable copy of an image's premultiplied RGBA pixels.
inline gfx::Bitmap pixelsOf(const gfx::ImageRef& image)
{
    auto bitmap = gfx::Bitmap::make(image->width(), image->height(), gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < image->height(); ++y)
        std::memcpy(bitmap->row(y), image->pixels().row(uint64_t(y)), size_t(image->width()) * 4);
    return std::move(*bitmap);
}

// Largest difference of any channel between two pictures of one size, and
// how many channel values differ by more than `beyond`.
struct Difference {
    int largest = 0;
    int64_t beyond = 0;
    int64_t values = 0;
};

inline Difference differenceOf(gfx::PixelView a, gfx::PixelView b, int beyond)
{
    Difference d;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    if (a.width != b.width || a.height != b.height) return {255, 1, 1};
    const int channels = a.format == gfx::PixelFormat::gray8 ? 1 : 4;
    for (uint64_t y = 0; y < a.height; ++y)
        for (uint64_t x = 0; x < a.width * uint64_t(channels); ++x) {
            const int diff = std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
            d.largest = std::max(d.largest, diff);
            d.beyond += diff > beyond ? 1 : 0;
            ++d.values;
        }
    return d;
}

} // namespace lv::test
