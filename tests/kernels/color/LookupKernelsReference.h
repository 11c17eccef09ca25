/*
 * Computes the channel tables, the colour cube and the histogram in scalar code, with no state
 * beyond the caller's buffers. Pixels are four bytes, colour premultiplied by alpha: each kernel
 * divides by alpha to get levels from 0 to 255 and looks up or counts there, and the two that
 * write pixels multiply by alpha again and round. Pixels with alpha 0 are skipped, so their bytes
 * stay and nothing divides by zero. The order and precision of the operations belong to the
 * definition, since other forms must give the same bits.
 */
#pragma once
// Plain forms of the table-driven colour kernels that work every pixel out
// from scratch: the definitions the tests hold the table and vector forms to,
// bit for bit. They refuse what the kernels refuse.

#include "kernels/color/LookupKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace lv::kernels::reference {

// The kernels' own limits: runs whose byte count would overflow, and cubes
// that are too small or too short for their side.
inline constexpr uint64_t kMaxCount = UINT64_MAX / 4;

// Interpolation reads entries i and i + 1, so a side needs at least 2. Each product is checked: n
// = 2^30 gives n² = 2^60, but n³ no longer fits in 64 bits, and a wrapped size could let a short
// cube pass.
inline bool cubeIsUsable(std::span<const float> cube, int32_t n)
{
    if (n < 2) return false;
    uint64_t entries = 0, floats = 0;
    const auto side = static_cast<uint64_t>(n);
    if (__builtin_mul_overflow(side, side, &entries) || __builtin_mul_overflow(entries, side, &entries) ||
        __builtin_mul_overflow(entries, uint64_t(4), &floats))
        return false;
    return cube.data() != nullptr && cube.size() >= floats;
}

inline void applyChannelLUTs(uint8_t* pixels, uint64_t count, const ChannelTables& tables) noexcept
{
    if (pixels == nullptr || count > kMaxCount) return;
    for (uint64_t k = 0; k < count; ++k) {
        uint8_t* p = pixels + 4 * k;
        const uint32_t a = p[3];
        if (a == 0) continue;
        for (int ch = 0; ch < 3; ++ch) {
            const float* t = tables.data() + 256 * ch;
            // Colour above alpha would give a level over 255 and an index outside the channel's
            // table: 200 under alpha 80 is 637.5 and is capped at 255.
            const float v = std::min(static_cast<float>(p[ch]) * 255.0f / static_cast<float>(a), 255.0f);
            const int i = static_cast<int>(v);
            const float f = v - static_cast<float>(i);
            // Level 255 has no next entry; i + 1 would be the next channel's first one. Here f is
            // 0 as well.
            const int j = i < 255 ? i + 1 : 255;
            const float y = ((t[j] - t[i]) * f + t[i]) * static_cast<float>(a);
            const float r = std::round(y);
            // NaN fails the comparison and becomes 0, and infinity is cut to alpha; casting either
            // straight to a byte would be undefined.
            p[ch] = static_cast<uint8_t>(r > 0.0f ? std::min(r, static_cast<float>(a)) : 0.0f);
        }
    }
}

inline void applyColorCubeLUT(uint8_t* pixels, uint64_t count, std::span<const float> cube, int32_t n) noexcept
{
    if (pixels == nullptr || count > kMaxCount || !cubeIsUsable(cube, n)) return;
    const float s = static_cast<float>(n - 1) / 255.0f;
    const uint64_t N = static_cast<uint64_t>(n);
    for (uint64_t k = 0; k < count; ++k) {
        uint8_t* p = pixels + 4 * k;
        const uint32_t a = p[3];
        if (a == 0) continue;
        int32_t i[3];
        float f[3];
        for (int ch = 0; ch < 3; ++ch) {
            const float x = std::min(static_cast<float>(p[ch]) * 255.0f / static_cast<float>(a), 255.0f) * s;
            // The top level falls on the last plane. With n = 4, level 255 gives x = 3, so the
            // base is held at 2 with f = 1, and the upper read stays inside the cube.
            i[ch] = std::min(static_cast<int32_t>(x), n - 2);
            f[ch] = x - static_cast<float>(i[ch]);
        }
        const auto at = [&](uint64_t r, uint64_t g, uint64_t b, int ch) {
            // Red varies fastest, then green, then blue; the fourth float of an entry is not read.
            // For n = 4 the far corner starts at 4 · 63 = 252.
            return cube[4 * (r + N * g + N * N * b) + static_cast<uint64_t>(ch)];
        };
        float out[3];
        for (int ch = 0; ch < 3; ++ch) {
            // Eight corners shrink to four along red, two along green and one along blue. Another
            // axis order could round differently.
            float alongRed[2][2];
            for (uint64_t db = 0; db < 2; ++db)
                for (uint64_t dg = 0; dg < 2; ++dg) {
                    const float lo = at(i[0], i[1] + dg, i[2] + db, ch);
                    const float hi = at(i[0] + 1, i[1] + dg, i[2] + db, ch);
                    alongRed[db][dg] = (hi - lo) * f[0] + lo;
                }
            const float g0 = (alongRed[0][1] - alongRed[0][0]) * f[1] + alongRed[0][0];
            const float g1 = (alongRed[1][1] - alongRed[1][0]) * f[1] + alongRed[1][0];
            out[ch] = (g1 - g0) * f[2] + g0;
        }
        for (int ch = 0; ch < 3; ++ch) {
            const float y = out[ch] * static_cast<float>(a);
            const float r = std::round(y);
            p[ch] = static_cast<uint8_t>(r > 0.0f ? std::min(r, static_cast<float>(a)) : 0.0f);
        }
    }
}

inline void accumulateHistogram(const uint8_t* pixels, const uint8_t* mask, uint64_t count, HistogramBins& bins) noexcept
{
    if (pixels == nullptr || count > kMaxCount) return;
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* p = pixels + 4 * k;
        const uint32_t a = p[3];
        if (a == 0) continue;
        const double w = mask ? (mask[k] / 255.0) * (a / 255.0) : a / 255.0;
        for (int ch = 0; ch < 3; ++ch) {
            // Levels are rounded to the nearest whole one here, while the tables interpolate
            // between two: 90 under alpha 100 is 229.5 and counts at 230.
            const double level = std::min(std::round(static_cast<double>(p[ch]) * 255.0 / a), 255.0);
            const auto index = static_cast<size_t>(level);
            bins[256 * (ch + 1) + index] += w;
            // Each channel gives a third, so a pixel adds its weight once in total to the combined
            // bins.
            bins[index] += w / 3.0;
        }
    }
}

} // namespace lv::kernels::reference
