#include "adjustments/engine/AdjustmentRendering.h"

#include "adjustments/engine/Curves.h"
#include "adjustments/engine/HueSaturationRendering.h"
#include "adjustments/engine/LevelsRendering.h"
#include "detail/WorkingBitmap.h"
#include "kernels/blur/GaussianBlur.h"
#include "kernels/blur/MotionBlur.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

int32_t noiseFieldOrigin(double position)
{
    const double whole = std::floor(position);
    if (!(std::isfinite(whole) && std::fabs(whole) < 0x1p63)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(whole)));
}

// The motion blur's standard deviation along its line in image pixels and its
// angle, or nothing for settings out of their ranges (they come from files).
struct MotionBlurSettings {
    double sigma, angle;
};
std::optional<MotionBlurSettings> motionBlurSettings(const LayerAdjustment& a, double scale)
{
    const double angle = a.motionAngle.value_or(defaultMotionAngle);
    const double distance = a.motionDistance.value_or(defaultMotionDistance);
    if (!(angle >= -90 && angle <= 90) || !(distance >= 1 && distance <= 2000) || !std::isfinite(scale) || scale < 0)
        return std::nullopt;
    return MotionBlurSettings{scale * distance * kernels::motionBlurRadiusScale, angle};
}

} // namespace

double adjustmentReach(const LayerAdjustment& a)
{
    double sigma = 0;
    if (a.kind == AdjustmentKind::gaussianBlur) {
        const double radius = a.blurRadius.value_or(defaultBlurRadius);
        if (std::isfinite(radius) && radius > 0) sigma = std::min(radius, kernels::gaussianMaxSigma);
    } else if (a.kind == AdjustmentKind::motionBlur) {
        if (const auto m = motionBlurSettings(a, 1)) sigma = std::min(m->sigma, kernels::gaussianMaxSigma);
    }
    return sigma > 0 ? std::ceil(3.5 * sigma) + 2 : 0;
}

AdjustedInPlace applyLayerAdjustment(const LayerAdjustment& a, gfx::MutablePixelView pixels,
                                     const std::optional<gfx::Rect>& documentRect, double scale)
{
    switch (a.kind) {
    case AdjustmentKind::hsv: applyHueSaturation(pixels, a.hueSaturationSettings()); return {};
    case AdjustmentKind::levels: applyLevels(pixels, a.levels); return {};
    case AdjustmentKind::curves: return applyCurves(pixels, a.curves);
    case AdjustmentKind::exposure: return applyExposure(pixels, a.exposureSettings.value_or(ExposureSettings{}));
    case AdjustmentKind::gradientMap: return applyGradientMap(pixels, a.gradientMapSettings.value_or(GradientMapSettings{}));
    case AdjustmentKind::grain: {
        double x = 0, y = 0, unitsPerPixel = 1;
        if (documentRect) {
            x = documentRect->minX();
            y = documentRect->minY();
            const double width = documentRect->width();
            unitsPerPixel = (width == 0 ? 1.0 : width) / double(std::max<uint64_t>(pixels.width, 1));
        }
        return applyGrain(pixels, a.grainSettings.value_or(GrainSettings{}), std::nullopt, x, y, unitsPerPixel);
    }
    case AdjustmentKind::addNoise: {
        AddNoiseParameters p;
        p.amount = a.noiseAmount.value_or(defaultNoiseAmount);
        p.gaussian = a.noiseGaussian.value_or(false);
        p.monochromatic = a.noiseMonochromatic.value_or(false);
        p.seed = a.noiseSeed.value_or(0);
        if (documentRect) {
            // The rectangle's origin in pixels, whole.
            const double ox = documentRect->minX() * double(pixels.width) / std::max(documentRect->width(), 1.0);
            const double oy = documentRect->minY() * double(pixels.height) / std::max(documentRect->height(), 1.0);
            // Whole pixels worked out in 64 bits and wrapped to the hash's 32,
            // so a far origin keeps moving the pattern instead of sticking.
            p.originX = noiseFieldOrigin(ox);
            p.originY = noiseFieldOrigin(oy);
        }
        addNoise(pixels, p);
        return {};
    }
    case AdjustmentKind::gaussianBlur: {
        // Transparent surroundings: the blur fades towards the buffer's border.
        const double sigma = a.blurRadius.value_or(defaultBlurRadius) * scale;
        if (!kernels::gaussianBlur(pixels, pixels, sigma, kernels::BlurEdges::transparent))
            return unexpected(AdjustmentError::render());
        return {};
    }
    case AdjustmentKind::motionBlur: {
        // Transparent surroundings, as the Gaussian blur.
        const auto blur = motionBlurSettings(a, scale);
        if (!blur) return unexpected(AdjustmentError::invalid());
        if (!kernels::motionBlur(pixels, pixels, blur->sigma, blur->angle)) return unexpected(AdjustmentError::render());
        return {};
    }
    case AdjustmentKind::invert: invertPixels(pixels); return {};
    case AdjustmentKind::blackWhite: return applyBlackWhite(pixels, a.blackWhiteSettings.value_or(BlackWhiteSettings{}));
    case AdjustmentKind::colorBalance: return applyColorBalance(pixels, a.colorBalanceSettings.value_or(ColorBalanceSettings{}));
    }
    return unexpected(AdjustmentError::unavailable(rawValue(a.kind)));
}

AdjustedImage applyLayerAdjustment(const LayerAdjustment& a, const gfx::ImageRef& image,
                                   const std::optional<gfx::Rect>& documentRect, double scale)
{
    if (!image) return unexpected(AdjustmentError::render());
    // Settings that change nothing give the very image back.
    switch (a.kind) {
    case AdjustmentKind::levels:
        if (a.levels.isIdentity()) return image;
        break;
    case AdjustmentKind::colorBalance: {
        const ColorBalanceSettings s = a.colorBalanceSettings.value_or(ColorBalanceSettings{});
        if (!s.isValid()) return unexpected(AdjustmentError::invalid());
        if (s.isIdentity()) return image;
        break;
    }
    case AdjustmentKind::grain: {
        const GrainSettings s = a.grainSettings.value_or(GrainSettings{});
        if (s.isValid() && !(s.amount > 0)) return image;
        break;
    }
    case AdjustmentKind::gaussianBlur: {
        const double radius = a.blurRadius.value_or(defaultBlurRadius);
        if (!std::isfinite(radius) || radius < 0) return unexpected(AdjustmentError::invalid());
        break;
    }
    case AdjustmentKind::motionBlur:
        if (!motionBlurSettings(a, scale)) return unexpected(AdjustmentError::invalid());
        break;
    default: break;
    }
    return detail::appliedToCopy(*image, [&](gfx::MutablePixelView p) { return applyLayerAdjustment(a, p, documentRect, scale); });
}

} // namespace lv
