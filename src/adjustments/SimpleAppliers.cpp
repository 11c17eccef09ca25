#include "adjustments/SimpleAppliers.h"

#include "adjustments/detail/WorkingBitmap.h"
#include "kernels/GrainVignette.h"
#include "kernels/LookupKernels.h"
#include "kernels/NoiseKernels.h"
#include "kernels/ToneKernels.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

using detail::forRowBands;
using detail::workingBitmap;

double encodeSRGB(double p) { return p <= 0.0031308 ? 12.92 * p : 1.055 * std::pow(p, 1 / 2.4) - 0.055; }
double decodeSRGB(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Maps straight colour through the same table in red, green and blue.
AdjustedImage applyChannelTables(const gfx::ImageRef& image, const kernels::ChannelTables& tables)
{
    auto bitmap = workingBitmap(*image);
    if (!bitmap) return unexpected(bitmap.error());
    forRowBands(*bitmap, [&](kernels::PixelBuffer band, int64_t) {
        kernels::applyChannelLUTs(band.data, band.width * band.height, tables);
    });
    return std::move(*bitmap).intoImage();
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

AdjustedImage applyExposure(const gfx::ImageRef& image, const ExposureSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    const std::array<float, 256> table = lookupTable(settings);
    kernels::ChannelTables tables{};
    for (size_t c = 0; c < 3; ++c) std::copy(table.begin(), table.end(), tables.begin() + 256 * c);
    return applyChannelTables(image, tables);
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
    auto bitmap = workingBitmap(*image);
    if (!bitmap) return unexpected(bitmap.error());
    forRowBands(*bitmap, [&](kernels::PixelBuffer band, int64_t) { kernels::applyGradientMapLUT(band, table); });
    return std::move(*bitmap).intoImage();
}

AdjustedImage applyGradientMap(const gfx::ImageRef& image, const GradientMapSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    return applyGradientMapTable(image, gradientMapTable(settings));
}

AdjustedImage applyBlackWhite(const gfx::ImageRef& image, const BlackWhiteSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    const kernels::BlackAndWhiteWeights weights = {
        static_cast<float>(settings.reds / 100),   static_cast<float>(settings.yellows / 100),
        static_cast<float>(settings.greens / 100), static_cast<float>(settings.cyans / 100),
        static_cast<float>(settings.blues / 100),  static_cast<float>(settings.magentas / 100)};
    auto bitmap = workingBitmap(*image);
    if (!bitmap) return unexpected(bitmap.error());
    forRowBands(*bitmap, [&](kernels::PixelBuffer band, int64_t) {
        kernels::applyBlackAndWhiteMix(band, weights, settings.tint, settings.tintHue, settings.tintSaturation / 100);
    });
    return std::move(*bitmap).intoImage();
}

AdjustedImage applyColorBalance(const gfx::ImageRef& image, const ColorBalanceSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    if (settings.isIdentity()) return image;
    const auto shift = [](double a, double b, double c) {
        return kernels::ColorBalanceShift{static_cast<float>(a / 100), static_cast<float>(b / 100), static_cast<float>(c / 100)};
    };
    const auto shadows = shift(settings.shadowCyanRed, settings.shadowMagentaGreen, settings.shadowYellowBlue);
    const auto midtones = shift(settings.midCyanRed, settings.midMagentaGreen, settings.midYellowBlue);
    const auto highlights = shift(settings.highlightCyanRed, settings.highlightMagentaGreen, settings.highlightYellowBlue);
    auto bitmap = workingBitmap(*image);
    if (!bitmap) return unexpected(bitmap.error());
    forRowBands(*bitmap, [&](kernels::PixelBuffer band, int64_t) {
        kernels::applyColorBalance(band, shadows, midtones, highlights, settings.preserveLuminosity);
    });
    return std::move(*bitmap).intoImage();
}

AdjustedImage applyGrain(const gfx::ImageRef& image, const GrainSettings& settings, std::optional<uint32_t> seedOverride,
                    double originX, double originY, double scale)
{
    if (!settings.isValid() || !(std::isfinite(scale) && scale > 0)) return unexpected(AdjustmentError::invalid());
    if (!(settings.amount > 0)) return image;
    auto bitmap = workingBitmap(*image);
    if (!bitmap) return unexpected(bitmap.error());
    // One pass on this thread: the grain at a pixel follows from its place in
    // the whole image, which bands would work out with other rounding.
    kernels::addFilmGrain(detail::pixelBuffer(*bitmap),
                          {seedOverride.value_or(settings.seed), settings.amount, settings.size, settings.roughness,
                           originX, originY, scale});
    return std::move(*bitmap).intoImage();
}

AdjustedImage invertImage(const gfx::ImageRef& image)
{
    auto pixels = image->tryPixels();
    if (!pixels) return unexpected(AdjustmentError::render());
    auto bitmap = gfx::Bitmap::make(image->width(), image->height(), image->format());
    if (!bitmap) return unexpected(AdjustmentError::render());
    const gfx::PixelView src = *pixels;
    const bool gray = image->isGray();
    parallelFor(0, src.height, std::max(1, 65536 / std::max(1, src.width)), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* s = src.row(static_cast<int>(y));
            uint8_t* d = bitmap->row(static_cast<int>(y));
            if (gray) {
                for (int x = 0; x < src.width; ++x) d[x] = static_cast<uint8_t>(255 - s[x]);
                continue;
            }
            for (int x = 0; x < src.width; ++x) {
                const uint8_t a = s[4 * x + 3];
                // A colour above its alpha is not a valid pixel; it inverts to 0.
                for (int c = 0; c < 3; ++c) d[4 * x + c] = static_cast<uint8_t>(a - std::min(s[4 * x + c], a));
                d[4 * x + 3] = a;
            }
        }
    });
    return std::move(*bitmap).intoImage();
}

AdjustedImage addNoise(const gfx::ImageRef& image, const AddNoiseParameters& p)
{
    auto bitmap = workingBitmap(*image);
    if (!bitmap) return unexpected(bitmap.error());
    // The noise at a pixel is a function of its place in the noise field, so
    // bands give the same bytes as one pass.
    forRowBands(*bitmap, [&](kernels::PixelBuffer band, int64_t firstRow) {
        kernels::addNoise(band, {p.gaussian, p.monochromatic, static_cast<float>(p.amount), p.seed, p.originX,
                                 static_cast<int32_t>(p.originY + firstRow)});
    });
    return std::move(*bitmap).intoImage();
}

} // namespace lv
