#pragma once
// Plain per-pixel forms of the buffer kernels that use tables or word tricks:
// the definitions the tests hold the fast forms to, byte for byte.

#include "kernels/buffers/BufferKernels.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>

namespace lv::kernels::reference {

inline PixelBounds opaquePixelBounds(gfx::PixelView pixels) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return {};
    uint64_t minX = pixels.width, minY = pixels.height, maxX = 0, maxY = 0;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const uint8_t* row = pixels.row(y);
        uint64_t j = 0;
        while (j < pixels.width && row[4 * j + 3] == 0) ++j;
        if (j == pixels.width) continue;
        uint64_t k = pixels.width;
        while (row[4 * (k - 1) + 3] == 0) --k;
        minX = std::min(minX, j);
        maxX = std::max(maxX, k);
        minY = std::min(minY, y);
        maxY = y + 1;
    }
    if (maxX == 0) return {};
    return {minX, minY, maxX, maxY};
}

inline void unpremultiplyToOpaque(gfx::MutablePixelView pixels) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* p = pixels.row(y) + 4 * x;
            const uint32_t a = p[3];
            for (int c = 0; c < 3; ++c) p[c] = a > 0 ? gfx::unpremultiply(p[c], a) : 0;
            p[3] = 255;
        }
    }
}

inline void applyMaskAsAlpha(gfx::MutablePixelView pixels, const uint8_t* mask, uint64_t maskRowBytes) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !gfx::rowsAreAddressable(mask, pixels.width, pixels.height, maskRowBytes, 1))
        return;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* p = pixels.row(y) + 4 * x;
            const uint8_t m = mask[y * maskRowBytes + x];
            for (int c = 0; c < 3; ++c) p[c] = gfx::premultiply(p[c], m);
            p[3] = m;
        }
    }
}

inline void interleavePlanes(uint8_t* pixels, const uint8_t* red, const uint8_t* green, const uint8_t* blue,
                             const uint8_t* alpha, PlaneColour colour, uint64_t count) noexcept
{
    if (!pixels || !red || !green || !blue) return;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t v[3] = {red[i], green[i], blue[i]};
        const int a = alpha ? alpha[i] : 255;
        for (int c = 0; c < 3; ++c)
            pixels[4 * i + uint64_t(c)] = colour == PlaneColour::overWhite ? uint8_t(std::max(0, v[c] + a - 255))
                                                                          : gfx::premultiply(v[c], uint32_t(a));
        pixels[4 * i + 3] = uint8_t(a);
    }
}

} // namespace lv::kernels::reference
