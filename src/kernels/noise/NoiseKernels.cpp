#include "kernels/noise/NoiseKernels.h"

#include "detail/FloatMath.h"
#include "detail/NoiseReference.h"
#include "detail/KernelBuilds.h"
#include "detail/PixelWords.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"

#include <algorithm>
#include <cmath>

namespace lv::kernels {

namespace {

constexpr uint32_t kGreenOffset = 0x9E3779B9u;
constexpr uint32_t kBlueOffset = 0x3C6EF372u;

inline float uniformNoise(uint32_t k, float A)
{
    return (2.0f * noiseUnit(k) - 1.0f) * A;
}

// Box–Muller: a normal sample scaled to two thirds of A per standard deviation.
inline float gaussianNoise(uint32_t k, float A)
{
    const float u1 = noiseUnit(k), u2 = noiseUnit(k ^ 0x68E31DA4u);
    return cosOfFloat(6.2831855f * u2) * std::sqrt(-2.0f * logOfFloat(1.0f - u1)) * A * 0.6666667f;
}

// A channel's new byte from its old value c under alpha a.
inline int32_t addToChannel(float c, float a, float n)
{
    float v = c * 255.0f / a + n;
    v = v > 0.0f ? std::min(v, 255.0f) : 0.0f;
    // lroundf of a value in 0..255: halves away from zero.
    return gfx::roundClamped(v * a / 255.0f, 255);
}

inline uint32_t rowHashOf(const NoiseSettings& s, uint64_t y)
{
    return noiseMix((static_cast<uint32_t>(s.originY) + static_cast<uint32_t>(y)) * 0x85EBCA6Bu);
}

inline uint32_t pixelHash(const NoiseSettings& s, uint32_t rowHash, uint64_t x)
{
    const uint32_t colHash = (static_cast<uint32_t>(s.originX) + static_cast<uint32_t>(x)) * 0x9E3779B9u;
    return noiseMix(noiseMix(rowHash ^ colHash) ^ s.seed);
}

// Pixels are handled in blocks whose steps are plain loops over small arrays
// (hashes, noise values, pixels as words) that the compiler vectorises.
constexpr uint64_t kBlock = 256;

using detail::loadPixel;
using detail::storePixel;

// The channels of a block's pixels, in 32-bit lanes throughout: over bytes
// the loop mixes lanes of two widths and runs one pixel at a time.
// Transparent pixels are worked out under alpha 1 and keep their word
// through a mask (a select feeding a store stays a branch).
LV_KERNEL_BUILDS(avx2, void, noisePixels, (uint8_t* __restrict p, const float* __restrict red, const float* __restrict green, const float* __restrict blue, uint64_t n), (p, red, green, blue, n))
{
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t word = loadPixel(p + 4 * i);
        const uint32_t ai = word >> 24;
        const float a = static_cast<float>(static_cast<int32_t>(ai + static_cast<uint32_t>(ai == 0)));
        const auto channel = [&](int shift, float noise) {
            const auto c = static_cast<int32_t>((word >> shift) & 255u);
            return static_cast<uint32_t>(addToChannel(static_cast<float>(c), a, noise));
        };
        const uint32_t worked =
            channel(0, red[i]) | (channel(8, green[i]) << 8) | (channel(16, blue[i]) << 16) | (word & 0xFF000000u);
        const uint32_t keep = 0u - static_cast<uint32_t>(ai == 0);
        storePixel(p + 4 * i, (word & keep) | (worked & ~keep));
    }
}

LV_KERNEL_BUILDS(avx2, void, noiseValues, (uint32_t* __restrict key, float (*__restrict noise)[kBlock], uint64_t n, uint64_t x0, uint32_t rowHash, const NoiseSettings& s, float A), (key, noise, n, x0, rowHash, s, A))
{
    for (uint64_t i = 0; i < n; ++i) key[i] = pixelHash(s, rowHash, x0 + i);
    const int planes = s.monochromatic ? 1 : 3;
    const uint32_t offsets[3] = {0, kGreenOffset, kBlueOffset};
    for (int ch = 0; ch < planes; ++ch) {
        const uint32_t offset = offsets[ch];
        float* values = noise[ch];
        if (s.gaussian) {
            for (uint64_t i = 0; i < n; ++i) values[i] = gaussianNoise(key[i] + offset, A);
        } else {
            for (uint64_t i = 0; i < n; ++i) values[i] = uniformNoise(key[i] + offset, A);
        }
    }
}

void noiseBlock(uint8_t* p, uint64_t n, uint64_t x0, uint32_t rowHash, const NoiseSettings& s, float A)
{
    uint32_t key[kBlock];
    float noise[3][kBlock];
    noiseValues(key, noise, n, x0, rowHash, s, A);
    const int green = s.monochromatic ? 0 : 1, blue = s.monochromatic ? 0 : 2;
    noisePixels(p, noise[0], noise[green], noise[blue], n);
}

} // namespace

void addNoise(gfx::MutablePixelView pixels, const NoiseSettings& s) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const float A = s.amount / 100.0f * 127.5f;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const uint32_t rowHash = rowHashOf(s, y);
        uint8_t* row = pixels.row(y);
        for (uint64_t x = 0; x < pixels.width; x += kBlock)
            noiseBlock(row + 4 * x, std::min(kBlock, pixels.width - x), x, rowHash, s, A);
    }
}

namespace reference {

void addNoise(gfx::MutablePixelView pixels, const NoiseSettings& s) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const float A = s.amount / 100.0f * 127.5f;
    for (uint64_t y = 0; y < pixels.height; ++y) {
        const uint32_t rowHash = rowHashOf(s, y);
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* p = pixels.row(y) + 4 * x;
            if (p[3] == 0) continue;
            const uint32_t P = pixelHash(s, rowHash, x);
            const float a = static_cast<float>(p[3]);
            const uint32_t keys[3] = {P, s.monochromatic ? P : P + kGreenOffset, s.monochromatic ? P : P + kBlueOffset};
            for (int c = 0; c < 3; ++c) {
                const float n = s.gaussian ? gaussianNoise(keys[c], A) : uniformNoise(keys[c], A);
                p[c] = static_cast<uint8_t>(addToChannel(static_cast<float>(p[c]), a, n));
            }
        }
    }
}

} // namespace reference

} // namespace lv::kernels
