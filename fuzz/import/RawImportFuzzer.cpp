// Arbitrary bytes as a camera RAW file: opened and unpacked by LibRaw within
// its memory limit and our budget, then developed as the import and the
// sheet's previews do. A developed picture must stay within the budget and
// be opaque.
#include "platform/codec/RawDecoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace lv::codec;
    constexpr int64_t pixelBudget = 4'000'000;
    auto raw = RawFile::open(std::vector<uint8_t>(data, data + size), pixelBudget);
    if (!raw) return 0;
    (void)raw->asShotWhiteBalance();
    RawDevelopOptions options;
    options.pixelBudget = pixelBudget;
    options.longSideLimit = size % 2 ? 0 : 64;
    if (size % 3 == 0) options.whiteBalance = RawWhiteBalance{3000 + double(size % 7000), double(size % 50) - 25};
    auto picture = raw->develop(options);
    if (!picture) return 0;
    const lv::gfx::PixelView pixels = (*picture)->pixels();
    if (int64_t(pixels.width) * pixels.height > pixelBudget) __builtin_trap();
    for (uint64_t y = 0; y < pixels.height; ++y)
        for (uint64_t x = 0; x < pixels.width; ++x)
            if (pixels.row(y)[4 * x + 3] != 255) __builtin_trap();
    return 0;
}
