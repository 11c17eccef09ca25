#include "adjustments/engine/SimpleAppliers.h"

#include "detail/WorkingBitmap.h"
#include "kernels/color/LookupKernels.h"
#include "kernels/color/ToneKernels.h"
#include "kernels/noise/GrainVignette.h"
#include "kernels/noise/NoiseKernels.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

using detail::appliedToCopy;
using detail::forEachRow;
using detail::forRowBands;

double encodeSRGB(double p) { return p <= 0.0031308 ? 12.92 * p : 1.055 * std::pow(p, 1 / 2.4) - 0.055; }
double decodeSRGB(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

kernels::BlackAndWhiteWeights weightsOf(const BlackWhiteSettings& s)
{
    return {static_cast<float>(s.reds / 100),  static_cast<float>(s.yellows / 100), static_cast<float>(s.greens / 100),
            static_cast<float>(s.cyans / 100), static_cast<float>(s.blues / 100),   static_cast<float>(s.magentas / 100)};
}

kernels::ColorBalanceShift shift(double a, double b, double c)
{
    return {static_cast<float>(a / 100), static_cast<float>(b / 100), static_cast<float>(c / 100)};
}

} // namespace

std::array<float, 256> lookupTable(const ExposureSettings& settings)
{
    std::array<float, 256> table{};
    const double factor = std::exp2(settings.exposure);
    const double inverseGamma = 1 / settings.gamma;
    for (int n = 0; n < 256; ++n) {
        double x = decodeSRGB(n / 255.0) * factor + settings.offset;
        if (!(x >= 0)) x = 0;
        const double e = encodeSRGB(std::pow(x, inverseGamma));
        table[static_cast<size_t>(n)] = static_cast<float>(e >= 0 ? std::min(e, 1.0) : 0.0);
    }
    return table;
}

AdjustedInPlace applyExposure(gfx::MutablePixelView pixels, const ExposureSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    const std::array<float, 256> table = lookupTable(settings);
    kernels::ChannelTables tables{};
    for (size_t c = 0; c < 3; ++c) std::copy(table.begin(), table.end(), tables.begin() + 256 * c);
    forEachRow(pixels, [&](uint8_t* row, uint64_t count) { kernels::applyChannelLUTs(row, count, tables); });
    return {};
}

AdjustedImage applyExposure(const gfx::ImageRef& image, const ExposureSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    return appliedToCopy(*image, [&](gfx::MutablePixelView p) { return applyExposure(p, settings); });
}

std::array<uint8_t, 768> gradientMapTable(const GradientMapSettings& settings)
{
    PaletteColor start = settings.shadows, end = settings.highlights;
    if (settings.reversed) std::swap(start, end);
    const double from[3] = {start.red, start.green, start.blue};
    const double to[3] = {end.red, end.green, end.blue};
    std::array<uint8_t, 768> table{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) {
            const double value = std::round(((to[c] - from[c]) * (i / 255.0) + from[c]) * 255);
            table[static_cast<size_t>(3 * i + c)] = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0));
        }
    return table;
}

AdjustedImage applyGradientMapTable(const gfx::ImageRef& image, const std::array<uint8_t, 768>& table)
{
    return appliedToCopy(*image, [&](gfx::MutablePixelView p) -> AdjustedInPlace {
        forRowBands(p, [&](gfx::MutablePixelView band, int64_t) { kernels::applyGradientMapLUT(band, table); });
        return {};
    });
}

AdjustedInPlace applyGradientMap(gfx::MutablePixelView pixels, const GradientMapSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    const std::array<uint8_t, 768> table = gradientMapTable(settings);
    forRowBands(pixels, [&](gfx::MutablePixelView band, int64_t) { kernels::applyGradientMapLUT(band, table); });
    return {};
}

AdjustedImage applyGradientMap(const gfx::ImageRef& image, const GradientMapSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    return applyGradientMapTable(image, gradientMapTable(settings));
}

AdjustedInPlace applyBlackWhite(gfx::MutablePixelView pixels, const BlackWhiteSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    const kernels::BlackAndWhiteWeights weights = weightsOf(settings);
    forRowBands(pixels, [&](gfx::MutablePixelView band, int64_t) {
        kernels::applyBlackAndWhiteMix(band, weights, settings.tint, settings.tintHue, settings.tintSaturation / 100);
    });
    return {};
}

AdjustedImage applyBlackWhite(const gfx::ImageRef& image, const BlackWhiteSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    return appliedToCopy(*image, [&](gfx::MutablePixelView p) { return applyBlackWhite(p, settings); });
}

AdjustedInPlace applyColorBalance(gfx::MutablePixelView pixels, const ColorBalanceSettings& s)
{
    if (!s.isValid()) return unexpected(AdjustmentError::invalid());
    if (s.isIdentity()) return {};
    const auto shadows = shift(s.shadowCyanRed, s.shadowMagentaGreen, s.shadowYellowBlue);
    const auto midtones = shift(s.midCyanRed, s.midMagentaGreen, s.midYellowBlue);
    const auto highlights = shift(s.highlightCyanRed, s.highlightMagentaGreen, s.highlightYellowBlue);
    forRowBands(pixels, [&](gfx::MutablePixelView band, int64_t) {
        kernels::applyColorBalance(band, shadows, midtones, highlights, s.preserveLuminosity);
    });
    return {};
}

AdjustedImage applyColorBalance(const gfx::ImageRef& image, const ColorBalanceSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    if (settings.isIdentity()) return image;
    return appliedToCopy(*image, [&](gfx::MutablePixelView p) { return applyColorBalance(p, settings); });
}

AdjustedInPlace applyGrain(gfx::MutablePixelView pixels, const GrainSettings& settings, std::optional<uint32_t> seedOverride,
                           double originX, double originY, double scale)
{
    if (!settings.isValid() || !(std::isfinite(scale) && scale > 0)) return unexpected(AdjustmentError::invalid());
    if (!(settings.amount > 0)) return {};
    // One call over the whole picture: the grain at a pixel follows from its
    // place in it, which bands would work out with other rounding (the kernel
    // splits its rows itself).
    kernels::addFilmGrain(pixels, {seedOverride.value_or(settings.seed), settings.amount, settings.size, settings.roughness,
                                   originX, originY, scale});
    return {};
}

AdjustedImage applyGrain(const gfx::ImageRef& image, const GrainSettings& settings, std::optional<uint32_t> seedOverride,
                         double originX, double originY, double scale)
{
    if (!settings.isValid() || !(std::isfinite(scale) && scale > 0)) return unexpected(AdjustmentError::invalid());
    if (!(settings.amount > 0)) return image;
    return appliedToCopy(*image, [&](gfx::MutablePixelView p) {
        return applyGrain(p, settings, seedOverride, originX, originY, scale);
    });
}

void invertPixels(gfx::MutablePixelView pixels)
{
    forRowBands(pixels, [](gfx::MutablePixelView band, int64_t) {
        for (uint64_t y = 0; y < band.height; ++y) {
            uint8_t* p = band.row(y);
            for (uint64_t x = 0; x < band.width; ++x) {
                const uint8_t a = p[4 * x + 3];
                // A colour above its alpha is not a valid pixel; it inverts to 0.
                for (int c = 0; c < 3; ++c) p[4 * x + c] = static_cast<uint8_t>(a - std::min(p[4 * x + c], a));
            }
        }
    });
}

AdjustedImage invertImage(const gfx::ImageRef& image)
{
    if (!image->isGray())
        return appliedToCopy(*image, [](gfx::MutablePixelView p) -> AdjustedInPlace {
            invertPixels(p);
            return {};
        });
    auto pixels = image->tryPixels();
    if (!pixels) return unexpected(AdjustmentError::render());
    auto bitmap = gfx::Bitmap::make(image->width(), image->height(), gfx::PixelFormat::gray8);
    if (!bitmap) return unexpected(AdjustmentError::render());
    for (uint64_t y = 0; y < pixels->height; ++y) {
        const uint8_t* s = pixels->row(y);
        uint8_t* d = bitmap->row(static_cast<int>(y));
        for (uint64_t x = 0; x < pixels->width; ++x) d[x] = static_cast<uint8_t>(255 - s[x]);
    }
    return std::move(*bitmap).intoImage();
}

void addNoise(gfx::MutablePixelView pixels, const AddNoiseParameters& p)
{
    // The noise at a pixel is a function of its place in the noise field, so
    // bands give the same bytes as one pass.
    forRowBands(pixels, [&](gfx::MutablePixelView band, int64_t firstRow) {
        // The band's first row in the field, wrapping as the hash does.
        const auto bandY = static_cast<int32_t>(static_cast<uint32_t>(p.originY) + static_cast<uint32_t>(firstRow));
        kernels::addNoise(band, {p.gaussian, p.monochromatic, static_cast<float>(p.amount), p.seed, p.originX, bandY});
    });
}

AdjustedImage addNoise(const gfx::ImageRef& image, const AddNoiseParameters& parameters)
{
    return appliedToCopy(*image, [&](gfx::MutablePixelView p) -> AdjustedInPlace {
        addNoise(p, parameters);
        return {};
    });
}

} // namespace lv
