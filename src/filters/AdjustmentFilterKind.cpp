#include "filters/AdjustmentFilterKind.h"

namespace lv {

std::optional<FilterKind> filterKind(AdjustmentKind kind)
{
    switch (kind) {
    case AdjustmentKind::curves: return FilterKind::curves;
    case AdjustmentKind::exposure: return FilterKind::exposure;
    case AdjustmentKind::gradientMap: return FilterKind::gradientMap;
    case AdjustmentKind::grain: return FilterKind::grain;
    case AdjustmentKind::addNoise: return FilterKind::addNoise;
    case AdjustmentKind::gaussianBlur: return FilterKind::gaussianBlur;
    case AdjustmentKind::motionBlur: return FilterKind::motionBlur;
    case AdjustmentKind::blackWhite: return FilterKind::blackWhite;
    case AdjustmentKind::colorBalance: return FilterKind::colorBalance;
    case AdjustmentKind::hsv:
    case AdjustmentKind::levels:
    case AdjustmentKind::invert: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lv
