#pragma once
// Add Noise: seeded uniform or Gaussian noise whose value at each pixel is a
// pure function of the seed, the pixel's place in the noise field and the
// channel, so that a cropped preview and the full render agree and bands of
// rows can be worked on separately. The hash and the uniform sample are shared
// with the other seeded kernels.

#include "platform/gfx/PixelView.h"

#include <cstdint>

namespace lv::kernels {

// The 32-bit integer mix of the seeded kernels (wrapping arithmetic).
constexpr uint32_t noiseMix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Uniform sample in [0, 1) with 24 significant bits: (mix(k) >> 8) × 2⁻²⁴.
constexpr float noiseUnit(uint32_t k)
{
    return static_cast<float>(noiseMix(k) >> 8) * 0x1p-24f;
}

struct NoiseSettings {
    bool gaussian = false;      // normal samples instead of uniform ones
    bool monochromatic = false; // one value for red, green and blue
    float amount = 0;           // percent of the full scale; 100 spans ±127.5 levels (uniform)
    uint32_t seed = 0;
    int32_t originX = 0;        // noise-field position of the buffer's top-left pixel
    int32_t originY = 0;
};

void addNoise(gfx::MutablePixelView pixels, const NoiseSettings& settings) noexcept;

} // namespace lv::kernels
