#pragma once
// The integer hash behind the program's seeded noise (Add Noise, film grain,
// spot-healing texture): noise values are pure functions of a seed and a
// position, so any part of a picture can be worked on alone and give the same
// grain.

#include <cstdint>

namespace lv::kernels {

// Avalanching mix of a 32-bit number (all arithmetic modulo 2³²).
constexpr uint32_t noiseMix(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Uniform sample in [0, 1) with 24 significant bits: (mix(k) >> 8) · 2⁻²⁴.
constexpr float noiseUnit(uint32_t k)
{
    return static_cast<float>(noiseMix(k) >> 8) * 0x1p-24f;
}

// The second uniform of a Box–Muller pair is drawn from the hash XOR this.
inline constexpr uint32_t noiseSecondSample = 0x68E31DA4u;

} // namespace lv::kernels
