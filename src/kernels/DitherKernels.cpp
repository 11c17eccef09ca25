/*
 * Redraws an image in place as a dither, halftone, glyph or scan-line picture, and offers a dot
 * mask and an additive glow as separate effects. renderDither checks its input, allocates a Work,
 * and has prepareTones copy tones, alpha and colours out of the pixels; after that one style
 * routine reads only those copies and writes the result, so overwriting pixels cannot disturb
 * later ones. Preparation and scan lines run in concurrent chunks, while error diffusion is
 * sequential because each pixel depends on earlier ones. The dither leaves alpha as it is and
 * skips transparent pixels.
 */
#include "kernels/DitherKernels.h"

#include "kernels/WorkMemory.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

namespace lv::kernels {

namespace {

// Rows (or scan-line bands) in concurrent chunks: one chunk below 64, else
// 32 chunks of ⌈count / 32⌉, the last shorter. Each chunk writes only its own rows.
void forRowChunks(uint64_t count, const std::function<void(uint64_t, uint64_t)>& body)
{
    if (count == 0) return;
    if (count < 64) {
        body(0, count);
        return;
    }
    const uint64_t length = (count + 31) / 32;
    parallelFor(0, 32, 1, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) {
            const uint64_t first = static_cast<uint64_t>(i) * length;
            // Rounding the length up can leave trailing chunks with no rows: 100 rows give a
            // length of 4, so chunks 25 to 31 start at 100 or beyond. Without the test, count -
            // first would wrap.
            if (first < count) body(first, std::min(length, count - first));
        }
    });
}

// lroundf of a value known to lie in 0..255.
inline uint8_t rnd255(float v)
{
    return static_cast<uint8_t>(roundClamped(v, 255));
}

inline float clamp01(float v)
{
    // The comparison comes first so that a NaN, which fails it, turns into 0 instead of passing
    // through.
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}

inline float luminanceOf(float r, float g, float b)
{
    // The weights sum to 1, so a grey with equal channels keeps its value.
    return b * 0.0722f + (r * 0.2126f + g * 0.7152f);
}

// Indexed by a tone rounded to 0..16, then by y mod 8. screenInk reads the highest bit of a byte
// as the leftmost of eight pixels.
constexpr uint8_t kMacPatterns[17][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}, {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00},
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0x88, 0x55, 0x22, 0x55, 0x88, 0x55, 0x22, 0x55}, {0xFF, 0x80, 0x80, 0x80, 0xFF, 0x08, 0x08, 0x08},
    {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0x77, 0xAA, 0xDD, 0xAA, 0x77, 0xAA, 0xDD, 0xAA}, {0xEE, 0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77},
    {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

// Entry (y mod n, x mod n) of the standard Bayer index matrix of side n (2, 4
// or 8), M₂ₙ = [[4Mₙ, 4Mₙ + 2], [4Mₙ + 3, 4Mₙ + 1]]: the quadrant (the
// coarsest bits of x and y) adds the lowest base-4 digit, so the finest bits
// give the highest one.
int bayerIndex(int n, uint64_t x, uint64_t y)
{
    // The result covers 0 to n² - 1. For n = 4, x = 1, y = 0 the first round reads 2 from m2 and
    // the second computes 4 × 2 + 0 = 8.
    static constexpr int m2[2][2] = {{0, 2}, {3, 1}};
    int value = 0;
    for (int side = n; side > 1; side /= 2) {
        value = 4 * value + m2[y % 2][x % 2];
        x /= 2, y /= 2;
    }
    return value;
}

// Scratch for one renderDither call, released when that call returns. The arrays are packed, so
// pixel (x, y) sits at y × W + x whatever the row stride of the image.
struct Work {
    uint64_t W = 0, H = 0, N = 0;
    // 1 for a luminance tone alone, 3 when each colour channel is toned by itself.
    int planes = 1;
    std::unique_ptr<float[]> plane[3]; // tone planes, then quantized values
    std::unique_ptr<uint8_t[]> alpha;
    std::unique_ptr<float[]> straight;  // 3 per pixel, with original colours
    std::unique_ptr<float[]> luminance; // screen styles with original colours
};

// These are the styles renderDither sends to writeScreens. They need one tone per pixel even with
// original colours, hence the extra luminance array. Scan lines are not among them because they
// average the planes themselves.
bool isScreenStyle(DitherStyle s)
{
    return s == DitherStyle::dots || s == DitherStyle::lines || s == DitherStyle::diamonds ||
           s == DitherStyle::patterns || s == DitherStyle::ascii;
}

// The scratch arrays the style needs, refused as a whole when their sum is
// out of reach.
bool allocate(Work& w, const DitherParams& p)
{
    const bool screen = isScreenStyle(p.style);
    w.planes = p.originalColors ? 3 : 1;
    // Bytes per pixel: a float for each plane and one byte of alpha, so 5 in the two-colour case.
    // Original colours with a screen style take 12 + 1 + 12 + 4 = 29. The sum has to match the
    // allocations below.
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

void prepareTones(PixelBuffer pixels, const DitherParams& p, Work& w)
{
    // Density 0 gives gamma 1 and no change. Density 1 gives about 2.83, which darkens 0.5 to
    // 0.14; negative values brighten.
    const float gamma = std::pow(2.0f, 1.5f * p.density);
    // Contrast 1 gives a slope of 20, since the factor 0.95 keeps the divisor above 0. Contrast -1
    // gives slope 0, a flat 0.5.
    const float k = p.contrast >= 0.0f ? 1.0f / (1.0f - 0.95f * p.contrast) : 1.0f + p.contrast;
    const auto tone = [&](float x) {
        const float base = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
        return clamp01((std::pow(base, gamma) - 0.5f) * k + 0.5f);
    };
    forRowChunks(w.H, [&](uint64_t first, uint64_t rows) {
        for (uint64_t y = first; y < first + rows; ++y) {
            const uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                const uint8_t* px = row + 4 * x;
                const uint8_t a = px[3];
                w.alpha[i] = a;
                float r = 0, g = 0, b = 0;
                // Transparent pixels keep zero colour, which avoids the division by alpha 0. The
                // style routines skip them by their stored alpha.
                if (a != 0) {
                    const float inv = 1.0f / static_cast<float>(a);
                    r = static_cast<float>(px[0]) * inv;
                    g = static_cast<float>(px[1]) * inv;
                    b = static_cast<float>(px[2]) * inv;
                }
                if (p.originalColors) {
                    w.straight[3 * i] = r, w.straight[3 * i + 1] = g, w.straight[3 * i + 2] = b;
                    w.plane[0][i] = tone(r), w.plane[1][i] = tone(g), w.plane[2][i] = tone(b);
                    // Taken from the toned planes, so density and contrast also steer the screen,
                    // while straight keeps the colours as they were before toning.
                    if (w.luminance) w.luminance[i] = luminanceOf(w.plane[0][i], w.plane[1][i], w.plane[2][i]);
                } else {
                    w.plane[0][i] = tone(luminanceOf(r, g, b));
                }
            }
        }
    });
}

// At least 2 levels, so the divisor levels - 1 used by the quantizers is never 0, and at most 16.
int toneLevels(const DitherParams& p)
{
    return std::max(2, std::min(p.levels, 16));
}

// Quantizes one plane at a time and pushes each pixel's rounding error onto neighbours not yet
// visited. The plane serves as both input and output: visited entries hold final levels, later
// ones hold tone plus received error. That dependence fixes the order of the loops.
void diffuseErrors(const DitherParams& p, Work& w)
{
    struct Tap {
        int dx, dy;
        float weight;
    };
    // Six taps of weight 1 over a divisor of 8 pass on three quarters of the error. The second set
    // sums to 16 over 16 and passes on all of it, before p.diffusion scales either.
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
            // Odd rows run right to left with dx mirrored, so the error still lands ahead of the
            // scan or on rows below.
            const bool reverse = (y % 2) == 1;
            for (int64_t step = 0; step < W; ++step) {
                const int64_t x = reverse ? W - 1 - step : step;
                const uint64_t i = static_cast<uint64_t>(y * W + x);
                // A transparent pixel passes nothing on; error pushed onto it ends there.
                if (w.alpha[i] == 0) continue;
                const float value = v[i];
                // Only the level choice is clamped; the error uses the raw value, so an overshoot
                // carries on. With 2 levels, a value of 0.6 becomes 1, and at diffusion 1 the 7/16
                // tap gives the next pixel -0.175.
                const float q = static_cast<float>(roundClamped(clamp01(value) * c, 255)) / c;
                v[i] = q;
                const float error = (value - q) * p.diffusion / D;
                for (const Tap& t : taps) {
                    const int64_t nx = x + (reverse ? -t.dx : t.dx), ny = y + t.dy;
                    // No lower bound on ny is needed, since no tap points upwards.
                    if (nx < 0 || nx >= W || ny >= H) continue;
                    v[static_cast<uint64_t>(ny * W + nx)] += error * t.weight;
                }
            }
        }
    }
}

void orderedDither(const DitherParams& p, Work& w)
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
                // Adding half keeps thresholds strictly between 0 and 1, so tone 0 stays at the
                // bottom level and tone 1 at the top. For n = 2 they are 0.125, 0.375, 0.625 and
                // 0.875; tone 0.5 with 2 levels lights two of the four pixels.
                const float threshold = (static_cast<float>(bayerIndex(n, x, y)) + 0.5f) / cells;
                const float level = std::floor(clamp01(v[i]) * c + threshold);
                v[i] = std::min(level, c) / c;
            }
    }
}

// Output of the diffusion and ordered styles from the quantized planes.
void writeQuantized(PixelBuffer pixels, const DitherParams& p, const Work& w)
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
                // In the two-colour case the level is a position between dark and light, so more
                // than 2 levels produce blends: with dark 0 and light 240, a level of 1/3 gives
                // 80.
                const float value = p.originalColors ? clamp01(w.plane[ch][i])
                                                     : clamp01(dark[ch] + w.plane[0][i] * (light[ch] - dark[ch]));
                // Multiplying by alpha premultiplies the colour again. As value is at most 1, no
                // channel ends up above alpha.
                row[4 * x + ch] = rnd255(value * alpha * 255.0f);
            }
        }
    }
}

// Ink amount C per pixel of the screen, pattern and glyph styles, written
// through `ink(x, y, i, C)`. False when the glyph cell table cannot be had.
template <class Ink>
bool screenInk(const DitherParams& p, const Work& w, Ink&& ink)
{
    const float* tones = p.originalColors ? w.luminance.get() : w.plane[0].get();
    // The share of ink a tone calls for. Light ink grows with brightness, dark ink with darkness,
    // so tone 0.3 asks for 0.3 or 0.7.
    const auto target = [&](float t) { return p.lightOnDark ? t : 1.0f - t; };
    if (p.style == DitherStyle::patterns) {
        for (uint64_t y = 0; y < w.H; ++y)
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                if (w.alpha[i] == 0) continue;
                // Tone is rounded to sixteenths, so 0.5 selects pattern 8.
                const int index = std::clamp(roundClamped(target(tones[i]) * 16.0f, 16), 0, 16);
                const uint8_t bits = kMacPatterns[index][y % 8];
                ink(x, y, i, static_cast<float>((bits >> (7 - x % 8)) & 1u));
            }
        return true;
    }
    if (p.style == DitherStyle::ascii) {
        // With no glyphs to choose from, every visible pixel gets zero ink and shows bare paper.
        if (p.glyphCount <= 0) {
            for (uint64_t i = 0; i < w.N; ++i)
                if (w.alpha[i] != 0) ink(i % w.W, i / w.W, i, 0.0f);
            return true;
        }
        const uint64_t gw = static_cast<uint64_t>(std::max(p.glyphWidth, 1));
        const uint64_t gh = static_cast<uint64_t>(std::max(p.glyphHeight, 1));
        // Rounded up, so the cells at the right and bottom edges may be cut off by the image.
        const uint64_t cols = (w.W + gw - 1) / gw, rows = (w.H + gh - 1) / gh;
        auto glyphOf = allocateWork<int32_t>(cols * rows); // cols × rows ≤ W × H: no overflow
        if (!glyphOf) return false;
        // The last glyph's density serves as full scale, so a target of 1 asks for exactly that
        // density. Scaling this way uses the range the glyphs can really reach.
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
                // The mean covers visible pixels only. For a cell without any, the fallback has no
                // effect on the picture, because its pixels are skipped when the ink is drawn.
                const float mean = counted > 0 ? sum / static_cast<float>(counted) : 1.0f;
                const float want = target(mean) * densest;
                int32_t best = 0;
                float bestDistance = std::fabs(p.glyphDensities[0] - want);
                for (int32_t g = 1; g < p.glyphCount; ++g) {
                    const float d = std::fabs(p.glyphDensities[static_cast<size_t>(g)] - want);
                    // The strict comparison keeps the lower index when two glyphs are equally
                    // close.
                    if (d < bestDistance) best = g, bestDistance = d;
                }
                glyphOf[cy * cols + cx] = best;
            }
        for (uint64_t y = 0; y < w.H; ++y)
            for (uint64_t x = 0; x < w.W; ++x) {
                const uint64_t i = y * w.W + x;
                if (w.alpha[i] == 0) continue;
                const uint64_t glyph = static_cast<uint64_t>(glyphOf[(y / gh) * cols + x / gw]);
                // Masks lie one glyph after another, each as gh rows of gw bytes. glyphsAreHeld
                // has checked the total with the same minimum cell size of 1 × 1, so both places
                // must agree on it. Bytes between 0 and 255 give partial ink.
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
            // Rotates the pixel centre into the screen's axes and measures in cells. The next two
            // steps keep the offset from the cell centre: F = 2.75 becomes 0.25, and results lie
            // between -0.5 and 0.5.
            float F = (X * cs + Y * sn) / s, G = (Y * cs - X * sn) / s;
            F = F - (std::floor(F) + 0.5f);
            G = G - (std::floor(G) + 0.5f);
            float shape;
            // Each shape grows from the cell centre, or centre line, and is inked where it stays
            // below the target. For dots it is the area of the circle through the pixel, so a
            // target of 0.3 inks about 30 percent of the cell. For lines it reaches 1 at the cell
            // border, which makes coverage equal the target.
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

// Turns the ink amounts from screenInk into colour. C moves each channel from background to ink,
// so partial ink from glyph masks blends the two. The ink function writes pixels immediately,
// which is possible because screenInk reads only the Work arrays.
bool writeScreens(PixelBuffer pixels, const DitherParams& p, const Work& w)
{
    float bg[3], fg[3];
    for (int ch = 0; ch < 3; ++ch) {
        const float dark = p.dark[ch] / 255.0f, light = p.light[ch] / 255.0f;
        bg[ch] = p.lightOnDark ? dark : light;
        fg[ch] = p.lightOnDark ? light : dark;
    }
    // With original colours the ink is the pixel's own colour before toning, laid on black or
    // white paper; the dark and light parameters then play no part.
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

// Cuts the image into bands of L rows, averages each band into one profile row, and redraws it as
// a soft line or a string of dots whose thickness follows brightness. A chunk that cannot allocate
// its profile sets the flag and stops, while other chunks may already have painted, so a false
// return does not mean the pixels are unchanged.
bool scanLines(PixelBuffer pixels, const DitherParams& p, const Work& w)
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
    forRowChunks(bands, [&](uint64_t firstBand, uint64_t count) {
        // One profile per chunk, refilled for each of its bands, so concurrent chunks do not share
        // it.
        auto profile = allocateWork<float>(static_cast<uint64_t>(w.planes) * w.W);
        if (!profile) {
            failed = true;
            return;
        }
        for (uint64_t b = firstBand; b < firstBand + count; ++b) {
            const float bf = static_cast<float>(b);
            // Bounded before rounding: a shift beyond any width only empties the profile.
            const float shift = (std::sin(bf * 1.7f + 1.3f) * 0.3f + std::sin(bf * 0.45f) * 0.7f) * p.wobble;
            const int64_t K = std::lround(shift > -1e12f ? std::min(shift, 1e12f) : -1e12f);
            const uint64_t y0 = b * L, y1 = std::min(w.H, y0 + L);
            for (uint64_t x = 0; x < w.W; ++x) {
                // A positive K moves the band's content to the right. Columns that would come from
                // outside the image average to 0, the dark end.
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
                // Distance of the row centre from the middle of the band: -2.5 to 2.5 for L = 6. A
                // band cut off by the bottom edge still uses the full height h.
                const float dy = (static_cast<float>(y - y0) + 0.5f) - h;
                for (uint64_t x = 0; x < w.W; ++x) {
                    const uint64_t i = y * w.W + x;
                    const uint8_t a = w.alpha[i];
                    if (a == 0) continue;
                    // At e = 0 there is no horizontal offset, and the band becomes a continuous
                    // line. At e = 1 the offset pulls each sample to the middle of its cell: with
                    // L = 6, x = 7 and x = 10 both land at 8.5 and read column 9, forming one dot.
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
                    // The radius runs from 0.2 h for black to 0.7 h for full brightness, so with L
                    // = 6 it goes from 0.6 to 2.1 pixels. Even dark areas keep a thin core.
                    const float rho = h * (std::sqrt(clamp01(brightness)) * 0.5f + 0.2f);
                    // Adding half a pixel spreads the edge over one pixel of distance: intensity
                    // is 0.5 exactly at the radius.
                    const float I = clamp01(rho - std::sqrt(dy * dy + dx * dx) + 0.5f);
                    const float alpha = static_cast<float>(a) / 255.0f;
                    for (int ch = 0; ch < 3; ++ch) {
                        const float bg = p.originalColors ? 0.0f : dark[ch];
                        // The line colour is raised by 1.35 before mixing, so the outer clamp is
                        // needed to bring bright channels back to 1.
                        row[4 * x + ch] = rnd255(clamp01(bg + I * (colour[ch] * 1.35f - bg)) * alpha * 255.0f);
                    }
                }
            }
        }
    });
    return !failed;
}

// Confirms that the mask and density arrays cover what screenInk will index, so its inner loops
// need no bounds checks. Products that overflow count as not held. Other styles, and an empty
// glyph set, need no arrays and pass.
bool glyphsAreHeld(const DitherParams& p)
{
    if (p.style != DitherStyle::ascii || p.glyphCount <= 0) return true;
    const uint64_t count = static_cast<uint64_t>(p.glyphCount);
    const uint64_t gw = static_cast<uint64_t>(std::max(p.glyphWidth, 1));
    const uint64_t gh = static_cast<uint64_t>(std::max(p.glyphHeight, 1));
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(count, gw, &bytes) || __builtin_mul_overflow(bytes, gh, &bytes)) return false;
    return p.glyphMasks.size() >= bytes && p.glyphDensities.size() >= count;
}

} // namespace

// An empty image succeeds with nothing to do. Unaddressable pixels, short glyph arrays, an unknown
// style, an overflowing size or refused scratch all return false before the first pixel is
// written.
bool renderDither(PixelBuffer pixels, const DitherParams& params) noexcept
{
    if (pixels.width == 0 || pixels.height == 0) return true;
    if (!pixels.isAddressable() || !glyphsAreHeld(params)) return false;
    // Relies on scanlines being the enumerator with the highest value; a style placed after it
    // would be refused. The unsigned cast also turns negative values away.
    if (static_cast<uint32_t>(params.style) > static_cast<uint32_t>(DitherStyle::scanlines)) return false;
    Work w;
    w.W = pixels.width, w.H = pixels.height;
    uint64_t n = 0;
    if (__builtin_mul_overflow(w.W, w.H, &n)) return false;
    w.N = n;
    if (!allocate(w, params)) return false;
    // Must run before any style routine, since it fills the arrays they read and the pixels are
    // overwritten afterwards.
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

// Keeps a round window of each cell and fades the rest to the background colour. For a cell of 10
// the radius is 4.2: pixels next to the centre, 0.71 away, stay as they are, while the corner
// pixel, 6.36 away, becomes pure background. Cells smaller than 2 leave the image alone.
void maskDitherDots(PixelBuffer pixels, int32_t cell, RGB8 background) noexcept
{
    if (cell < 2 || pixels.width == 0 || !pixels.isAddressable()) return;
    const float n = static_cast<float>(cell);
    const float h = n * 0.5f, r = 0.42f * n;
    const uint64_t side = static_cast<uint64_t>(cell);
    for (uint64_t y = 0; y < pixels.height; ++y) {
        uint8_t* row = pixels.row(y);
        const float fy = static_cast<float>(y % side) + 0.5f - h;
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* px = row + 4 * x;
            const uint32_t a = px[3];
            if (a == 0) continue;
            const float fx = static_cast<float>(x % side) + 0.5f - h;
            const float l = clamp01(r - std::sqrt(fx * fx + fy * fy) + 0.5f);
            if (l >= 1.0f) continue;
            for (int ch = 0; ch < 3; ++ch) {
                // The background is scaled by alpha to match the premultiplied pixel it is mixed
                // with, so translucent areas keep their opacity.
                const float bg = static_cast<float>(background[ch]) * static_cast<float>(a) / 255.0f;
                px[ch] = rnd255(static_cast<float>(px[ch]) * l + bg * (1.0f - l));
            }
        }
    }
}

// Adds a glow image of the same size onto the pixels; a size mismatch leaves them unchanged. Each
// output depends only on the pixel at the same place, so rows can run concurrently without
// scratch.
void addGlowParallel(PixelBuffer pixels, ConstPixelBuffer glow, float strength) noexcept
{
    if (!pixels.isAddressable() || !glow.isAddressable() || glow.width != pixels.width ||
        glow.height != pixels.height)
        return;
    forRowChunks(pixels.height, [&](uint64_t first, uint64_t rows) {
        for (uint64_t y = first; y < first + rows; ++y) {
            uint8_t* row = pixels.row(y);
            const uint8_t* g = glow.row(y);
            for (uint64_t x = 0; x < pixels.width; ++x) {
                uint8_t* px = row + 4 * x;
                const float a = static_cast<float>(px[3]);
                for (int ch = 0; ch < 3; ++ch) {
                    // The glow is weighted by the pixel's alpha, so it does not spill into
                    // transparent areas. A glow byte of 100 at strength 0.5 adds about 25 under
                    // alpha 128.
                    const float added = static_cast<float>(px[ch]) + static_cast<float>(g[4 * x + ch]) * strength * a / 255.0f;
                    // Never above alpha, and never below 0 for a negative strength.
                    px[ch] = static_cast<uint8_t>(roundClamped(std::min(a, added), static_cast<int32_t>(px[3])));
                }
            }
        }
    });
}

} // namespace lv::kernels
