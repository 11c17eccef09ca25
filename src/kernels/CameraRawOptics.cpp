/*
 * Applies optical corrections in place to four-byte pixels whose last byte is alpha: first a
 * sideways shift of red and blue, then a combined pass for colour fringes and corner brightness.
 * The shift writes its result back before the second pass starts, so fringe hues are judged on the
 * realigned channels. Both run over row chunks, but only the shift reads neighbouring pixels and
 * so needs row copies. Pixels with alpha 0 are skipped and alpha itself is kept.
 */
#include "kernels/CameraRawOptics.h"

#include "kernels/CameraRawHelpers.h"

#include "platform/base/CheckedMath.h"

#include <cmath>
#include <cstring>
#include <new>

namespace lv::kernels {

using namespace cameraraw;

namespace {

// Lateral chromatic aberration scales red and blue about the image centre, so
// its correction samples red from nearer the centre and blue from farther out
// on both sides. The shift is horizontal only: the horizontal part of a radial
// displacement of (r × 0.45) × 2.5 × r pixels, r the distance from the centre
// over the half-diagonal. On the horizontal line through the centre that is
// the whole displacement; it fades to nothing on the vertical centre line, so
// the two halves mirror each other without a seam.
void removeChromaticAberration(PixelBuffer px)
{
    const uint64_t w = px.width, h = px.height;
    // One row copy per chunk: 4000 pixels and 16 chunks take 256,000 bytes. The chunk index passed
    // to the loop selects the copy, so concurrent chunks do not share one.
    const uint64_t chunks = rowChunkCount(w, h);
    const auto rowCopyBytes = checkedMulU(w, 4);
    const auto scratchBytes = rowCopyBytes ? checkedMulU(*rowCopyBytes, chunks) : std::nullopt;
    // If the scratch is refused, the pixels stay as they are and the caller carries on with its
    // second pass.
    if (!scratchBytes || !workBytesFit(*scratchBytes)) return;
    const std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[*scratchBytes]);
    if (!scratch) return;

    const double hw = static_cast<double>(w) / 2.0;
    const double hh = static_cast<double>(h) / 2.0;
    const double halfDiagonal = std::hypot(hw, hh);
    // Relies on w being at least 1, which cameraRawOpticsPass has checked; w - 1 would wrap at 0.
    const auto last = static_cast<int64_t>(w - 1);
    forRowChunksIndexed(w, h, [&](uint64_t chunk, uint64_t y0, uint64_t y1) {
        uint8_t* copy = scratch.get() + chunk * *rowCopyBytes;
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            // On either side of the centre one of the two samples comes from the left, where the
            // row has already been rewritten, so both are read from the copy.
            std::memcpy(copy, row, *rowCopyBytes);
            const double dy = static_cast<double>(y) + 0.5 - hh;
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                const uint8_t a = q[3];
                if (a == 0) continue;
                const double dx = static_cast<double>(x) + 0.5 - hw;
                const double r = std::hypot(dx, dy) / halfDiagonal;
                // In a 4000 × 3000 image the half-diagonal is 2500. Near the right edge on the
                // centre line, dx is about 2000 and r about 0.8, so the shift is 0.8 × 0.36 × 2.5
                // = 0.72, which rounds to one pixel.
                const double shift = dx / halfDiagonal * (r * 0.45) * 2.5;
                const int64_t redX = std::clamp(roundHalfAway(static_cast<double>(x) - shift), int64_t(0), last);
                const int64_t blueX = std::clamp(roundHalfAway(static_cast<double>(x) + shift), int64_t(0), last);
                const uint8_t* red = copy + 4 * redX;
                const uint8_t* blue = copy + 4 * blueX;
                // Each sample is divided by the alpha of the pixel it came from, then written
                // under the alpha of the target. The divisor of at least 1 covers fully
                // transparent neighbours.
                const double rv = std::min(1.0, static_cast<double>(red[0]) / std::max(1.0, double(red[3])));
                const double bv = std::min(1.0, static_cast<double>(blue[2]) / std::max(1.0, double(blue[3])));
                const double gv = straight(copy[4 * x + 1], a);
                q[0] = writeBack(rv, a);
                q[1] = writeBack(gv, a);
                q[2] = writeBack(bv, a);
            }
        }
    });
}

// Both ends are included, and low above high means a range through 0 degrees: 330 to 30 accepts
// 350 and 10 but not 180.
bool hueInRange(double h, double low, double high)
{
    return low <= high ? (low <= h && h <= high) : (h >= low || h <= high);
}

void defringeAndVignette(PixelBuffer px, const CameraRawOpticsParams& p, double v)
{
    const uint64_t w = px.width, h = px.height;
    const double purple = p.purpleAmount > 0.0 ? std::max(0.0, p.purpleAmount / 100.0) : 0.0;
    const double green = p.greenAmount > 0.0 ? p.greenAmount / 100.0 : 0.0;
    const bool defringe = purple > 0.0 || green > 0.0;
    // The ramp starts at mid and is 0.35 long. A midpoint of 50 starts it at 0.425 and completes
    // it at 0.775 of the way to the corner.
    const double mid = p.vignetteMidpoint / 100.0 * 0.85;
    forRowChunks(w, h, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            const double ny = 2.0 * (static_cast<double>(y) + 0.5) / static_cast<double>(h) - 1.0;
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                CameraRawRGB c = straightColour(q);
                if (defringe) {
                    const double mx = std::max(std::max(c.r, c.g), c.b);
                    const double mn = std::min(std::min(c.r, c.g), c.b);
                    const double d = mx - mn;
                    // A colour this close to grey has no usable hue. The test also keeps mx above
                    // 0 for the division below.
                    if (d >= 1e-6) {
                        const double hue = hueDegrees(c, mx, d);
                        double m = 0.0;
                        if (p.purpleAmount > 0.0 && hueInRange(hue, p.purpleHueLow, p.purpleHueHigh)) m = purple;
                        // Where the two hue ranges overlap the stronger amount applies, not the
                        // sum.
                        if (p.greenAmount > 0.0 && hueInRange(hue, p.greenHueLow, p.greenHueHigh))
                            m = std::max(m, green);
                        if (m > 0.0) {
                            const double Y = luminance(c);
                            // The loss grows with saturation. With m = 0.5, mx = 0.8 and d = 0.4,
                            // k is 0.75, so each channel moves a quarter of the way to the
                            // luminance.
                            const double k = 1.0 - m * d / mx;
                            c.r = clampTo((c.r - Y) * k + Y, 0.0, 1.0);
                            c.g = clampTo((c.g - Y) * k + Y, 0.0, 1.0);
                            c.b = clampTo((c.b - Y) * k + Y, 0.0, 1.0);
                        }
                    }
                }
                if (v != 0.0) {
                    const double nx = 2.0 * (static_cast<double>(x) + 0.5) / static_cast<double>(w) - 1.0;
                    // Each axis runs from -1 to 1, so dividing by √2 puts the corners at about 1
                    // and lines of equal strength follow the aspect ratio as ellipses.
                    const double t = clampTo((std::hypot(nx, ny) / 1.4142135623730951 - mid) / 0.35, 0.0, 1.0);
                    const double k = smoothstep(t) * v / 100.0;
                    // A positive k mixes towards white, a negative one scales towards black: -0.5
                    // halves each channel.
                    if (k > 0.0) {
                        c.r = clampTo(c.r + (1.0 - c.r) * k, 0.0, 1.0);
                        c.g = clampTo(c.g + (1.0 - c.g) * k, 0.0, 1.0);
                        c.b = clampTo(c.b + (1.0 - c.b) * k, 0.0, 1.0);
                    } else {
                        c = {c.r * (1.0 + k), c.g * (1.0 + k), c.b * (1.0 + k)};
                    }
                }
                writeBack(q, c);
            }
        }
    });
}

} // namespace

void cameraRawOpticsPass(PixelBuffer pixels, const CameraRawOpticsParams& p) noexcept
{
    if (pixels.width == 0 || pixels.height == 0 || !pixels.isAddressable()) return;
    if (p.removeChromaticAberration) removeChromaticAberration(pixels);
    // A profile value of 100 counts as 35 units of vignette amount. The two add up, so a manual
    // -35 cancels it and v becomes 0.
    const double v = (p.enableLensProfile ? p.profileVignetting / 100.0 : 0.0) * 35.0 + p.vignetteAmount;
    if (p.purpleAmount == 0.0 && p.greenAmount == 0.0 && v == 0.0) return;
    defringeAndVignette(pixels, p, v);
}

} // namespace lv::kernels
