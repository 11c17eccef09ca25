/*
 * Turns a brush into painted pixels in three stages: a square gray tip is computed once, stamped
 * into a gray coverage mask for each dab, and the finished mask is blended row by row onto the
 * target. Each row function passes a small step to a shared splitter, which cuts the row into
 * pieces, supplies a full selection where none is given and calls one vectorised loop per piece.
 * The falloff stops and the row of 255s are the only shared state; each is built on first use and
 * only read afterwards.
 */
#include "kernels/paint/BrushKernels.h"

#include "detail/KernelBuilds.h"
#include "kernels/WorkMemory.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace lv::kernels {

namespace {

constexpr int falloffStops = 25;

// Subtracting the rim value and dividing by the span stretches the bell curve so that it starts at
// 1 and ends at 0, with no visible step at the tip's edge. Stop 12 has t = 0.5: e^(−0.625) ≈
// 0.5353, less 0.0821, over 0.9179 gives about 0.494.
std::array<double, falloffStops> makeFalloffStops()
{
    constexpr double rim = 0.0820849986238988;       // e^(−2.5)
    constexpr double span = 0.9179150013761012;      // 1 − e^(−2.5)
    std::array<double, falloffStops> stops{};
    for (int i = 0; i < falloffStops; ++i) {
        const double t = double(i) / (falloffStops - 1);
        // At the last stop the exponential and the rounded rim constant nearly cancel, so max
        // keeps a tiny negative remainder from entering the table.
        stops[size_t(i)] = std::max(0.0, (std::exp(-2.5 * t * t) - rim) / span);
    }
    return stops;
}

// The local static is initialised once even when several threads make the first call together.
const std::array<double, falloffStops>& falloffStops_()
{
    static const std::array<double, falloffStops> stops = makeFalloffStops();
    return stops;
}

// Rounds halves up, so 0.5 becomes 127.5 + 0.5 = 128. The clamp comes before the cast because
// converting an out-of-range double to a byte is undefined.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0)); }

// A row of 255s: the selection of a row that is wholly selected.
const uint8_t* fullRow()
{
    // The length must be at least the piece length in inPieces, which reads up to that many bytes
    // from the start of this row.
    static const std::array<uint8_t, 4096> row = [] {
        std::array<uint8_t, 4096> r{};
        r.fill(255);
        return r;
    }();
    return row.data();
}

} // namespace

double brushFalloff(double t) noexcept
{
    // Written as a negation so that a NaN also ends here and never reaches the conversion to an
    // index.
    if (!(t > 0)) return 1;
    if (t >= 1) return 0;
    const auto& stops = falloffStops_();
    const double x = t * (falloffStops - 1);
    // Capping i at 23 keeps the upper stop i + 1 inside the table. For t = 0.51, x = 12.24, so the
    // result is 76% of stop 12 plus 24% of stop 13.
    const int i = std::min(static_cast<int>(x), falloffStops - 2);
    const double f = x - i;
    return stops[size_t(i)] * (1 - f) + stops[size_t(i) + 1] * f;
}

std::vector<uint8_t> makeBrushTip(int64_t n, double hardness)
{
    // n is tested first, so a negative size is never converted to unsigned for the size check.
    if (n < 1 || !workBytes(uint64_t(n), uint64_t(n))) return {};
    std::vector<uint8_t> tip;
    try {
        tip.assign(size_t(n) * size_t(n), 0);
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same empty result as a bad size, so callers have to test
        // for an empty tip before using it.
        return {};
    }
    const double r = double(n) / 2;
    if (hardness >= 1) {
        // Area coverage of the inscribed disc: whole pixels inside or outside
        // by the distance of their centre, 16 × 16 samples on the edge.
        constexpr int sub = 16;
        for (int64_t y = 0; y < n; ++y) {
            uint8_t* row = tip.data() + size_t(y) * size_t(n);
            const double cy = double(y) + 0.5 - r;
            for (int64_t x = 0; x < n; ++x) {
                const double cx = double(x) + 0.5 - r;
                const double d = std::hypot(cx, cy);
                // The margin of 0.75 is a little more than half a pixel's diagonal (about 0.707),
                // so a pixel outside the band cannot be crossed by the circle and needs no
                // sampling.
                if (d <= r - 0.75) {
                    row[x] = 255;
                } else if (d < r + 0.75) {
                    int inside = 0;
                    for (int j = 0; j < sub; ++j) {
                        // Samples sit at the centres of a 16 × 16 grid, from 15/32 before the
                        // pixel's centre to 15/32 after it, which keeps the count symmetric about
                        // the disc's centre.
                        const double sy = cy - 0.5 + (j + 0.5) / sub;
                        for (int i = 0; i < sub; ++i) {
                            const double sx = cx - 0.5 + (i + 0.5) / sub;
                            inside += sx * sx + sy * sy <= r * r ? 1 : 0;
                        }
                    }
                    row[x] = toByte(double(inside) / (sub * sub));
                }
            }
        }
        return tip;
    }
    // Negative hardness counts as 0. Hardness is below 1 here, so inner stays less than r and the
    // division by r − inner below is never by zero.
    const double inner = std::max(hardness, 0.0) * r;
    for (int64_t y = 0; y < n; ++y) {
        uint8_t* row = tip.data() + size_t(y) * size_t(n);
        const double cy = double(y) + 0.5 - r;
        for (int64_t x = 0; x < n; ++x) {
            const double d = std::hypot(double(x) + 0.5 - r, cy);
            // Skipped pixels keep the 0 from the allocation. With n = 10 and hardness 0.5, r is 5
            // and inner 2.5, so a distance of 3.75 gives t = 0.5, a falloff of about 0.494 and the
            // byte 126.
            if (d >= r) continue;
            row[x] = d <= inner ? 255 : toByte(brushFalloff((d - inner) / (r - inner)));
        }
    }
    return tip;
}

namespace {

LV_KERNEL_BUILDS(avx512, void, lightenRow, (uint8_t* dst, const uint8_t* tip, uint64_t n) noexcept, (dst, tip, n))
{
    for (uint64_t i = 0; i < n; ++i) dst[i] = std::max(dst[i], tip[i]);
}

// Soft tips combine by screen: its AVX-512 build measured about a third
// slower than the AVX2 one on soft dabs (the products of bytes take wider
// lanes than it gains), so AVX-512 processors run the AVX2 build. The other
// loops here measured as fast or faster with AVX-512.
LV_KERNEL_BUILDS(avx2, void, screenRow, (uint8_t* dst, const uint8_t* tip, uint64_t n) noexcept, (dst, tip, n))
{
    for (uint64_t i = 0; i < n; ++i) {
        // The product is at most 65,025, so it fits easily. Two bytes of 128 give 127 × 127 =
        // 16,129, which over 255 is 63, and the result is 192; a tip byte of 0 leaves the coverage
        // as it was.
        const uint32_t inverse = (255u - dst[i]) * (255u - tip[i]);
        dst[i] = static_cast<uint8_t>(255u - gfx::divide255Rounded(inverse));
    }
}

} // namespace

void stampCoverage(gfx::MutablePixelView coverage, gfx::PixelView tip, CoverageCombine combine) noexcept
{
    if (!coverage.isAddressableAs(gfx::PixelFormat::gray8) || !tip.isAddressableAs(gfx::PixelFormat::gray8)) return;
    // Only the overlap from the top-left corner is combined when the sizes differ, so neither view
    // is read or written past its end.
    const uint64_t w = std::min(coverage.width, tip.width), h = std::min(coverage.height, tip.height);
    for (uint64_t y = 0; y < h; ++y) {
        if (combine == CoverageCombine::lighten)
            lightenRow(coverage.row(y), tip.row(y), w);
        else
            screenRow(coverage.row(y), tip.row(y), w);
    }
}

namespace {

inline uint8_t roundByte(float v) { return static_cast<uint8_t>(v + 0.5f); }

LV_KERNEL_BUILDS(avx512, void, paintColor, (uint8_t* rgba, const uint8_t* cov, const uint8_t* sel, uint64_t n, float scale, float c0, float c1, float c2, float c3) noexcept, (rgba, cov, sel, n, scale, c0, c1, c2, c3))
{
    for (uint64_t i = 0; i < n; ++i) {
        // Coverage 255, selection 128 and opacity 0.5 give a ≈ 0.251, so paint 200 over 100
        // becomes 50.2 + 74.9, stored as 125.
        const float a = float(cov[i]) * float(sel[i]) * scale;
        const float k = 1.0f - a;
        uint8_t* p = rgba + 4 * i;
        p[0] = roundByte(c0 * a + float(p[0]) * k);
        p[1] = roundByte(c1 * a + float(p[1]) * k);
        p[2] = roundByte(c2 * a + float(p[2]) * k);
        p[3] = roundByte(c3 * a + float(p[3]) * k);
    }
}

LV_KERNEL_BUILDS(avx512, void, paintGray, (uint8_t* gray, const uint8_t* cov, const uint8_t* sel, uint64_t n, float scale, float value) noexcept, (gray, cov, sel, n, scale, value))
{
    for (uint64_t i = 0; i < n; ++i) {
        const float a = float(cov[i]) * float(sel[i]) * scale;
        gray[i] = roundByte(value * a + float(gray[i]) * (1.0f - a));
    }
}

LV_KERNEL_BUILDS(avx512, void, erase, (uint8_t* rgba, const uint8_t* cov, const uint8_t* sel, uint64_t n, float scale) noexcept, (rgba, cov, sel, n, scale))
{
    for (uint64_t i = 0; i < n; ++i) {
        // Alpha shrinks by the same factor as the colours, which keeps the pixel premultiplied.
        const float k = 1.0f - float(cov[i]) * float(sel[i]) * scale;
        uint8_t* p = rgba + 4 * i;
        p[0] = roundByte(float(p[0]) * k);
        p[1] = roundByte(float(p[1]) * k);
        p[2] = roundByte(float(p[2]) * k);
        p[3] = roundByte(float(p[3]) * k);
    }
}

LV_KERNEL_BUILDS(avx512, void, paintImage, (uint8_t* rgba, const uint8_t* src, const uint8_t* cov, const uint8_t* sel, uint64_t n, float scale) noexcept, (rgba, src, cov, sel, n, scale))
{
    for (uint64_t i = 0; i < n; ++i) {
        const float a = float(cov[i]) * float(sel[i]) * scale;
        const uint8_t* s = src + 4 * i;
        // The pixel below is weakened by the image's own alpha as well as by a, so a transparent
        // source pixel changes nothing. With a = 0.5 and source alpha 128, an opaque pixel keeps
        // 191 of its alpha and gains 64, staying at 255.
        const float k = 1.0f - a * float(s[3]) * (1.0f / 255.0f);
        uint8_t* p = rgba + 4 * i;
        p[0] = roundByte(float(s[0]) * a + float(p[0]) * k);
        p[1] = roundByte(float(s[1]) * a + float(p[1]) * k);
        p[2] = roundByte(float(s[2]) * a + float(p[2]) * k);
        p[3] = roundByte(float(s[3]) * a + float(p[3]) * k);
    }
}

LV_KERNEL_BUILDS(avx512, void, replaceImage, (uint8_t* rgba, const uint8_t* src, const uint8_t* cov, const uint8_t* sel, uint64_t n, float scale, float opacity) noexcept, (rgba, src, cov, sel, n, scale, opacity))
{
    for (uint64_t i = 0; i < n; ++i) {
        // m leaves the opacity out because it alone decides how much of the old pixel goes. At m =
        // 1 and opacity 0.5 the old pixel vanishes and half the source remains; a transparent
        // source then clears the pixel.
        const float m = float(cov[i]) * float(sel[i]) * scale;
        const float a = m * opacity;
        const float k = 1.0f - m;
        const uint8_t* s = src + 4 * i;
        uint8_t* p = rgba + 4 * i;
        p[0] = roundByte(float(s[0]) * a + float(p[0]) * k);
        p[1] = roundByte(float(s[1]) * a + float(p[1]) * k);
        p[2] = roundByte(float(s[2]) * a + float(p[2]) * k);
        p[3] = roundByte(float(s[3]) * a + float(p[3]) * k);
    }
}

LV_KERNEL_BUILDS(avx512, void, paintGrayImage, (uint8_t* gray, const uint8_t* src, const uint8_t* cov, const uint8_t* sel, uint64_t n, float scale) noexcept, (gray, src, cov, sel, n, scale))
{
    for (uint64_t i = 0; i < n; ++i) {
        const float a = float(cov[i]) * float(sel[i]) * scale;
        gray[i] = roundByte(float(src[i]) * a + float(gray[i]) * (1.0f - a));
    }
}

// Rows longer than the row of 255s are painted in pieces.
template <class Step>
void inPieces(const PaintRow& row, int bytesPerPixel, uint8_t* dst, const uint8_t* src, int srcBytesPerPixel, Step step)
{
    // Must not exceed the length of the row behind fullRow. A count of 5,000 runs as 4,096 and
    // then 904 pixels.
    constexpr uint64_t piece = 4096;
    for (uint64_t start = 0; start < row.count; start += piece) {
        const uint64_t n = std::min(piece, row.count - start);
        // A given selection advances with the piece, while the row of 255s is read from its
        // beginning each time.
        const uint8_t* sel = row.selection ? row.selection + start : fullRow();
        step(dst + start * uint64_t(bytesPerPixel), src ? src + start * uint64_t(srcBytesPerPixel) : nullptr,
             row.coverage + start, sel, n);
    }
}

} // namespace

void paintColorRow(uint8_t* rgba, const PaintRow& row, const float color[4]) noexcept
{
    inPieces(row, 4, rgba, nullptr, 0, [&](uint8_t* d, const uint8_t*, const uint8_t* c, const uint8_t* s, uint64_t n) {
        paintColor(d, c, s, n, row.scale, color[0], color[1], color[2], color[3]);
    });
}

void paintGrayRow(uint8_t* gray, const PaintRow& row, float value) noexcept
{
    inPieces(row, 1, gray, nullptr, 0, [&](uint8_t* d, const uint8_t*, const uint8_t* c, const uint8_t* s, uint64_t n) {
        paintGray(d, c, s, n, row.scale, value);
    });
}

void eraseRow(uint8_t* rgba, const PaintRow& row) noexcept
{
    inPieces(row, 4, rgba, nullptr, 0, [&](uint8_t* d, const uint8_t*, const uint8_t* c, const uint8_t* s, uint64_t n) {
        erase(d, c, s, n, row.scale);
    });
}

void paintImageRow(uint8_t* rgba, const uint8_t* source, const PaintRow& row, bool replace, float opacity) noexcept
{
    inPieces(row, 4, rgba, source, 4, [&](uint8_t* d, const uint8_t* src, const uint8_t* c, const uint8_t* s, uint64_t n) {
        // Replacing ignores row.scale, which already contains the opacity, and passes the opacity
        // separately; the other branch uses row.scale and ignores the opacity argument.
        if (replace) {
            // a = m × opacity with m the coverage and selection alone.
            replaceImage(d, src, c, s, n, 1.0f / 65025.0f, opacity);
        } else {
            paintImage(d, src, c, s, n, row.scale);
        }
    });
}

void paintGrayImageRow(uint8_t* gray, const uint8_t* source, const PaintRow& row) noexcept
{
    inPieces(row, 1, gray, source, 1, [&](uint8_t* d, const uint8_t* src, const uint8_t* c, const uint8_t* s, uint64_t n) {
        paintGrayImage(d, src, c, s, n, row.scale);
    });
}

} // namespace lv::kernels
