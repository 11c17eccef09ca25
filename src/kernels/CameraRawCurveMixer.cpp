#include "kernels/CameraRawCurveMixer.h"

#include "kernels/CameraRawHelpers.h"

#include <array>
#include <cmath>

namespace lv::kernels {

using namespace cameraraw;

namespace {

// Curve lookup with linear interpolation between neighbouring entries; the
// entry difference is taken in single precision, the rest in double.
inline double lookup(const float* table, double v)
{
    const double x = v * 255.0;
    const int i = x > 0.0 ? (x < 255.0 ? static_cast<int>(x) : 255) : 0;
    const int j = i < 255 ? i + 1 : 255;
    const float diff = table[j] - table[i];
    return static_cast<double>(diff) * (x - static_cast<double>(i)) + static_cast<double>(table[i]);
}

// Distance between two hues in turns, at most half a turn. Hues pushed past
// the wrap by earlier point colours (up to a turn beyond 0..1) are first
// brought back by whole turns, so that the distance never goes negative.
inline double hueDistance(double a, double b)
{
    double d = std::fabs(a - b);
    if (d >= 1.0) d = std::fmod(d, 1.0);
    if (d > 0.5) d = 1.0 - d;
    return d;
}

struct PointWeights {
    double wh, ws, wl;
};

inline PointWeights pointWeights(const CameraRawPointColorParams& p, double h, double s, double l)
{
    const double hueRange = std::max(static_cast<double>(p.hueRange), 0.01);
    const double satRange = std::max(static_cast<double>(p.saturationRange), 0.01);
    const double lumRange = std::max(static_cast<double>(p.luminanceRange), 0.01);
    return {1.0 - hueDistance(h, p.hue) / hueRange, 1.0 - std::fabs(s - p.saturation) / satRange,
            1.0 - std::fabs(l - p.luminance) / lumRange};
}

// The fully saturated colour of a wheel's hue.
inline double wheelChannel(double t)
{
    if (t < 0.0) t = t + 1.0;
    if (t > 1.0) t = t - 1.0;
    if (t < 1.0 / 6.0) return 6.0 * t;
    if (t < 0.5) return 1.0;
    if (t < 2.0 / 3.0) return 6.0 * (2.0 / 3.0 - t);
    return 0.0;
}

struct Wheel {
    bool active;
    double saturation, luminance;
    double offset[3]; // wheel colour − 0.5 per channel
};

constexpr std::array<double, 8> kBandCentres = {0.0,       1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0,
                                                1.0 / 2.0, 2.0 / 3.0,  3.0 / 4.0, 5.0 / 6.0};

struct Prepared {
    double bandHue[8], bandSat[8], bandLum[8];
    Wheel wheels[4];
    double g, m, width;
};

Prepared prepare(const CameraRawCurveMixerParams& p)
{
    Prepared r{};
    for (int k = 0; k < 8; ++k) {
        r.bandHue[k] = p.mixer[k];
        r.bandSat[k] = p.mixer[8 + k];
        r.bandLum[k] = p.mixer[16 + k];
    }
    for (int k = 0; k < 4; ++k) {
        const CameraRawGradeWheelParams& w = p.wheels[k];
        const double h = w.hue;
        r.wheels[k] = {w.saturation > 0.0f || w.luminance != 0.0f,
                       w.saturation,
                       w.luminance,
                       {wheelChannel(h + 1.0 / 3.0) - 0.5, wheelChannel(h) - 0.5, wheelChannel(h - 1.0 / 3.0) - 0.5}};
    }
    r.g = p.blending * 0.38 + 0.12;
    r.m = 0.5 - 0.2 * p.balance;
    r.width = std::max(2.0 * r.g, 0.05);
    return r;
}

void curveMixerPixel(uint8_t* q, const CameraRawCurveMixerParams& p, const Prepared& pr)
{
    const CameraRawRGB s = straightColour(q);
    CameraRawRGB c{lookup(p.masterCurve, s.r), lookup(p.masterCurve, s.g), lookup(p.masterCurve, s.b)};

    if (p.refine > 0.0) {
        const double Y = luminance(c);
        const double f = p.refine + 1.0;
        c.r = clampTo((c.r - Y) * f + Y, 0.0, 1.0);
        c.g = clampTo((c.g - Y) * f + Y, 0.0, 1.0);
        c.b = clampTo((c.b - Y) * f + Y, 0.0, 1.0);
    } else if (p.refine < 0.0) {
        // Blend towards the curve applied to luminance alone.
        const double Y0 = luminance(s);
        const double Yc = clampTo(lookup(p.masterCurve, clampTo(Y0, 0.0, 1.0)), 0.0, 1.0);
        CameraRawRGB lum = s;
        rescaleToLuminance(lum, Y0, Yc);
        const double amount = -p.refine;
        c.r = c.r + (lum.r - c.r) * amount;
        c.g = c.g + (lum.g - c.g) * amount;
        c.b = c.b + (lum.b - c.b) * amount;
    }

    c = {lookup(p.redCurve, clampTo(c.r, 0.0, 1.0)), lookup(p.greenCurve, clampTo(c.g, 0.0, 1.0)),
         lookup(p.blueCurve, clampTo(c.b, 0.0, 1.0))};

    const HSL hsl = rgbToHSL(c);

    double hueSum = 0.0, satSum = 0.0, lumSum = 0.0, wSum = 0.0;
    for (int k = 0; k < 8; ++k) {
        double d = std::fabs(hsl.h - kBandCentres[k]);
        if (d > 0.5) d = 1.0 - d;
        const double w = 1.0 - d / (1.0 / 9.0);
        if (w > 0.0) {
            hueSum += pr.bandHue[k] * w / 12.0;
            satSum += pr.bandSat[k] * w;
            lumSum += pr.bandLum[k] * w * 0.25;
            wSum += w;
        }
    }
    if (wSum > 1.0) {
        hueSum = hueSum / wSum;
        satSum = satSum / wSum;
        lumSum = lumSum / wSum;
    }
    double h = hsl.h + hueSum;
    if (h < 0.0) h = h + 1.0;
    if (h >= 1.0) h = h - 1.0;
    double sat = clampTo((satSum + 1.0) * hsl.s, 0.0, 1.0);
    double l = clampTo(lumSum + hsl.l, 0.0, 1.0);

    for (int32_t i = 0; i < p.pointCount; ++i) {
        const CameraRawPointColorParams& pt = p.points[i];
        const PointWeights w = pointWeights(pt, h, sat, l);
        if (w.wh >= 0.0 && w.ws >= 0.0) {
            const double weight = w.wl < 0.0 ? 0.0 : w.wh * w.ws * w.wl;
            if (weight > 0.0) {
                h = h + pt.hueShift * weight / 12.0;
                sat = clampTo((pt.saturationShift * weight + 1.0) * sat, 0.0, 1.0);
                l = clampTo(pt.luminanceShift * weight * 0.25 + l, 0.0, 1.0);
            }
        }
    }
    if (p.pointCount > 0) h = h - std::floor(h);

    c = hslToRGB(h, sat, l);

    {
        const double Y = luminance(c);
        double wH = clampTo((Y - (pr.m - pr.g)) / pr.width, 0.0, 1.0);
        double wM = clampTo(1.0 - std::fabs(Y - pr.m) / (pr.g + 0.35), 0.0, 1.0);
        double wS = clampTo(((pr.g + pr.m) - Y) / pr.width, 0.0, 1.0);
        const double total = wS + wM + wH;
        if (total > 0.0001) {
            wS = wS / total;
            wM = wM / total;
            wH = wH / total;
        }
        const double weights[4] = {wS, wM, wH, 1.0};
        for (int k = 0; k < 4; ++k) {
            const Wheel& wheel = pr.wheels[k];
            const double weight = weights[k];
            if (!(weight > 0.0) || !wheel.active) continue;
            c.r = clampTo(weight * wheel.saturation * wheel.offset[0] * 0.85 + c.r, 0.0, 1.0);
            c.g = clampTo(weight * wheel.saturation * wheel.offset[1] * 0.85 + c.g, 0.0, 1.0);
            c.b = clampTo(weight * wheel.saturation * wheel.offset[2] * 0.85 + c.b, 0.0, 1.0);
            if (wheel.luminance != 0.0) {
                const double Yw = luminance(c);
                rescaleToLuminance(c, Yw, clampTo(wheel.luminance * 0.25 * weight + Yw, 0.0, 1.0));
            }
        }
    }

    if (p.visualizedPoint >= 0 && p.visualizedPoint < p.pointCount) {
        const PointWeights w = pointWeights(p.points[p.visualizedPoint], hsl.h, hsl.s, hsl.l);
        const bool selected = w.wh >= 0.0 && w.ws >= 0.0 && w.wl >= 0.0 && w.wh * w.ws * w.wl > 0.05;
        if (!selected) c = {c.r * 0.35, c.g * 0.35, c.b * 0.35};
    }
    writeBack(q, c);
}

} // namespace

void cameraRawCurveMixerPass(PixelBuffer pixels, const CameraRawCurveMixerParams& params) noexcept
{
    if (pixels.width == 0 || pixels.height == 0 || !pixels.isAddressable()) return;
    if (!params.masterCurve || !params.redCurve || !params.greenCurve || !params.blueCurve || !params.mixer ||
        !params.wheels || params.pointCount < 0 || (params.pointCount > 0 && !params.points))
        return;
    const Prepared prepared = prepare(params);
    forRowChunks(pixels.width, pixels.height, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < pixels.width; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] != 0) curveMixerPixel(q, params, prepared);
            }
        }
    });
}

} // namespace lv::kernels
