#include "filters/FilterEdit.h"

namespace lv {

std::string_view rawValue(FilterKind kind)
{
    switch (kind) {
    case FilterKind::gaussianBlur: return "Gaussian Blur";
    case FilterKind::motionBlur: return "Motion Blur";
    case FilterKind::addNoise: return "Add Noise";
    case FilterKind::vignette: return "Vignette";
    case FilterKind::bloomGlow: return "Bloom / Glow";
    case FilterKind::dither: return "Dither";
    case FilterKind::tonalContrast: return "Tonal Contrast";
    case FilterKind::lensCorrection: return "Lens Correction";
    case FilterKind::cameraRaw: return "Camera Raw Filter";
    case FilterKind::removeBackground: return "Remove Background";
    case FilterKind::contentAwareFill: return "Content-Aware Fill";
    case FilterKind::curves: return "Curves";
    case FilterKind::exposure: return "Exposure";
    case FilterKind::gradientMap: return "Gradient Map";
    case FilterKind::grain: return "Grain";
    case FilterKind::blackWhite: return "Black & White";
    case FilterKind::colorBalance: return "Color Balance";
    }
    return {};
}

} // namespace lv
