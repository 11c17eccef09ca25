#pragma once
// The options of the painting tools that a session keeps: plain values with
// the defaults a new session starts with. The painting engine reads them; the
// session only stores, compares and cycles them.

#include "paint/engine/BrushSettings.h"

#include <cstdint>
#include <map>
#include <string_view>

namespace lv {

// Modes whose raw value is the label shown in the options bar; the case order
// is the order in which the Tab key steps through them.
enum class BlurToolMode : uint8_t { liquify, blur, smudge };
enum class BrushToolMode : uint8_t { paint, erase };

std::string_view rawValue(SpotHealingMode mode); // "Content-Aware", "Create Texture", "Proximity Match"
std::string_view rawValue(BlurToolMode mode);    // "Liquify", "Blur", "Smudge"
std::string_view rawValue(BrushToolMode mode);   // "Paint", "Erase"

// The next case in declaration order, wrapping.
SpotHealingMode nextMode(SpotHealingMode mode);
BlurToolMode nextMode(BlurToolMode mode);
BrushToolMode nextMode(BrushToolMode mode);

// A brush tip kept for one tool group while another group is in use.
struct ParkedBrushTip {
    double diameter = 40;
    double hardness = 0;
    double opacity = 1;
    friend bool operator==(const ParkedBrushTip&, const ParkedBrushTip&) = default;
};

// Brush-tip slots: 1 the clone stamp, 2 the blur tool, 0 every other tool.
using ParkedBrushTips = std::map<int, ParkedBrushTip>;

struct CloneSettings {
    bool aligned = true;
    bool sampleAllLayers = false;
    friend bool operator==(const CloneSettings&, const CloneSettings&) = default;
};

enum class GradientShape : uint8_t { linear, radial };
enum class GradientStyle : uint8_t { foregroundToBackground, foregroundToTransparent };
std::string_view rawValue(GradientShape shape); // "Linear", "Radial"
std::string_view rawValue(GradientStyle style); // "Foreground to Background", "Foreground to Transparent"
GradientShape nextShape(GradientShape shape);

struct GradientSettings {
    GradientShape shape = GradientShape::linear;
    GradientStyle style = GradientStyle::foregroundToTransparent;
    bool reversed = false;
    double opacity = 1;
    friend bool operator==(const GradientSettings&, const GradientSettings&) = default;
};

} // namespace lv
