#include "paint/PaintSettings.h"

#include "platform/base/EnumCycle.h"

namespace lv {

std::string_view rawValue(SpotHealingMode mode)
{
    switch (mode) {
    case SpotHealingMode::contentAware: return "Content-Aware";
    case SpotHealingMode::createTexture: return "Create Texture";
    case SpotHealingMode::proximityMatch: return "Proximity Match";
    }
    return {};
}

std::string_view rawValue(BlurToolMode mode)
{
    switch (mode) {
    case BlurToolMode::liquify: return "Liquify";
    case BlurToolMode::blur: return "Blur";
    case BlurToolMode::smudge: return "Smudge";
    }
    return {};
}

std::string_view rawValue(BrushToolMode mode) { return mode == BrushToolMode::paint ? "Paint" : "Erase"; }

SpotHealingMode nextMode(SpotHealingMode mode) { return nextCase(mode, 3); }
BlurToolMode nextMode(BlurToolMode mode) { return nextCase(mode, 3); }
BrushToolMode nextMode(BrushToolMode mode) { return nextCase(mode, 2); }

std::string_view rawValue(GradientShape shape) { return shape == GradientShape::linear ? "Linear" : "Radial"; }
std::string_view rawValue(GradientStyle style)
{
    return style == GradientStyle::foregroundToBackground ? "Foreground to Background" : "Foreground to Transparent";
}
GradientShape nextShape(GradientShape shape) { return nextCase(shape, 2); }

} // namespace lv
