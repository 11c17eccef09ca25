/*
 * Adjusts tone and colour in place through two independent passes over row chunks. The basic pass
 * turns each channel byte into a toned value, through a table or by direct computation, then
 * applies highlights, shadows, whites, blacks, vibrance and saturation in that order; each step
 * measures luminance afresh on the result of the one before. The calibration pass shifts hue and
 * saturation in HSL according to the dominant channel. The lookup table is the one mutable
 * structure the chunks share, and an atomic state per alpha value guards it.
 */
#include "kernels/CameraRawTone.h"

#include "kernels/CameraRawHelpers.h"

#include <atomic>
#include <cmath>
#include <new>

namespace lv::kernels {

using namespace cameraraw;

namespace {

// The per-channel start of the basic pass: straight value, linear light, white
// balance and exposure, encoded again, contrast. It depends on the colour byte
// and the alpha alone.
struct ChannelTone {
    // The gains and ev multiply linear light. ct is a slope around 0.5 on the encoded value, so 1
    // leaves contrast alone and 0 flattens everything to 0.5.
    double gain[3];
    double ev;
    double ct;

    // Alpha a must not be 0. For c = 64, a = 128, gain 1, ev 2 and ct 1.5: x is 0.5, its linear
    // value 0.214 doubles to 0.428, encoding gives 0.686, and contrast moves that to 0.779.
    double operator()(int channel, uint32_t c, uint32_t a) const
    {
        const double x = std::min(255.0, 255.0 * static_cast<double>(c) / static_cast<double>(a)) / 255.0;
        const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        const double v = clampTo((linear * gain[channel]) * ev, 0.0, 1.0);
        double e;
        if (v <= 0.0) e = 0.0;
        else if (v >= 1.0) e = 1.0;
        else if (v <= 0.0031308) e = 12.92 * v;
        else e = 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
        return clampTo((e - 0.5) * ct + 0.5, 0.0, 1.0);
    }
};

// ChannelTone for every (alpha, channel, colour) met, filled one alpha at a
// time on first use. A thread that finds an alpha being filled by another one
// computes its values directly, which gives the same numbers, so nobody waits.
class ChannelToneTable {
public:
    // The table takes 1.5 MiB. If it cannot be allocated the object still works: forAlpha then
    // returns null for every alpha and basicRows computes directly.
    explicit ChannelToneTable(const ChannelTone& tone) : tone_(tone), values_(new (std::nothrow) double[256 * 3 * 256])
    {
        for (auto& s : state_) s.store(0, std::memory_order_relaxed);
    }

    // Values for the three channels under alpha a, or null when the table is
    // not (yet) there for that alpha.
    const double* forAlpha(uint32_t a)
    {
        if (!values_) return nullptr;
        // The acquire pairs with the release store after filling, so a thread that reads kReady
        // also sees all 768 values of that alpha.
        const uint8_t s = state_[a].load(std::memory_order_acquire);
        if (s == kReady) return values_.get() + a * 768;
        uint8_t expected = kEmpty;
        // The exchange lets a single thread move the state from empty to filling. One that loses
        // the race gets null, just like one that arrives during the filling.
        if (s != kEmpty || !state_[a].compare_exchange_strong(expected, kFilling, std::memory_order_acq_rel))
            return nullptr;
        double* v = values_.get() + a * 768;
        // Colour above alpha reads as full scale, like colour equal to alpha.
        for (int ch = 0; ch < 3; ++ch) {
            // Alpha 0 would divide 0 by 0 here; basicRows skips such pixels before asking for a
            // table.
            for (uint32_t c = 0; c <= a; ++c) v[ch * 256 + c] = tone_(ch, c, a);
            for (uint32_t c = a + 1; c < 256; ++c) v[ch * 256 + c] = v[ch * 256 + a];
        }
        state_[a].store(kReady, std::memory_order_release);
        return v;
    }

private:
    // A state only moves forward, from empty through filling to ready, so a pointer handed out
    // stays valid and its values fixed as long as the table lives.
    static constexpr uint8_t kEmpty = 0, kFilling = 1, kReady = 2;
    ChannelTone tone_;
    std::unique_ptr<double[]> values_;
    std::atomic<uint8_t> state_[256];
};

void basicRows(PixelBuffer px, uint64_t y0, uint64_t y1, const CameraRawBasicParams& p, const ChannelTone& tone,
               ChannelToneTable* table)
{
    const double hi = p.highlights / 100.0;
    const double sh = p.shadows / 100.0;
    // Slopes for the ends of the tone range. Whites 100 gives wh = 2, which takes luminance 0.85
    // to 0.95; blacks -100 gives bk = 2, which takes 0.2 to 0.15. The pivots at 0.75 and 0.25 stay
    // in place.
    const double wh = p.whites / 100.0 + 1.0;
    const double bk = 1.0 - p.blacks / 100.0;
    const double vb = p.vibrance / 100.0;
    const double st = p.saturation / 100.0 + 1.0;
    // A zero slider gives a target within 1e-8 of the luminance, which leaves
    // the colour as it is, so those steps are skipped outright.
    const bool doHighlights = p.highlights != 0.0;
    const bool doShadows = p.shadows != 0.0;
    const bool doWhites = p.whites != 0.0;
    const bool doBlacks = p.blacks != 0.0;
    // Half a byte step inside either end, so a channel counts as clipped when it would round to
    // 255 or 0 in an opaque pixel.
    constexpr double clipHigh = 254.5 / 255.0;
    constexpr double clipLow = 0.5 / 255.0;

    for (uint64_t y = y0; y < y1; ++y) {
        uint8_t* row = px.row(y);
        for (uint64_t x = 0; x < px.width; ++x) {
            uint8_t* q = row + 4 * x;
            const uint32_t a = q[3];
            if (a == 0) continue;
            CameraRawRGB c;
            if (const double* t = table ? table->forAlpha(a) : nullptr) {
                c = {t[q[0]], t[256 + q[1]], t[512 + q[2]]};
            } else {
                // Capping the byte at alpha matches the table, whose entries above alpha repeat
                // the one at alpha.
                c = {tone(0, std::min<uint32_t>(q[0], a), a), tone(1, std::min<uint32_t>(q[1], a), a),
                     tone(2, std::min<uint32_t>(q[2], a), a)};
            }
            if (doHighlights) {
                const double Y = luminance(c);
                // The weight k rises from 0 at mid-grey to 1 at white and is squared for a soft
                // start. With Y = 0.75 and hi = -1, k² is 0.25 and w is 0.25, so the target is
                // 0.6875. With hi = 1 it is 0.8125.
                const double k = clampTo(2.0 * (Y - 0.5), 0.0, 1.0);
                const double w = hi >= 0.0 ? 1.0 - Y : Y - 0.5;
                rescaleToLuminance(c, Y, clampTo(w * (k * k * hi) + Y, 0.0, 1.0));
            }
            if (doShadows) {
                const double Y = luminance(c);
                // The mirror image for the dark half: Y = 0.25 and sh = 1 give 0.25 + 0.25 × 0.25
                // = 0.3125. A negative slider scales by Y instead, so that at -100 the target
                // cannot pass below black.
                const double k = clampTo(2.0 * (0.5 - Y), 0.0, 1.0);
                const double w = sh >= 0.0 ? 0.5 - Y : Y;
                rescaleToLuminance(c, Y, clampTo(w * (k * k * sh) + Y, 0.0, 1.0));
            }
            if (doWhites) {
                const double Y = luminance(c);
                const double T = Y <= 0.75 ? Y : clampTo((Y - 0.75) * wh + 0.75, 0.0, 1.0);
                rescaleToLuminance(c, Y, T);
            }
            if (doBlacks) {
                const double Y = luminance(c);
                const double T = Y >= 0.25 ? Y : clampTo((Y - 0.25) * bk + 0.25, 0.0, 1.0);
                rescaleToLuminance(c, Y, T);
            }
            {
                // With vibrance 0 the factor is exactly 1 and neither the
                // saturation nor the skin weight is needed.
                double f = 1.0;
                if (vb != 0.0) {
                    const double mx = std::max(std::max(c.r, c.g), c.b);
                    const double mn = std::min(std::min(c.r, c.g), c.b);
                    const double d = mx - mn;
                    const double sat = mx <= 1e-8 ? 0.0 : d / mx;
                    // Muted colours get the larger boost: with vb = 0.5, a saturation of 0.2 ends
                    // at f = 1.4 and one of 0.8 at 1.1.
                    f = (1.0 - sat) * vb;
                    if (vb > 0.0) {
                        double q2 = 0.0;
                        if (d > 1e-8) {
                            const double hue = hueDegrees(c, mx, d);
                            // The protection is a tent over hues 10 to 50 that peaks at 30. At hue
                            // 20 and saturation 0.5, base is 1 and q2 is 0.5, which cuts the boost
                            // by 35 percent. Negative vibrance skips it.
                            if (hue >= 10.0 && hue <= 50.0) {
                                const double base = clampTo((sat - 0.15) / 0.35, 0.0, 1.0);
                                q2 = hue <= 30.0 ? base * (hue - 10.0) / 20.0 : base * (50.0 - hue) / 20.0;
                            }
                        }
                        f = f * (1.0 - 0.7 * q2);
                    }
                    f = f + 1.0;
                }
                const double Y = luminance(c);
                c.r = clampTo((c.r - Y) * f + Y, 0.0, 1.0);
                c.g = clampTo((c.g - Y) * f + Y, 0.0, 1.0);
                c.b = clampTo((c.b - Y) * f + Y, 0.0, 1.0);
            }
            {
                // Measured again, because clamping in the vibrance step can change the luminance.
                // A saturation of -100 makes st 0 and leaves pure grey.
                const double Y = luminance(c);
                c.r = clampTo((c.r - Y) * st + Y, 0.0, 1.0);
                c.g = clampTo((c.g - Y) * st + Y, 0.0, 1.0);
                c.b = clampTo((c.b - Y) * st + Y, 0.0, 1.0);
            }
            // The clipping views replace the finished colour. Highlights light up just the clipped
            // channels; shadows darken the clipped ones on white, so (0, 0.4, 0.7) shows as (0, 1,
            // 1).
            if (p.clippingMode == CameraRawClippingMode::highlights) {
                c = {c.r >= clipHigh ? 1.0 : 0.0, c.g >= clipHigh ? 1.0 : 0.0, c.b >= clipHigh ? 1.0 : 0.0};
            } else if (p.clippingMode == CameraRawClippingMode::shadows) {
                if (c.r <= clipLow || c.g <= clipLow || c.b <= clipLow)
                    c = {c.r <= clipLow ? 0.0 : 1.0, c.g <= clipLow ? 0.0 : 1.0, c.b <= clipLow ? 0.0 : 1.0};
                else
                    c = {1.0, 1.0, 1.0};
            }
            writeBack(q, c);
        }
    }
}

// Values of 1 and below, zero and negatives included, give the weakest effect; 6 and above give
// the full one.
double calibrationStrength(int32_t process)
{
    if (process <= 1) return 0.55;
    switch (process) {
    case 2: return 0.65;
    case 3: return 0.75;
    case 4: return 0.85;
    case 5: return 0.92;
    default: return 1.0;
    }
}

// Corrects by one turn at most, which suffices for the small shifts used here: -0.02 becomes 0.98.
double wrapTurn(double h)
{
    if (h < 0.0) h = h + 1.0;
    if (h >= 1.0) h = h - 1.0;
    return h;
}

void basicPass(PixelBuffer pixels, const CameraRawBasicParams& params, bool useTable)
{
    if (pixels.width == 0 || pixels.height == 0 || !pixels.isAddressable()) return;
    const ChannelTone tone{{params.gainRed, params.gainGreen, params.gainBlue},
                           std::exp2(params.exposure),
                           params.contrast / 100.0 + 1.0};
    std::unique_ptr<ChannelToneTable> table;
    // If the table object cannot be allocated the pointer stays null and basicRows takes the
    // direct path.
    if (useTable) table.reset(new (std::nothrow) ChannelToneTable(tone));
    forRowChunks(pixels.width, pixels.height,
                 [&](uint64_t y0, uint64_t y1) { basicRows(pixels, y0, y1, params, tone, table.get()); });
}

} // namespace

void cameraRawBasicPass(PixelBuffer pixels, const CameraRawBasicParams& params) noexcept
{
    basicPass(pixels, params, true);
}

namespace reference {
// Same pass without the table: every pixel goes through ChannelTone directly, which makes it a
// yardstick for the tabled one.
void cameraRawBasicPass(PixelBuffer pixels, const CameraRawBasicParams& params) noexcept
{
    basicPass(pixels, params, false);
}
} // namespace reference

void cameraRawCalibrationPass(PixelBuffer pixels, const CameraRawCalibrationParams& p) noexcept
{
    if (pixels.width == 0 || pixels.height == 0 || !pixels.isAddressable()) return;
    const double k = calibrationStrength(p.process);
    const double tint = p.shadowTint / 100.0 * k;
    struct Primary {
        double hueShift, satFactor;
    };
    const auto primary = [k](double hue, double sat) {
        // At full strength a hue slider of 100 turns by 1/24, or 15 degrees, and a saturation
        // slider of 100 multiplies by 1.45. Process 1 reduces these to 8.25 degrees and 1.2475.
        return Primary{hue / 100.0 * (1.0 / 24.0) * k, sat / 100.0 * 0.45 * k + 1.0};
    };
    const Primary red = primary(p.redHue, p.redSaturation);
    const Primary green = primary(p.greenHue, p.greenSaturation);
    const Primary blue = primary(p.blueHue, p.blueSaturation);

    forRowChunks(pixels.width, pixels.height, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < pixels.width; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const CameraRawRGB c = straightColour(q);
                HSL hsl = rgbToHSL(c);
                // The tint turns the hue of dark pixels first. The primary below is still picked
                // from the untinted c, so the tint does not change which sliders apply.
                if (tint != 0.0 && hsl.l < 0.35) hsl.h = wrapTurn(hsl.h + 0.06 * tint);
                const double mx = std::max(std::max(c.r, c.g), c.b);
                const double mn = std::min(std::min(c.r, c.g), c.b);
                if (mx - mn > 1e-5) {
                    // Ties go to red before green and green before blue, so a pure yellow follows
                    // the red sliders.
                    const Primary& pr = (c.r >= c.g && c.r >= c.b) ? red : (c.g >= c.r && c.g >= c.b) ? green : blue;
                    hsl.h = wrapTurn(hsl.h + pr.hueShift);
                    hsl.s = clampTo(pr.satFactor * hsl.s, 0.0, 1.0);
                }
                writeBack(q, hslToRGB(hsl.h, hsl.s, hsl.l));
            }
        }
    });
}

} // namespace lv::kernels
