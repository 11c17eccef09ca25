#include "kernels/CameraRawDetail.h"

#include "kernels/CameraRawHelpers.h"

#include "platform/base/Parallel.h"

#include <cmath>

namespace lv::kernels {

using namespace cameraraw;

namespace {

// The sharpening edge mask: how much a pixel differs from its neighbours at
// the sharpening radius, scaled by detail and cut by masking.
struct EdgeMask {
    int32_t radius;
    double detailFactor; // detail / 100 + 0.5
    double md, span;

    EdgeMask(double sharpenRadius, double sharpenDetail, double sharpenMasking, double scale)
    {
        const double r = std::max(1.0, std::min(64.0, std::max(0.5, scale * (sharpenRadius / 100.0 * 2.5 + 0.5))));
        radius = static_cast<int32_t>(std::lround(r));
        detailFactor = sharpenDetail / 100.0 + 0.5;
        md = -0.35 * sharpenMasking / 100.0;
        span = std::max(0.04, 0.5 * md + 0.35);
    }

    double at(const float* plane, int64_t x, int64_t y, int64_t w, int64_t h) const
    {
        const float y0 = plane[y * w + x];
        float sum = 0.0f;
        int count = 0;
        const int64_t r = radius;
        for (int64_t dy = -r; dy <= r; dy += r) {
            const int64_t yy = y + dy;
            if (yy < 0 || yy >= h) continue;
            for (int64_t dx = -r; dx <= r; dx += r) {
                const int64_t xx = x + dx;
                if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
                sum += std::fabs(plane[yy * w + xx] - y0);
                ++count;
            }
        }
        const float edge = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        return clamp01((static_cast<double>(edge) * detailFactor + md) / span);
    }
};

// One pixel of the luminance noise reduction. `earlier` holds the new values
// of the pixels already done (above and to the left), `later` the original
// values of those still to come; `blurred` is the blurred plane.
struct LuminanceNoise {
    double amount, detail, contrast;

    float edgeAround(const float* earlier, const float* later, int64_t x, int64_t y, int64_t w, int64_t h,
                     float b) const
    {
        float sum = 0.0f;
        int count = 0;
        for (int64_t dy = -1; dy <= 1; ++dy) {
            const int64_t yy = y + dy;
            if (yy < 0 || yy >= h) continue;
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t xx = x + dx;
                if ((dx == 0 && dy == 0) || xx < 0 || xx >= w) continue;
                const bool done = dy < 0 || (dy == 0 && dx < 0);
                sum += std::fabs((done ? earlier : later)[yy * w + xx] - b);
                ++count;
            }
        }
        const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
        return std::min(1.0f, 6.0f * mean);
    }

    // Returns the pixel's new luminance value and rescales its colour to it.
    float apply(uint8_t* q, float b, float p, float edge) const
    {
        const double Q = amount / 100.0 * (1.0 - detail / 100.0 * static_cast<double>(edge));
        float c = static_cast<float>(static_cast<double>(p) * Q + (1.0 - Q) * static_cast<double>(b));
        if (contrast != 0.0)
            c = static_cast<float>(static_cast<double>(c) +
                                   0.25 * contrast / 100.0 * (static_cast<double>(b) - static_cast<double>(p)));
        CameraRawRGB colour = straightColour(q);
        rescaleToLuminance(colour, b, clampTo(static_cast<double>(c), 0.0, 1.0));
        writeBack(q, colour);
        return c;
    }
};

// Runs the noise reduction over the pixels of rows [y0, y1) whose wave index
// x + 2·y lies in [u0, u1). `plane` starts as the blurred luminance and
// receives each pixel's new value as it is done; `original` is the unblurred
// luminance, never written.
void luminanceNoiseTile(PixelBuffer px, const LuminanceNoise& nr, const float* original, float* plane, int64_t u0,
                        int64_t u1, int64_t y0, int64_t y1)
{
    const auto w = static_cast<int64_t>(px.width);
    const auto h = static_cast<int64_t>(px.height);
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* row = px.row(static_cast<uint64_t>(y));
        const int64_t xEnd = std::min(w, u1 - 2 * y);
        for (int64_t x = std::max<int64_t>(0, u0 - 2 * y); x < xEnd; ++x) {
            const int64_t i = y * w + x;
            uint8_t* q = row + 4 * x;
            if (q[3] == 0) {
                plane[i] = original[i];
                continue;
            }
            const float b = original[i];
            const float edge = nr.edgeAround(plane, original, x, y, w, h, b);
            plane[i] = nr.apply(q, b, plane[i], edge);
        }
    }
}

// A pixel needs the new values of its left neighbour and of the three above
// it: all have a smaller wave index x + 2·y. Tiles are bands of rows cut
// along ranges of that index (parallelograms), and tile (U, V) runs in step
// U + V, after the tiles (U − 1, V), (U, V − 1) and (U − 1, V − 1) it reads
// from. Tiles of one step read and write no pixel of each other; the result
// is that of the pixel-by-pixel walk in row order.
void luminanceNoiseWavefront(PixelBuffer px, const LuminanceNoise& nr, const float* original, float* plane)
{
    const auto w = static_cast<int64_t>(px.width);
    const auto h = static_cast<int64_t>(px.height);
    const int64_t span = w + 2 * (h - 1); // wave indices 0 .. span − 1
    if (rowGrain(px.width, px.height) >= h || parallelConcurrency() == 1) {
        luminanceNoiseTile(px, nr, original, plane, 0, span, 0, h);
        return;
    }
    const int64_t tileU = std::clamp<int64_t>(w / (2 * parallelConcurrency()), 64, 1024);
    constexpr int64_t tileH = 32;
    const int64_t tilesU = (span + tileU - 1) / tileU;
    const int64_t tilesV = (h + tileH - 1) / tileH;
    for (int64_t step = 0; step < tilesU + tilesV - 1; ++step) {
        const int64_t vFirst = std::max<int64_t>(0, step - (tilesU - 1));
        const int64_t vEnd = std::min(tilesV, step + 1);
        parallelFor(vFirst, vEnd, 1, [&](int64_t v0, int64_t v1) {
            for (int64_t v = v0; v < v1; ++v) {
                const int64_t u = step - v;
                luminanceNoiseTile(px, nr, original, plane, u * tileU, (u + 1) * tileU, v * tileH,
                                   std::min(h, (v + 1) * tileH));
            }
        });
    }
}

// The serial form: one plane updated in place, pixel by pixel in row order.
void luminanceNoiseSerial(PixelBuffer px, const LuminanceNoise& nr, float* lum, const float* blurred)
{
    const auto w = static_cast<int64_t>(px.width);
    const auto h = static_cast<int64_t>(px.height);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* q = px.row(static_cast<uint64_t>(y)) + 4 * x;
            if (q[3] == 0) continue;
            const int64_t i = y * w + x;
            const float b = lum[i];
            const float edge = nr.edgeAround(lum, lum, x, y, w, h, b);
            lum[i] = nr.apply(q, b, blurred[i], edge);
        }
    }
}

void fillSaturationPlane(PixelBuffer px, float* plane)
{
    const uint64_t w = px.width;
    forRowChunks(w, px.height, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            const uint8_t* row = px.row(y);
            for (uint64_t x = 0; x < w; ++x) {
                const uint8_t* q = row + 4 * x;
                plane[y * w + x] = q[3] == 0 ? 0.0f : static_cast<float>(rgbToHSL(straightColour(q)).s);
            }
        }
    });
}

bool colourNoise(PixelBuffer px, const CameraRawDetailParams& p, double scale, float* sat, float* blurred)
{
    const uint64_t w = px.width;
    fillSaturationPlane(px, sat);
    if (!boxBlurFloatPlane(sat, blurred, w, px.height, blurRadius(scale * (p.noiseColorSmoothness / 40.0 + 1.0))))
        return false;
    forRowChunks(w, px.height, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const float P = sat[y * w + x];
                const float Q = blurred[y * w + x];
                const double near = std::min(1.0, 4.0 * static_cast<double>(std::fabs(P - Q)));
                const auto k = static_cast<float>(p.noiseColor / 100.0 * (1.0 - p.noiseColorDetail / 100.0 * near));
                const float s = P * (1.0f - k) + Q * k;
                const HSL hsl = rgbToHSL(straightColour(q));
                writeBack(q, hslToRGB(hsl.h, s, hsl.l));
            }
        }
    });
    return true;
}

bool sharpen(PixelBuffer px, const CameraRawDetailParams& p, double scale, float* lum, float* blurred)
{
    const uint64_t w = px.width, h = px.height;
    const EdgeMask mask(p.sharpenRadius, p.sharpenDetail, p.sharpenMasking, scale);
    fillLuminancePlane(px, lum);
    if (!boxBlurFloatPlane(lum, blurred, w, h, mask.radius)) return false;
    const double amount = p.sharpenAmount;
    forRowChunks(w, h, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = px.row(y);
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const float Y = lum[y * w + x];
                const float diff = Y - blurred[y * w + x];
                const double m = mask.at(lum, static_cast<int64_t>(x), static_cast<int64_t>(y),
                                         static_cast<int64_t>(w), static_cast<int64_t>(h));
                const double target = clampTo(
                    static_cast<double>(Y) + static_cast<double>(diff) * amount / 100.0 * m * mask.detailFactor, 0.0,
                    1.0);
                CameraRawRGB c = straightColour(q);
                rescaleToLuminance(c, Y, target);
                writeBack(q, c);
            }
        }
    });
    return true;
}

void detailPass(PixelBuffer px, const CameraRawDetailParams& p, bool serialNoise)
{
    const uint64_t w = px.width, h = px.height;
    if (w == 0 || h == 0 || !px.isAddressable()) return;
    if (p.sharpenAmount == 0.0 && p.noiseLuminance == 0.0 && p.noiseColor == 0.0) return;
    const double scale = renderScale(p.scale);
    // Two planes plus the work plane of each blur.
    if (!floatPlanesFit(3, w, h)) return;
    FloatPlane lum = FloatPlane::make(w, h);
    FloatPlane second = FloatPlane::make(w, h);
    if (!lum || !second) return;

    if (p.noiseLuminance > 0.0) {
        fillLuminancePlane(px, lum.data());
        if (!boxBlurFloatPlane(lum.data(), second.data(), w, h, blurRadius(scale * (p.noiseLuminance / 50.0 + 1.0))))
            return;
        const LuminanceNoise nr{p.noiseLuminance, p.noiseLuminanceDetail, p.noiseLuminanceContrast};
        if (serialNoise) luminanceNoiseSerial(px, nr, lum.data(), second.data());
        else luminanceNoiseWavefront(px, nr, lum.data(), second.data());
    }
    // The saturation planes and the sharpening planes reuse the two planes.
    if (p.noiseColor > 0.0 && !colourNoise(px, p, scale, lum.data(), second.data())) return;
    if (p.sharpenAmount > 0.0) (void)sharpen(px, p, scale, lum.data(), second.data());
}

} // namespace

void cameraRawDetailPass(PixelBuffer pixels, const CameraRawDetailParams& params) noexcept
{
    detailPass(pixels, params, false);
}

namespace reference {
void cameraRawDetailPass(PixelBuffer pixels, const CameraRawDetailParams& params) noexcept
{
    detailPass(pixels, params, true);
}
} // namespace reference

void renderSharpenMaskPreview(PixelBuffer pixels, const CameraRawSharpenMaskParams& p) noexcept
{
    const uint64_t w = pixels.width, h = pixels.height;
    if (w == 0 || h == 0 || !pixels.isAddressable()) return;
    FloatPlane lum = FloatPlane::make(w, h);
    if (!lum) return;
    fillLuminancePlane(pixels, lum.data());
    const EdgeMask mask(p.sharpenRadius, p.sharpenDetail, p.sharpenMasking, renderScale(p.scale));
    const float* plane = lum.data();
    forRowChunks(w, h, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            uint8_t* row = pixels.row(y);
            for (uint64_t x = 0; x < w; ++x) {
                uint8_t* q = row + 4 * x;
                if (q[3] == 0) continue;
                const double m = mask.at(plane, static_cast<int64_t>(x), static_cast<int64_t>(y),
                                         static_cast<int64_t>(w), static_cast<int64_t>(h));
                const uint8_t v = writeBack(m, q[3]);
                q[0] = q[1] = q[2] = v;
            }
        }
    });
}

} // namespace lv::kernels
