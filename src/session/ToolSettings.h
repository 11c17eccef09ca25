#pragma once
// The options of the painting, selection and shape tools that a session keeps:
// plain values with the defaults a new session starts with. The tool engines
// read them; the session only stores, compares and cycles them.

#include "model/DocumentSelection.h"
#include "model/LayerShape.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// Modes whose raw value is the label shown in the options bar; the case order
// is the order in which the Tab key steps through them.
enum class SpotHealingMode : uint8_t { contentAware, createTexture, proximityMatch };
enum class BlurToolMode : uint8_t { liquify, blur, smudge };
enum class BrushToolMode : uint8_t { paint, erase };
enum class WandMode : uint8_t { wand, object };

std::string_view rawValue(SpotHealingMode mode); // "Content-Aware", "Create Texture", "Proximity Match"
std::string_view rawValue(BlurToolMode mode);    // "Liquify", "Blur", "Smudge"
std::string_view rawValue(BrushToolMode mode);   // "Paint", "Erase"
std::string_view rawValue(WandMode mode);        // "Wand", "Object"

// The next case in declaration order, wrapping.
SpotHealingMode nextMode(SpotHealingMode mode);
BlurToolMode nextMode(BlurToolMode mode);
BrushToolMode nextMode(BrushToolMode mode);
WandMode nextMode(WandMode mode);

// The brush tip and the foreground colour. Deliberately without an equality:
// every assignment counts as a change.
struct BrushSettings {
    double diameter = 40;
    double hardness = 1;
    double red = 0, green = 0, blue = 0; // the foreground colour
    double opacity = 1;
    double smoothing = 0; // above 0 the painted position trails the pointer
    double blurRadius = 5;
    bool erasing = false;
    bool healing = false;
    SpotHealingMode healingMode = SpotHealingMode::contentAware;
};

// A brush tip kept for one tool group while another group is in use.
struct ParkedBrushTip {
    double diameter = 40;
    double hardness = 0;
    double opacity = 1;
    friend bool operator==(const ParkedBrushTip&, const ParkedBrushTip&) = default;
};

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

enum class LassoKind : uint8_t { freehand, polygonal, rectangle, ellipse };

enum class WandSampleSize : uint8_t { point, threeByThree, fiveByFive };

struct WandSettings {
    int64_t tolerance = 32;
    WandSampleSize sampleSize = WandSampleSize::point;
    bool contiguous = true;
    bool sampleAllLayers = false;
    friend bool operator==(const WandSettings&, const WandSettings&) = default;
};

struct ObjectSelectionSettings {
    bool sampleAllLayers = true;
    int64_t edgeOffset = 0;
    friend bool operator==(const ObjectSelectionSettings&, const ObjectSelectionSettings&) = default;
};

// The open Expand, Contract or Feather sheet.
enum class SelectionAmountOperation : uint8_t { expand, contract, feather };

// The next of rectangle, ellipse and line, wrapping.
ShapeKind nextShapeKind(ShapeKind kind);

} // namespace lv
