// Arbitrary bytes through the import decoder, with Photoshop files allowed.
// Besides crashes and leaks, a decoded picture must hold valid premultiplied
// pixels (no colour byte above its alpha) and a thumbnail of the expected size.

#include "import/ImageDecoding.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A small budget keeps each run quick and well under libFuzzer's memory limit.
    constexpr int64_t pixelBudget = 16'000'000;
    static const lv::ImageImporter importer;
    auto result = importer.decode(std::span<const uint8_t>(data, size), "fuzz", true, pixelBudget);
    if (!result) return 0;
    const lv::gfx::Image& image = *result->image;
    if (int64_t(image.width()) * image.height() > pixelBudget) __builtin_trap();
    const lv::gfx::PixelView pixels = image.pixels();
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const uint8_t* p = pixels.row(y);
        for (uint64_t x = 0; x < pixels.width; ++x, p += 4)
            if (p[0] > p[3] || p[1] > p[3] || p[2] > p[3]) __builtin_trap();
    }
    const lv::ThumbnailExtent extent = lv::decodedThumbnailExtent(image.width(), image.height());
    if (result->thumbnail->width() != extent.width || result->thumbnail->height() != extent.height) __builtin_trap();
    return 0;
}
