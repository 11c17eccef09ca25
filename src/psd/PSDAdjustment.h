#pragma once
// Levels, Curves and Hue/Saturation settings read from an adjustment layer's
// block. The fields carry the names and units of the editor's own adjustment
// settings, so turning a value into a layer adjustment is a field-by-field
// copy.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace lv::psd {

enum class PSDAdjustmentKind : uint8_t { hsv, levels, curves };

struct PSDLevelRange {
    double black = 0, gamma = 1, white = 255, outputBlack = 0, outputWhite = 255;
    // Every value made valid: black 0..254, white black+1..255, gamma
    // 0.1..9.99, outputs 0..255; a value that is not finite takes its default.
    PSDLevelRange clamped() const;
    friend bool operator==(const PSDLevelRange&, const PSDLevelRange&) = default;
};

struct PSDCurvePoint {
    double x = 0, y = 0;
    friend bool operator==(const PSDCurvePoint&, const PSDCurvePoint&) = default;
};

// The colour ranges of Hue/Saturation, in the editor's order.
enum class PSDColorRange : uint8_t { master, reds, yellows, greens, cyans, blues, magentas };

struct PSDRangeAdjustment {
    double hue = 0, saturation = 0, lightness = 0;
    friend bool operator==(const PSDRangeAdjustment&, const PSDRangeAdjustment&) = default;
};

struct PSDHueBand {
    double falloffStart = 0, rangeStart = 0, rangeEnd = 0, falloffEnd = 0;
    friend bool operator==(const PSDHueBand&, const PSDHueBand&) = default;
};

struct PSDHueSaturationSettings {
    PSDColorRange range = PSDColorRange::master;
    bool colorize = false;
    bool invertRange = false;
    std::map<PSDColorRange, PSDRangeAdjustment> adjustments;
    std::map<PSDColorRange, PSDHueBand> bands;
    friend bool operator==(const PSDHueSaturationSettings&, const PSDHueSaturationSettings&) = default;
};

// Channels of levels and curves: RGB, red, green, blue.
using PSDCurve = std::vector<PSDCurvePoint>;

struct PSDAdjustment {
    PSDAdjustmentKind kind = PSDAdjustmentKind::levels;
    double hue = 0, saturation = 0, lightness = 0;
    bool colorize = false;
    std::optional<PSDHueSaturationSettings> hsvSettings;
    std::array<PSDLevelRange, 4> levels;              // channel RGB, then red, green, blue
    std::array<PSDCurve, 4> curves = defaultCurves(); // channel RGB, then red, green, blue

    static std::array<PSDCurve, 4> defaultCurves();
    friend bool operator==(const PSDAdjustment&, const PSDAdjustment&) = default;
};

// The default band of each colour range.
PSDHueBand defaultHueBand(PSDColorRange range);

using PSDBytes = std::span<const uint8_t>;

// None of these fail: a block they cannot use gives nothing.
std::optional<PSDAdjustment> levelsAdjustment(PSDBytes block);
std::optional<PSDAdjustment> curvesAdjustment(PSDBytes block);
std::optional<PSDAdjustment> hueSaturationAdjustment(PSDBytes block);

} // namespace lv::psd
