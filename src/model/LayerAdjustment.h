#pragma once
// The settings of an adjustment layer: its kind and the settings of every
// kind. Every adjustment carries all fields whatever its kind; rendering reads
// only those of its own kind. Decoding keeps values as stored; `isValid` is
// the one range test.

#include "model/AdjustmentSettings.h"
#include "model/CurvesSettings.h"
#include "model/HueSaturationSettings.h"
#include "model/LevelsSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// The raw value is the kind's title and its stored name.
enum class AdjustmentKind : uint8_t {
    hsv,          // "Hue/Saturation"
    levels,       // "Levels"
    curves,       // "Curves"
    exposure,     // "Exposure"
    gradientMap,  // "Gradient Map"
    grain,        // "Grain"
    addNoise,     // "Add Noise"
    gaussianBlur, // "Gaussian Blur"
    motionBlur,   // "Motion Blur"
    invert,       // "Invert"
    blackWhite,   // "Black & White"
    colorBalance, // "Color Balance"
};

inline constexpr size_t adjustmentKindCount = 12;
inline constexpr std::array<AdjustmentKind, adjustmentKindCount> allAdjustmentKinds = [] {
    std::array<AdjustmentKind, adjustmentKindCount> all{};
    for (size_t i = 0; i < adjustmentKindCount; ++i) all[i] = static_cast<AdjustmentKind>(i);
    return all;
}();

std::string_view rawValue(AdjustmentKind kind);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<AdjustmentKind> parseAdjustmentKind(std::string_view raw);
// The symbol the layers panel shows for the kind.
std::string_view symbolName(AdjustmentKind kind);

// Defaults used in place of absent optional fields.
inline constexpr double defaultBlurRadius = 10;
inline constexpr double defaultMotionAngle = 0;
inline constexpr double defaultMotionDistance = 10;
inline constexpr double defaultNoiseAmount = 10;

struct LayerAdjustment {
    AdjustmentKind kind = AdjustmentKind::hsv;
    // Master hue, saturation, lightness and colorize: the whole Hue/Saturation
    // effect while hsvSettings is absent.
    double hue = 0;        // −360...360
    double saturation = 0; // −100...100
    double lightness = 0;  // −100...100
    bool colorize = false;
    std::optional<HueSaturationSettings> hsvSettings;
    LevelsSettings levels;
    CurvesSettings curves;
    std::optional<ExposureSettings> exposureSettings;
    std::optional<GradientMapSettings> gradientMapSettings;
    std::optional<GrainSettings> grainSettings;
    std::optional<BlackWhiteSettings> blackWhiteSettings;
    std::optional<ColorBalanceSettings> colorBalanceSettings;
    std::optional<double> blurRadius;     // Gaussian Blur, 0.1...250
    std::optional<double> motionAngle;    // Motion Blur, −90...90 degrees
    std::optional<double> motionDistance; // Motion Blur, 1...2000
    std::optional<double> noiseAmount;    // Add Noise, 0.1...400
    std::optional<bool> noiseGaussian;
    std::optional<bool> noiseMonochromatic;
    std::optional<uint32_t> noiseSeed;

    // hsvSettings when present; otherwise Master → (hue, saturation,
    // lightness) with `colorize`, range Master, not inverted, default bands.
    HueSaturationSettings hueSaturationSettings() const;

    // The settings of every kind are valid (the kind plays no part); absent
    // optional settings are tested at their defaults.
    bool isValid() const;

    // All twenty fields equal; numbers by value (0 equals −0, NaN nothing).
    friend bool operator==(const LayerAdjustment&, const LayerAdjustment&) = default;
};

} // namespace lv
