#pragma once
// The layout grid and its appearance (view settings of the session, kept in
// the user defaults) and the guide being dragged.

#include "model/CanvasGuide.h"
#include "model/PaletteColor.h"
#include "platform/base/Uuid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lv {

struct LayoutGrid {
    int64_t spacing = 64;     // between major lines, document pixels
    int64_t subdivisions = 8; // minor cells per major cell

    // Spacing limited to 2...4096; subdivisions 1 below 2, else at most 64
    // and at most the spacing.
    static LayoutGrid normalized(int64_t spacing, int64_t subdivisions);

    // Line positions along one axis of the given extent, rounded to whole
    // pixels (halves away from zero); empty for a negative or NaN extent.
    static std::vector<double> linePositions(int64_t spacing, int64_t subdivisions, double extent);
    std::vector<double> linePositions(double extent) const { return linePositions(spacing, subdivisions, extent); }

    friend bool operator==(const LayoutGrid&, const LayoutGrid&) = default;
};

struct GridAppearance {
    enum class Preset : uint8_t { lightGray, lightBlue, lightRed, green, mediumBlue, yellow, magenta, cyan, black, custom };
    enum class Style : uint8_t { lines, dashedLines, dots };

    Preset preset = Preset::lightGray;
    PaletteColor customColor{0.7, 0.7, 0.7};
    Style style = Style::lines;
    int64_t opacity = 45; // percent

    // The preset's colour, or customColor for `custom`.
    PaletteColor lineColor() const;

    friend bool operator==(const GridAppearance&, const GridAppearance&) = default;
};

inline constexpr std::array<GridAppearance::Preset, 10> allGridPresets = {
    GridAppearance::Preset::lightGray, GridAppearance::Preset::lightBlue,  GridAppearance::Preset::lightRed,
    GridAppearance::Preset::green,     GridAppearance::Preset::mediumBlue, GridAppearance::Preset::yellow,
    GridAppearance::Preset::magenta,   GridAppearance::Preset::cyan,       GridAppearance::Preset::black,
    GridAppearance::Preset::custom};
inline constexpr std::array<GridAppearance::Style, 3> allGridStyles = {
    GridAppearance::Style::lines, GridAppearance::Style::dashedLines, GridAppearance::Style::dots};

std::string_view rawValue(GridAppearance::Preset preset); // "Light Gray" ... "Custom"
std::string_view rawValue(GridAppearance::Style style);   // "Lines", "Dashed Lines", "Dots"
// Exact, case-sensitive matches; nothing for any other text.
std::optional<GridAppearance::Preset> parseGridPreset(std::string_view raw);
std::optional<GridAppearance::Style> parseGridStyle(std::string_view raw);

// The guide under the pointer while it is dragged.
struct GuideDrag {
    Uuid id;
    CanvasGuide::Axis axis = CanvasGuide::Axis::horizontal;
    double position = 0;          // already snapped
    bool isNew = false;           // pulled out of a ruler, not yet in the document
    std::optional<double> original; // where an existing guide's drag began
    friend bool operator==(const GuideDrag&, const GuideDrag&) = default;
};

} // namespace lv
