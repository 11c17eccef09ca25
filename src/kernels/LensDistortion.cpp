/*
 * Warps an RGBA image radially about its centre. Each destination pixel is mapped back to a source
 * position, and the four source pixels around that position are blended by distance. Unusable
 * buffers make the call return with the destination untouched.
 */
#include "kernels/LensDistortion.h"

#include <cmath>

namespace lv::kernels {

namespace {

bool overlap(ConstPixelBuffer a, ConstPixelBuffer b)
{
    // Leaves out the last row's padding. Height must not be 0, or height - 1 wraps.
    const auto span = [](ConstPixelBuffer p) { return (p.height - 1) * p.rowBytes + 4 * p.width; };
    const auto* a0 = a.data;
    const auto* b0 = b.data;
    return a0 < b0 + span(b) && b0 < a0 + span(a);
}

} // namespace

void resampleLensDistortion(ConstPixelBuffer source, PixelBuffer destination, double k) noexcept
{
    const uint64_t W = destination.width, H = destination.height;
    if (W == 0 || H == 0) return;
    // Addressability is tested before overlap, whose span arithmetic has no overflow checks.
    // Shared memory is refused because written rows would be read again as source.
    if (source.width != W || source.height != H || !source.isAddressable() || !destination.isAddressable() ||
        overlap(source, destination))
        return;
    const double hx = static_cast<double>(W) * 0.5, hy = static_cast<double>(H) * 0.5;
    const double R2 = hx * hx + hy * hy;
    const double width = static_cast<double>(W), height = static_cast<double>(H);
    for (uint64_t y = 0; y < H; ++y) {
        uint8_t* out = destination.row(y);
        const double dy = (static_cast<double>(y) + 0.5) - hy;
        for (uint64_t x = 0; x < W; ++x) {
            const double dx = (static_cast<double>(x) + 0.5) - hx;
            // R2 is the squared half diagonal, so g falls from 1 at the centre to about 1 - k at
            // the corners (for k = 0.1, about 0.9).
            const double g = 1.0 - ((dx * dx + dy * dy) * k) / R2;
            const double sx = dx * g + hx - 0.5, sy = g * dy + hy - 0.5;
            double sum[4] = {0, 0, 0, 0};
            // Positions beyond the source on any side (or not numbers) read nothing.
            if (sx > -1.0 && sx < width && sy > -1.0 && sy < height) {
                const double x0 = std::floor(sx), y0 = std::floor(sy);
                const double fx = sx - x0, fy = sy - y0;
                const int64_t ix = static_cast<int64_t>(x0), iy = static_cast<int64_t>(y0);
                const struct {
                    int64_t x, y;
                    double weight;
                } taps[4] = {{ix, iy, (1 - fy) * (1 - fx)},
                             {ix + 1, iy, (1 - fy) * fx},
                             {ix, iy + 1, (1 - fx) * fy},
                             {ix + 1, iy + 1, fy * fx}};
                for (const auto& t : taps) {
                    // Skipped taps are not made up for in the other weights, so edges fade out: at
                    // sx = -0.25, column 0 counts with weight 0.75 and column -1 adds nothing.
                    if (t.weight == 0.0 || t.x < 0 || t.y < 0 || t.x >= static_cast<int64_t>(W) ||
                        t.y >= static_cast<int64_t>(H))
                        continue;
                    const uint8_t* p = source.row(static_cast<uint64_t>(t.y)) + 4 * static_cast<uint64_t>(t.x);
                    for (int c = 0; c < 4; ++c) sum[c] += static_cast<double>(p[c]) * t.weight;
                }
            }
            // With no taps the sums are still 0, which writes a transparent pixel.
            for (int c = 0; c < 4; ++c) out[4 * x + c] = static_cast<uint8_t>(roundClamped(sum[c], 255));
        }
    }
}

} // namespace lv::kernels
