/*
 * Brightens an image in place by screening a scaled glow image of the same size over it, region by
 * region; alpha is blended like the colours.
 */
#include "kernels/blur/Bloom.h"

#include "detail/KernelBuilds.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>

namespace lv::kernels {

namespace {

// The strength in steps of 1/256, so that a row is integer arithmetic.
LV_KERNEL_BUILDS(avx512, void, screenRow, (uint8_t* __restrict d, const uint8_t* __restrict g, uint64_t bytes, uint32_t factor), (d, g, bytes, factor))
{
    for (uint64_t i = 0; i < bytes; ++i) {
        // A factor of 256 is strength 1. At 128, a glow byte of 200 becomes 100; the cap matters
        // only for strengths above 1.
        const uint32_t glow = std::min<uint32_t>(255, (g[i] * factor + 128) >> 8);
        const uint32_t c = d[i];
        // Screening 100 with 100 gives 200 - 39 = 161.
        d[i] = static_cast<uint8_t>(c + glow - gfx::divide255Rounded(c * glow));
    }
}

} // namespace

void screenGlow(gfx::MutablePixelView pixels, gfx::PixelView glow, float strength) noexcept
{
    if (!(std::isfinite(strength) && strength > 0)) return;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) ||
        !glow.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || glow.width != pixels.width ||
        glow.height != pixels.height)
        return;
    // Capping at 255 keeps the factor within 65280, so its product with a byte fits 32 bits.
    const auto factor = static_cast<uint32_t>(std::lround(std::min(strength, 255.0f) * 256.0f));
    gfx::forEachRowRegion(pixels, gfx::RowWork::light, [&](gfx::MutablePixelView rows, const gfx::RowRegion& region) {
        for (uint64_t y = 0; y < rows.height; ++y)
            screenRow(rows.row(y), glow.row(region.first + y), 4 * rows.width, factor);
    });
}

} // namespace lv::kernels
