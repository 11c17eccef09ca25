#include "adjustments/AdjustmentRendering.h"

#include "adjustments/Curves.h"
#include "adjustments/HueSaturationRendering.h"
#include "adjustments/LevelsRendering.h"

#include <algorithm>
#include <cmath>

namespace lv {

AdjustedImage applyLayerAdjustment(const LayerAdjustment& a, const gfx::ImageRef& image, const std::optional<gfx::Rect>& documentRect,
                    double /*scale*/)
{
    if (!image) return unexpected(AdjustmentError::render());
    switch (a.kind) {
    case AdjustmentKind::hsv: return render(HueSaturationJob{image, a.hueSaturationSettings()});
    case AdjustmentKind::levels: return render(LevelsJob{image, a.levels});
    case AdjustmentKind::curves: return applyCurves(image, a.curves);
    case AdjustmentKind::exposure: return applyExposure(image, a.exposureSettings.value_or(ExposureSettings{}));
    case AdjustmentKind::gradientMap: return applyGradientMap(image, a.gradientMapSettings.value_or(GradientMapSettings{}));
    case AdjustmentKind::grain: {
        double x = 0, y = 0, unitsPerPixel = 1;
        if (documentRect) {
            x = documentRect->minX();
            y = documentRect->minY();
            const double width = documentRect->width();
            unitsPerPixel = (width == 0 ? 1.0 : width) / image->width();
        }
        return applyGrain(image, a.grainSettings.value_or(GrainSettings{}), std::nullopt, x, y, unitsPerPixel);
    }
    case AdjustmentKind::addNoise: {
        AddNoiseParameters p;
        p.amount = a.noiseAmount.value_or(defaultNoiseAmount);
        p.gaussian = a.noiseGaussian.value_or(false);
        p.monochromatic = a.noiseMonochromatic.value_or(false);
        p.seed = a.noiseSeed.value_or(0);
        if (documentRect) {
            // The rectangle's origin in image pixels, whole.
            const double ox = documentRect->minX() * image->width() / std::max(documentRect->width(), 1.0);
            const double oy = documentRect->minY() * image->height() / std::max(documentRect->height(), 1.0);
            p.originX = static_cast<int32_t>(std::clamp(std::floor(ox), -2.0e9, 2.0e9));
            p.originY = static_cast<int32_t>(std::clamp(std::floor(oy), -2.0e9, 2.0e9));
        }
        return addNoise(image, p);
    }
    case AdjustmentKind::gaussianBlur:
    case AdjustmentKind::motionBlur: return unexpected(AdjustmentError::unavailable(rawValue(a.kind)));
    case AdjustmentKind::invert: return invertImage(image);
    case AdjustmentKind::blackWhite: return applyBlackWhite(image, a.blackWhiteSettings.value_or(BlackWhiteSettings{}));
    case AdjustmentKind::colorBalance: return applyColorBalance(image, a.colorBalanceSettings.value_or(ColorBalanceSettings{}));
    }
    return unexpected(AdjustmentError::unavailable(rawValue(a.kind)));
}

} // namespace lv
