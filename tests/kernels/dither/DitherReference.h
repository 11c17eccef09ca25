#pragma once
// The dithering kernel worked out literally: every scratch plane allocated up
// front (tones, alpha, straight colour, luminance), one pass per step. The
// fast form in DitherKernels.cpp is held to it byte for byte. It shares the
// kernel's tables and tone curve (dither/detail), so the suite that includes
// it is given lv_kernels' private headers.
#include "detail/DitherCommon.h"
#include "kernels/WorkMemory.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <atomic>
#include <span>

namespace lv::kernels::reference {

using namespace lv::kernels::dither;

namespace steps {

struct Work {
    uint64_t W = 0, H = 0, N = 0;
    int planes = 1;
    std::unique_ptr<float[]> plane[3]; // tone planes, then quantized values
    std::unique_ptr<uint8_t[]> alpha;
    std::unique_ptr<float[]> straight;  // 3 per pixel, with original colours
    std::unique_ptr<float[]> luminance; // screen styles with original colours
};

inline bool isScreenStyle(DitherStyle s)
{
    return s == DitherStyle::dots || s == DitherStyle::lines || s == DitherStyle::diamonds ||
           s == DitherStyle::patterns || s == DitherStyle::ascii;
}

// The scratch arrays the style needs, refused as a whole when their sum is
// out of reach.
inline bool allocate(Work& w, const DitherParams& p)
{
    const bool screen = isScreenStyle(p.style);
    w.planes = p.originalColors ? 3 : 1;
    uint64_t perPixel = 4 * static_cast<uint64_t>(w.planes) + 1;
    if (p.originalColors) perPixel += 12 + (screen ? 4 : 0);
    if (!workBytes(w.N, perPixel)) return false;
    for (int i = 0; i < w.planes; ++i)
        if (!(w.plane[i] = allocateWork<float>(w.N))) return false;
    if (!(w.alpha = allocateWork<uint8_t>(w.N))) return false;
    if (p.originalColors && !(w.straight = allocateWork<float>(3 * w.N))) return false;
    if (p.originalColors && screen && !(w.luminance = allocateWork<float>(w.N))) return false;
    return true;
}

inline void prepareTones(gfx::MutablePixelView pixels, const DitherParams& p, Work& w)
{
    const ToneCurve tone(p);
    gfx::forEachRowRegion(w.W, w.H, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const uint64_t first = region.first, rows = region.rows();
        for (uint64_t y = first; y < first + rows; ++y) {
            const uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                const uint8_t* px = row + 4 * x;
                w.alpha[i] = px[3];
                float s[3];
                straightOf(px, s);
                if (p.originalColors) {
                    w.straight[3 * i] = s[0], w.straight[3 * i + 1] = s[1], w.straight[3 * i + 2] = s[2];
                    w.plane[0][i] = tone(s[0]), w.plane[1][i] = tone(s[1]), w.plane[2][i] = tone(s[2]);
                    if (w.luminance) w.luminance[i] = luminanceOf(w.plane[0][i], w.plane[1][i], w.plane[2][i]);
                } else {
                    w.plane[0][i] = tone(luminanceOf(s[0], s[1], s[2]));
                }
            }
        }
    });
}

inline void diffuseErrors(const DitherParams& p, Work& w)
{
    struct Tap {
        int dx, dy;
        float weight;
    };
    static constexpr Tap atkinson[] = {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}};
    static constexpr Tap floyd[] = {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}};
    const bool isAtkinson = p.style == DitherStyle::atkinson;
    const std::span<const Tap> taps = isAtkinson ? std::span<const Tap>(atkinson) : std::span<const Tap>(floyd);
    const float D = isAtkinson ? 8.0f : 16.0f;
    const float c = static_cast<float>(toneLevels(p) - 1);
    const int64_t W = static_cast<int64_t>(w.W), H = static_cast<int64_t>(w.H);
    for (int pl = 0; pl < w.planes; ++pl) {
        float* v = w.plane[pl].get();
        for (int64_t y = 0; y < H; ++y) {
            const bool reverse = (y % 2) == 1;
            for (int64_t step = 0; step < W; ++step) {
                const int64_t x = reverse ? W - 1 - step : step;
                const uint64_t i = static_cast<uint64_t>(y * W + x);
                if (w.alpha[i] == 0) continue;
                const float value = v[i];
                const float q = static_cast<float>(gfx::roundClamped(clamp01(value) * c, 255)) / c;
                v[i] = q;
                const float error = (value - q) * p.diffusion / D;
                for (const Tap& t : taps) {
                    const int64_t nx = x + (reverse ? -t.dx : t.dx), ny = y + t.dy;
                    if (nx < 0 || nx >= W || ny >= H) continue;
                    v[static_cast<uint64_t>(ny * W + nx)] += error * t.weight;
                }
            }
        }
    }
}

inline void orderedDither(const DitherParams& p, Work& w)
{
    const int n = p.style == DitherStyle::bayer2 ? 2 : p.style == DitherStyle::bayer4 ? 4 : 8;
    const float c = static_cast<float>(toneLevels(p) - 1);
    const float cells = static_cast<float>(n * n);
    for (int pl = 0; pl < w.planes; ++pl) {
        float* v = w.plane[pl].get();
        for (uint64_t y = 0; y < w.H; ++y)
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                if (w.alpha[i] == 0) continue;
                const float threshold = (static_cast<float>(bayerIndex(n, x, y)) + 0.5f) / cells;
                const float level = std::floor(clamp01(v[i]) * c + threshold);
                v[i] = std::min(level, c) / c;
            }
    }
}

// Output of the diffusion and ordered styles from the quantized planes.
inline void writeQuantized(gfx::MutablePixelView pixels, const DitherParams& p, const Work& w)
{
    float dark[3], light[3];
    for (int ch = 0; ch < 3; ++ch) dark[ch] = p.dark[ch] / 255.0f, light[ch] = p.light[ch] / 255.0f;
    for (uint64_t y = 0; y < w.H; ++y) {
        uint8_t* row = pixels.row(y);
        for (uint64_t x = 0; x < w.W; ++x) {
            const uint64_t i = y * w.W + x;
            const uint8_t a = w.alpha[i];
            if (a == 0) continue;
            const float alpha = static_cast<float>(a) / 255.0f;
            for (int ch = 0; ch < 3; ++ch) {
                const float value = p.originalColors ? clamp01(w.plane[ch][i])
                                                     : clamp01(dark[ch] + w.plane[0][i] * (light[ch] - dark[ch]));
                row[4 * x + ch] = rnd255(value * alpha * 255.0f);
            }
        }
    }
}

// Ink amount C per pixel of the screen, pattern and glyph styles, written
// through `ink(x, y, i, C)`. False when the glyph cell table cannot be had.
template <class Ink>
inline bool screenInk(const DitherParams& p, const Work& w, Ink&& ink)
{
    const float* tones = p.originalColors ? w.luminance.get() : w.plane[0].get();
    const auto target = [&](float t) { return p.lightOnDark ? t : 1.0f - t; };
    if (p.style == DitherStyle::patterns) {
        for (uint64_t y = 0; y < w.H; ++y)
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                if (w.alpha[i] == 0) continue;
                const int index = std::clamp(gfx::roundClamped(target(tones[i]) * 16.0f, 16), 0, 16);
                const uint8_t bits = kMacPatterns[index][y % 8];
                ink(x, y, i, static_cast<float>((bits >> (7 - x % 8)) & 1u));
            }
        return true;
    }
    if (p.style == DitherStyle::ascii) {
        if (p.glyphCount <= 0) {
            for (uint64_t i = 0; i < w.N; ++i)
                if (w.alpha[i] != 0) ink(i % w.W, i / w.W, i, 0.0f);
            return true;
        }
        const uint64_t gw = static_cast<uint64_t>(std::max(p.glyphWidth, 1));
        const uint64_t gh = static_cast<uint64_t>(std::max(p.glyphHeight, 1));
        const uint64_t cols = (w.W + gw - 1) / gw, rows = (w.H + gh - 1) / gh;
        auto glyphOf = allocateWork<int32_t>(cols * rows); // cols × rows ≤ W × H: no overflow
        if (!glyphOf) return false;
        const float densest = p.glyphDensities[static_cast<size_t>(p.glyphCount - 1)];
        for (uint64_t cy = 0; cy < rows; ++cy)
            for (uint64_t cx = 0; cx < cols; ++cx) {
                float sum = 0;
                uint64_t counted = 0;
                for (uint64_t y = cy * gh; y < std::min(w.H, (cy + 1) * gh); ++y)
                    for (uint64_t x = cx * gw; x < std::min(w.W, (cx + 1) * gw); ++x) {
                        const uint64_t i = y * w.W + x;
                        if (w.alpha[i] == 0) continue;
                        sum += tones[i];
                        ++counted;
                    }
                const float mean = counted > 0 ? sum / static_cast<float>(counted) : 1.0f;
                glyphOf[cy * cols + cx] = nearestGlyph(p, target(mean) * densest);
            }
        for (uint64_t y = 0; y < w.H; ++y)
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                if (w.alpha[i] == 0) continue;
                const uint64_t glyph = static_cast<uint64_t>(glyphOf[(y / gh) * cols + x / gw]);
                const uint8_t mask = p.glyphMasks[(glyph * gh + y % gh) * gw + x % gw];
                ink(x, y, i, static_cast<float>(mask) / 255.0f);
            }
        return true;
    }
    // Halftone screens.
    const float s = static_cast<float>(std::max(p.cellSize, 2));
    const float cs = std::cos(p.angle), sn = std::sin(p.angle);
    const float pi = 3.14159265358979f;
    for (uint64_t y = 0; y < w.H; ++y)
        for (uint64_t x = 0; x < w.W; ++x) {
            const uint64_t i = y * w.W + x;
            if (w.alpha[i] == 0) continue;
            const float X = static_cast<float>(x) + 0.5f, Y = static_cast<float>(y) + 0.5f;
            float F = (X * cs + Y * sn) / s, G = (Y * cs - X * sn) / s;
            F = F - (std::floor(F) + 0.5f);
            G = G - (std::floor(G) + 0.5f);
            float shape;
            if (p.style == DitherStyle::dots)
                shape = (F * F + G * G) * pi;
            else if (p.style == DitherStyle::lines)
                shape = 2.0f * std::fabs(G);
            else
                shape = std::fabs(G) + std::fabs(F);
            ink(x, y, i, shape < target(tones[i]) ? 1.0f : 0.0f);
        }
    return true;
}

inline bool writeScreens(gfx::MutablePixelView pixels, const DitherParams& p, const Work& w)
{
    float bg[3], fg[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float dark = p.dark[ch] / 255.0f, light = p.light[ch] / 255.0f;
        bg[ch] = p.lightOnDark ? dark : light;
        fg[ch] = p.lightOnDark ? light : dark;
    }
    const float paper = p.lightOnDark ? 0.0f : 1.0f;
    return screenInk(p, w, [&](uint64_t x, uint64_t y, uint64_t i, float C) {
        uint8_t* px = pixels.row(y) + 4 * x;
        const float alpha = static_cast<float>(w.alpha[i]) / 255.0f;
        for (int ch = 0; ch < 3; ++ch) {
            const float value = p.originalColors ? clamp01(paper + C * (w.straight[3 * i + ch] - paper))
                                                 : clamp01(bg[ch] + C * (fg[ch] - bg[ch]));
            px[ch] = rnd255(value * alpha * 255.0f);
        }
    });
}

inline bool scanLines(gfx::MutablePixelView pixels, const DitherParams& p, const Work& w)
{
    const uint64_t L = static_cast<uint64_t>(std::max(p.cellSize, 2));
    const float Lf = static_cast<float>(L), h = Lf / 2.0f;
    const uint64_t bands = (w.H + L - 1) / L;
    const float e = clamp01(p.dots);
    float dark[3];
    for (int ch = 0; ch < 3; ++ch) dark[ch] = p.dark[ch] / 255.0f;
    float light[3];
    for (int ch = 0; ch < 3; ++ch) light[ch] = p.light[ch] / 255.0f;
    std::atomic<bool> failed{false};
    gfx::forEachRowRegion(w.W * L, bands, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const uint64_t firstBand = region.first, count = region.rows();
        auto profile = allocateWork<float>(static_cast<uint64_t>(w.planes) * w.W);
        if (!profile) {
            failed = true;
            return;
        }
        for (uint64_t b = firstBand; b < firstBand + count; ++b) {
            const int64_t K = bandShift(b, p.wobble);
            const uint64_t y0 = b * L, y1 = std::min(w.H, y0 + L);
            for (uint64_t x = 0; x < w.W; ++x) {
                const int64_t sx = static_cast<int64_t>(x) - K;
                for (int pl = 0; pl < w.planes; ++pl) {
                    float sum = 0;
                    uint64_t counted = 0;
                    if (sx >= 0 && sx < static_cast<int64_t>(w.W)) {
                        for (uint64_t y = y0; y < y1; ++y) {
                            const uint64_t i = y * w.W + static_cast<uint64_t>(sx);
                            if (w.alpha[i] == 0) continue;
                            sum += w.plane[pl][i];
                            ++counted;
                        }
                    }
                    profile[static_cast<uint64_t>(pl) * w.W + x] = counted > 0 ? sum / static_cast<float>(counted) : 0.0f;
                }
            }
            for (uint64_t y = y0; y < y1; ++y) {
                uint8_t* row = pixels.row(y);
                const float dy = (static_cast<float>(y - y0) + 0.5f) - h;
                for (uint64_t x = 0; x < w.W; ++x) {
                    const uint64_t i = y * w.W + x;
                    const uint8_t a = w.alpha[i];
                    if (a == 0) continue;
                    const float dx = (std::fmod(static_cast<float>(x) + 0.5f, Lf) - h) * e;
                    const float at = static_cast<float>(x) - dx;
                    const int64_t s = std::clamp<int64_t>(std::lround(at), 0, static_cast<int64_t>(w.W) - 1);
                    float colour[3], brightness;
                    if (p.originalColors) {
                        for (int ch = 0; ch < 3; ++ch) colour[ch] = profile[static_cast<uint64_t>(ch) * w.W + static_cast<uint64_t>(s)];
                        brightness = luminanceOf(colour[0], colour[1], colour[2]);
                    } else {
                        const float v = profile[static_cast<uint64_t>(s)];
                        for (int ch = 0; ch < 3; ++ch) colour[ch] = dark[ch] + v * (light[ch] - dark[ch]);
                        brightness = v;
                    }
                    const float rho = h * (std::sqrt(clamp01(brightness)) * 0.5f + 0.2f);
                    const float I = clamp01(rho - std::sqrt(dy * dy + dx * dx) + 0.5f);
                    const float alpha = static_cast<float>(a) / 255.0f;
                    for (int ch = 0; ch < 3; ++ch) {
                        const float bg = p.originalColors ? 0.0f : dark[ch];
                        row[4 * x + ch] = rnd255(clamp01(bg + I * (colour[ch] * 1.35f - bg)) * alpha * 255.0f);
                    }
                }
            }
        }
    });
    return !failed;
}

} // namespace steps

// Every step over whole-picture scratch planes, one after the other.
inline bool renderDither(gfx::MutablePixelView pixels, const DitherParams& params) noexcept
{
    using namespace steps;
    if (pixels.width == 0 || pixels.height == 0) return true;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !glyphsAreHeld(params)) return false;
    if (static_cast<uint32_t>(params.style) > static_cast<uint32_t>(DitherStyle::scanlines)) return false;
    Work w;
    w.W = pixels.width, w.H = pixels.height;
    uint64_t n = 0;
    if (__builtin_mul_overflow(w.W, w.H, &n)) return false;
    w.N = n;
    if (!allocate(w, params)) return false;
    prepareTones(pixels, params, w);
    switch (params.style) {
    case DitherStyle::atkinson:
    case DitherStyle::floydSteinberg:
        diffuseErrors(params, w);
        writeQuantized(pixels, params, w);
        return true;
    case DitherStyle::bayer2:
    case DitherStyle::bayer4:
    case DitherStyle::bayer8:
        orderedDither(params, w);
        writeQuantized(pixels, params, w);
        return true;
    case DitherStyle::scanlines:
        return scanLines(pixels, params, w);
    default:
        return writeScreens(pixels, params, w);
    }
}

} // namespace lv::kernels::reference
