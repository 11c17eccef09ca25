#include "kernels/color/ToneKernels.h"

#include "detail/VectorClones.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/PixelView.h"

#include <algorithm>
#include <cmath>

namespace lv::kernels {

namespace {

template <class Body>
void forEachVisiblePixel(gfx::MutablePixelView pixels, Body&& body)
{
    for (uint64_t y = 0; y < pixels.height; ++y) {
        uint8_t* row = pixels.row(y);
        for (uint64_t x = 0; x < pixels.width; ++x) {
            uint8_t* p = row + 4 * x;
            if (p[3] != 0) body(p);
        }
    }
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

void applyGradientMapLUT(gfx::MutablePixelView pixels, const std::array<uint8_t, 768>& table) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    forEachVisiblePixel(pixels, [&](uint8_t* p) {
        const uint32_t a = p[3];
        uint32_t r = p[0], g = p[1], b = p[2];
        if (a != 255) {
            r = gfx::unpremultiply(r, a);
            g = gfx::unpremultiply(g, a);
            b = gfx::unpremultiply(b, a);
        }
        const uint8_t* entry = table.data() + 3 * gfx::luminance709(r, g, b);
        for (int c = 0; c < 3; ++c) p[c] = gfx::premultiply(entry[c], a);
    });
}

void applyBlackAndWhiteMix(gfx::MutablePixelView pixels, const BlackAndWhiteWeights& weights, bool tint, double tintHue,
                           double tintSaturation) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    enum { reds, yellows, greens, cyans, blues, magentas };
    const double h = std::fmod(tintHue, 360.0);
    const double h6 = h / 60.0;
    const double hx = 1.0 - std::fabs(std::fmod(h6, 2.0) - 1.0);
    const bool tinting = tint && tintSaturation > 0.0;

    forEachVisiblePixel(pixels, [&](uint8_t* p) {
        const uint8_t a = p[3];
        const float r = gfx::unpremultiplyFloat(p[0], a);
        const float g = gfx::unpremultiplyFloat(p[1], a);
        const float b = gfx::unpremultiplyFloat(p[2], a);
        const float mx = std::max(std::max(r, g), b);
        const float mn = std::min(std::min(r, g), b);
        const float mid = ((r + g) + b) - mx - mn;
        int primary, secondary;
        if (mx == r) {
            primary = reds;
            secondary = g < b ? magentas : yellows;
        } else if (mx == g) {
            primary = greens;
            secondary = r < b ? cyans : yellows;
        } else {
            primary = blues;
            secondary = g < r ? magentas : cyans;
        }
        const float gray = clamp01((mx - mid) * weights[primary] + ((mid - mn) * weights[secondary] + mn));

        float out[3] = {gray, gray, gray};
        if (tinting) {
            const double L = gray;
            const double C = (1.0 - std::fabs(2.0 * L - 1.0)) * tintSaturation;
            const double X = C * hx;
            const double m = L - C / 2.0;
            double rgb[3];
            if (h6 < 1) rgb[0] = C, rgb[1] = X, rgb[2] = 0;
            else if (h6 < 2) rgb[0] = X, rgb[1] = C, rgb[2] = 0;
            else if (h6 < 3) rgb[0] = 0, rgb[1] = C, rgb[2] = X;
            else if (h6 < 4) rgb[0] = 0, rgb[1] = X, rgb[2] = C;
            else if (h6 < 5) rgb[0] = X, rgb[1] = 0, rgb[2] = C;
            else rgb[0] = C, rgb[1] = 0, rgb[2] = X;
            for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(clamp01(rgb[c] + m));
        }
        for (int c = 0; c < 3; ++c) p[c] = gfx::repremultiplyFloat(out[c], a);
    });
}

void applyColorBalance(gfx::MutablePixelView pixels, const ColorBalanceShift& shadows, const ColorBalanceShift& midtones,
                       const ColorBalanceShift& highlights, bool preserveLuminosity) noexcept
{
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const float third = 0.333f;
    forEachVisiblePixel(pixels, [&](uint8_t* p) {
        const uint8_t a = p[3];
        float before[3], after[3];
        for (int c = 0; c < 3; ++c) {
            const float x = gfx::unpremultiplyFloat(p[c], a);
            before[c] = x;
            const float ws = clamp01(0.5f - 4.0f * (x - third)) * 0.7f;
            const float wh = clamp01(4.0f * ((x + third) - 1.0f) + 0.5f) * 0.7f;
            const float wm =
                clamp01(4.0f * (x - third) + 0.5f) * clamp01(0.5f - 4.0f * ((x + third) - 1.0f)) * 0.7f;
            after[c] = clamp01(((shadows[c] * ws + midtones[c] * wm) + highlights[c] * wh) + x);
        }
        if (preserveLuminosity) {
            const float y0 = gfx::rec601LuminanceFloat(before[0], before[1], before[2]);
            const float y1 = gfx::rec601LuminanceFloat(after[0], after[1], after[2]);
            if (y1 > 0.0001f) {
                const float ratio = y0 / y1;
                for (float& v : after) v = clamp01(v * ratio);
            }
        }
        for (int c = 0; c < 3; ++c) p[c] = gfx::repremultiplyFloat(after[c], a);
    });
}

void markClippedPixels(gfx::MutablePixelView pixels, bool showShadows, bool showHighlights) noexcept
{
    if ((!showShadows && !showHighlights) || !pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const double low = 0.5 / 255.0, high = 254.5 / 255.0;
    forEachVisiblePixel(pixels, [&](uint8_t* p) {
        const uint8_t a = p[3];
        double r = gfx::unpremultiplyDouble(p[0], a);
        double g = gfx::unpremultiplyDouble(p[1], a);
        double b = gfx::unpremultiplyDouble(p[2], a);
        if (showShadows && (r <= low || g <= low || b <= low)) {
            r = 0.35 * r;
            g = 0.35 * g;
            b = 0.35 * b + 0.65;
        }
        if (showHighlights && (r >= high || g >= high || b >= high)) {
            r = 0.35 * r + 0.65;
            g = 0.35 * g;
            b = 0.35 * b;
        }
        p[0] = gfx::repremultiplyDouble(r, a);
        p[1] = gfx::repremultiplyDouble(g, a);
        p[2] = gfx::repremultiplyDouble(b, a);
    });
}

namespace {

// tanh by a [7/6] continued-fraction (Lambert) approximant, exact to a few
// units of the last place of a float up to |x| = 4.97 and held at ±1 beyond,
// where tanh differs from 1 by less than 1e-4: no library call, so the loop
// below vectorises.
inline float unit(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

inline float tanhApprox(float x)
{
    const float c = std::min(std::max(x, -4.97f), 4.97f);
    const float c2 = c * c;
    const float p = c * (135135.0f + c2 * (17325.0f + c2 * (378.0f + c2)));
    const float q = 135135.0f + c2 * (62370.0f + c2 * (3150.0f + c2 * 28.0f));
    const float t = p / q;
    return std::min(std::max(t, -1.0f), 1.0f);
}

// One row: the pixel's and the blurred pixel's straight colours and Rec.709
// luma, the band weights of the blurred luma, the contrast push added to
// every channel; pixels with no alpha in either image come out as they
// were. No branch on the data, so it runs in vector lanes.
LV_WIDE_VECTOR_CLONES
void tonalRow(uint8_t* __restrict p, const uint8_t* __restrict q, uint64_t width, float k, float shadows, float midtones,
              float highlights)
{
    for (uint64_t x = 0; x < width; ++x) {
        uint8_t* px = p + 4 * x;
        const uint8_t* qx = q + 4 * x;
        const float a = px[3], ab = qx[3];
        const float ia = 1.0f / std::max(a, 1.0f), ib = 1.0f / std::max(ab, 1.0f);
        float v[3], b[3];
        for (int c = 0; c < 3; ++c) {
            v[c] = std::min(1.0f, float(px[c]) * ia);
            b[c] = std::min(1.0f, float(qx[c]) * ib);
        }
        const float Y = 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2];
        const float Yb = 0.2126f * b[0] + 0.7152f * b[1] + 0.0722f * b[2];
        const float J = unit((Yb - 0.15f) * (1.0f / 0.35f));
        const float K = unit((Yb - 0.5f) * (1.0f / 0.35f));
        const float N = 1.0f - (J * J) * (3.0f - 2.0f * J);
        const float M = (K * K) * (3.0f - 2.0f * K);
        const float W = (M * highlights + (N * shadows + ((1.0f - N) - M) * midtones)) * 0.01f;
        // Under a transparent blurred pixel nothing is pushed; a colour
        // brought back under its own alpha is the byte it was.
        const float push = (0.18f * tanhApprox(6.0f * (Y - Yb)) * W) * k * ((4.0f * Y) * (1.0f - Y));
        const float P = ab > 0.0f ? push : 0.0f;
        for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(gfx::roundClamped(unit(v[c] + P) * a, 255));
    }
}

} // namespace

void applyTonalContrast(gfx::MutablePixelView pixels, gfx::PixelView blurred, double amount, double shadows,
                        double midtones, double highlights) noexcept
{
    if (!(amount > 0.0) || (shadows == 0.0 && midtones == 0.0 && highlights == 0.0)) return;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !blurred.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || blurred.width != pixels.width ||
        blurred.height != pixels.height)
        return;
    const auto k = static_cast<float>(amount / 50.0);
    for (uint64_t y = 0; y < pixels.height; ++y)
        tonalRow(pixels.row(y), blurred.row(y), pixels.width, k, static_cast<float>(shadows),
                 static_cast<float>(midtones), static_cast<float>(highlights));
}

} // namespace lv::kernels
