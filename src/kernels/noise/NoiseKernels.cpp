#include "kernels/noise/NoiseKernels.h"

#include "detail/FloatMath.h"
#include "detail/NoiseReference.h"
#include "detail/KernelBuilds.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"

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

inline uint8_t addToChannel(uint32_t c, float a, float n)
{
    float v = static_cast<float>(c) * 255.0f / a + n;
    v = v > 0.0f ? std::min(v, 255.0f) : 0.0f;
    // lroundf of a value in 0..255: halves away from zero.
    return static_cast<uint8_t>(gfx::roundClamped(v * a / 255.0f, 255));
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
// (hashes, noise values, straight channels) that the compiler vectorises.
constexpr uint64_t kBlock = 64;

LV_KERNEL_BUILDS(avx2, void, noiseBlock, (uint8_t* p, uint64_t n, uint64_t x0, uint32_t rowHash, const NoiseSettings& s, float A), (p, n, x0, rowHash, s, A))
{
    uint32_t key[kBlock];
    float noise[3][kBlock];
    for (uint64_t i = 0; i < n; ++i) key[i] = pixelHash(s, rowHash, x0 + i);
    const int planes = s.monochromatic ? 1 : 3;
    const uint32_t offsets[3] = {0, kGreenOffset, kBlueOffset};
    for (int ch = 0; ch < planes; ++ch) {
        const uint32_t offset = offsets[ch];
        float* out = noise[ch];
        if (s.gaussian) {
            for (uint64_t i = 0; i < n; ++i) out[i] = gaussianNoise(key[i] + offset, A);
        } else {
            for (uint64_t i = 0; i < n; ++i) out[i] = uniformNoise(key[i] + offset, A);
        }
    }
    // Channels one plane at a time; transparent pixels are worked out under
    // alpha 1 and then keep their old bytes. The old byte is kept by a mask,
    // not a select, and the new bytes are written in a loop of their own: a
    // select feeding the store of a loaded byte stays a branch, and the
    // channel loop then runs one pixel at a time.
    float alpha[kBlock];
    uint8_t keep[kBlock], changed[kBlock];
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t a = p[4 * i + 3];
        alpha[i] = static_cast<float>(a > 0 ? a : 1u);
        keep[i] = static_cast<uint8_t>(-static_cast<int>(a == 0));
    }
    for (int ch = 0; ch < 3; ++ch) {
        const float* values = noise[planes == 3 ? ch : 0];
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t c = p[4 * i + ch];
            const uint8_t worked = addToChannel(c, alpha[i], values[i]);
            changed[i] = static_cast<uint8_t>(worked ^ ((worked ^ c) & keep[i]));
        }
        for (uint64_t i = 0; i < n; ++i) p[4 * i + ch] = changed[i];
    }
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
                p[c] = addToChannel(p[c], a, n);
            }
        }
    }
}

} // namespace reference

} // namespace lv::kernels
