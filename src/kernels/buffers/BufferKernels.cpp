#include "kernels/buffers/BufferKernels.h"

#include "detail/KernelBuilds.h"
#include "kernels/PixelBounds.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"

#include <array>
#include <cstring>

namespace lv::kernels {

namespace {

// The alpha bytes (3 and 7) of two pixels read as one little-endian word.
constexpr uint64_t alphaMask()
{
    return 0xFF000000FF000000ull;
}

uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

bool allOpaque(const uint8_t* p, uint64_t pairs)
{
    uint64_t acc = ~uint64_t(0);
    for (uint64_t i = 0; i < pairs; ++i) acc &= load64(p + 8 * i);
    return (acc & alphaMask()) == alphaMask();
}

bool anyAlpha(const uint8_t* p, uint64_t pairs)
{
    uint64_t acc = 0;
    for (uint64_t i = 0; i < pairs; ++i) acc |= load64(p + 8 * i);
    return (acc & alphaMask()) != 0;
}

// gfx::premultiply(v, a) in 16 bits: v·a + 128 stays below 2^16, so the
// vectoriser keeps sixteen lanes to a register.
inline uint8_t premultiply16(uint8_t v, uint8_t a)
{
    const uint16_t t = static_cast<uint16_t>(uint16_t(v) * uint16_t(a) + 128);
    return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// A pixel stored as its two 16-bit halves (red and green, blue and alpha):
// the vectoriser interleaves planes best from pairs.
inline void storePixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    const uint16_t low = static_cast<uint16_t>(r | g << 8), high = static_cast<uint16_t>(b | a << 8);
    std::memcpy(p, &low, 2);
    std::memcpy(p + 2, &high, 2);
}

} // namespace

// The AVX-512 build is not made: not measured on a processor that has it.
LV_KERNEL_BUILDS(avx2, void, interleavePlanes, (uint8_t* pixels, const uint8_t* red, const uint8_t* green, const uint8_t* blue, const uint8_t* alpha, PlaneColour colour, uint64_t count) noexcept, (pixels, red, green, blue, alpha, colour, count))
{
    if (pixels == nullptr || red == nullptr || green == nullptr || blue == nullptr) return;
    uint8_t* __restrict out = pixels;
    const uint8_t* __restrict r = red;
    const uint8_t* __restrict g = green;
    const uint8_t* __restrict b = blue;
    const uint8_t* __restrict a = alpha;
    if (a == nullptr) {
        for (uint64_t i = 0; i < count; ++i) storePixel(out + 4 * i, r[i], g[i], b[i], 255);
    } else if (colour == PlaneColour::straight) {
        for (uint64_t i = 0; i < count; ++i)
            storePixel(out + 4 * i, premultiply16(r[i], a[i]), premultiply16(g[i], a[i]), premultiply16(b[i], a[i]), a[i]);
    } else {
        // v + a − 255 floored at 0 is v less 255 − a, saturating.
        const auto under = [](uint8_t v, uint8_t na) { return static_cast<uint8_t>(v > na ? v - na : 0); };
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t na = static_cast<uint8_t>(255 - a[i]);
            storePixel(out + 4 * i, under(r[i], na), under(g[i], na), under(b[i], na), a[i]);
        }
    }
}

LV_KERNEL_BUILDS(avx2, void, clampColorToAlpha, (uint8_t* pixels, uint64_t count) noexcept, (pixels, count))
{
    if (pixels == nullptr) return;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        const uint8_t a = p[3];
        p[0] = std::min(p[0], a);
        p[1] = std::min(p[1], a);
        p[2] = std::min(p[2], a);
    }
}

PixelBounds opaquePixelBounds(gfx::PixelView pixels) noexcept
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "alpha word mask assumes little-endian");
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return {};
    const uint64_t w = pixels.width;
    uint64_t minX = w, minY = pixels.height, maxX = 0, maxY = 0;
    constexpr uint64_t block = 16; // pixels tested per step: 8 words
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const uint8_t* row = pixels.row(y);
        // Blocks of pixels with no alpha at all are skipped a few words at a time.
        uint64_t j = 0;
        while (j + block <= w && !anyAlpha(row + 4 * j, block / 2)) j += block;
        while (j < w && row[4 * j + 3] == 0) ++j;
        if (j == w) continue;
        uint64_t k = w;
        while (k >= j + 1 + block && !anyAlpha(row + 4 * (k - block), block / 2)) k -= block;
        while (row[4 * (k - 1) + 3] == 0) --k;
        minX = std::min(minX, j);
        maxX = std::max(maxX, k);
        minY = std::min(minY, y);
        maxY = y + 1;
    }
    if (maxX == 0) return {};
    return {minX, minY, maxX, maxY};
}

void unpremultiplyToOpaque(gfx::MutablePixelView pixels) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const auto straighten = [](uint8_t* p, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i, p += 4) {
            const uint8_t* t = gfx::unpremultiplyTable.data() + 256 * p[3];
            p[0] = t[p[0]];
            p[1] = t[p[1]];
            p[2] = t[p[2]];
            p[3] = 255;
        }
    };
    for (uint64_t y = 0; y < pixels.height; ++y) {
        uint8_t* row = pixels.row(y);
        uint64_t x = 0;
        // Opaque pixels are already straight: blocks of them are skipped.
        for (; x + 8 <= pixels.width; x += 8)
            if (!allOpaque(row + 4 * x, 4)) straighten(row + 4 * x, 8);
        straighten(row + 4 * x, pixels.width - x);
    }
}

LV_KERNEL_BUILDS(avx2, void, applyMaskAsAlpha, (gfx::MutablePixelView pixels, const uint8_t* mask, uint64_t maskRowBytes) noexcept, (pixels, mask, maskRowBytes))
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !gfx::rowsAreAddressable(mask, pixels.width, pixels.height, maskRowBytes, 1))
        return;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        uint8_t* row = pixels.row(y);
        const uint8_t* m = mask + y * maskRowBytes;
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* p = row + 4 * x;
            const uint32_t a = m[x];
            p[0] = static_cast<uint8_t>(gfx::divide255Rounded(p[0] * a));
            p[1] = static_cast<uint8_t>(gfx::divide255Rounded(p[1] * a));
            p[2] = static_cast<uint8_t>(gfx::divide255Rounded(p[2] * a));
            p[3] = static_cast<uint8_t>(a);
        }
    }
}

void extractAlphaChannel(gfx::PixelView pixels, uint8_t* gray, uint64_t grayRowBytes) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !gfx::rowsAreAddressable(gray, pixels.width, pixels.height, grayRowBytes, 1))
        return;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const uint8_t* row = pixels.row(y);
        uint8_t* g = gray + y * grayRowBytes;
        for (uint64_t x = 0; x < pixels.width; ++x) g[x] = row[4 * x + 3];
    }
}

} // namespace lv::kernels
