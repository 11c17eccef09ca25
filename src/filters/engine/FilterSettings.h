#pragma once
// The filter catalogue and the one value that carries the parameters of every
// filter side by side, so that switching kinds or opening a filter again finds
// the last values of each. Settings are brought into their ranges before they
// are stored or used (sanitizedFilterSettings): a number is clamped, a number
// that is not finite becomes the field's default. Plain values, no stored form.

#include "cameraraw/CameraRawSettings.h"
#include "filters/engine/DitherSettings.h"
#include "model/AdjustmentSettings.h"
#include "model/CurvesSettings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

// The filters, in menu order; the raw value is the title shown and recorded.
enum class FilterKind : uint8_t {
    gaussianBlur,
    motionBlur,
    addNoise,
    vignette,
    bloomGlow,
    dither,
    tonalContrast,
    lensCorrection,
    cameraRaw,
    removeBackground,
    contentAwareFill,
    curves,
    exposure,
    gradientMap,
    grain,
    blackWhite,
    colorBalance,
};

inline constexpr size_t filterKindCount = 17;
inline constexpr std::array<FilterKind, filterKindCount> allFilterKinds = [] {
    std::array<FilterKind, filterKindCount> all{};
    for (size_t i = 0; i < filterKindCount; ++i) all[i] = static_cast<FilterKind>(i);
    return all;
}();

std::string_view rawValue(FilterKind kind);
// Exact, case-sensitive match of a whole title; nothing for any other text.
std::optional<FilterKind> parseFilterKind(std::string_view title);

// The kinds whose preview works on the layer's full image, never on a reduced
// copy: their look depends on single pixels or on the whole picture.
bool previewsAtFullSize(FilterKind kind);
// Content-Aware Fill and Remove Background: their preview is what Apply keeps,
// so an up-to-date one is reused instead of rendered again.
bool appliesItsPreview(FilterKind kind);

enum class BackgroundQuality : uint8_t { basic, advanced };
inline constexpr std::array<BackgroundQuality, 2> allBackgroundQualities = {BackgroundQuality::basic,
                                                                            BackgroundQuality::advanced};
std::string_view rawValue(BackgroundQuality quality);
std::optional<BackgroundQuality> parseBackgroundQuality(std::string_view title);

// The parameters of every kind. Distances are in layer pixels.
struct FilterSettings {
    double radius = 1;      // Gaussian Blur: standard deviation, 0.1...250
    double angle = 0;       // Motion Blur: degrees, −90...90
    double distance = 10;   // Motion Blur: streak length, 1...2000
    double amount = 10;     // Add Noise: percent, 0.1...400
    bool gaussian = false;  // Add Noise: normal instead of uniform samples
    bool monochromatic = false;
    double vignetteAmount = 35;     // 0...100
    AdjustmentColor vignetteColor = AdjustmentColor::black();
    double vignetteMidpoint = 50;   // 0...100
    double vignetteRoundness = 100; // −100...100
    double vignetteFeather = 60;    // 0...100
    double vignetteHighlights = 25; // 0...100
    double bloomAmount = 40;        // 0...100
    double bloomRadius = 24;        // 1...150
    double tonalAmount = 50;        // 0...100
    double tonalRadius = 16;        // 1...100
    double tonalShadows = 40;       // −100...100
    double tonalMidtones = 60;      // −100...100
    double tonalHighlights = 30;    // −100...100
    double distortion = 0;          // Lens Correction, −100...100
    CurvesSettings curves;
    ExposureSettings exposure;
    GradientMapSettings gradientMap;
    GrainSettings grain;
    BlackWhiteSettings blackWhite;
    ColorBalanceSettings colorBalance;
    DitherSettings dither;
    BackgroundQuality backgroundQuality = BackgroundQuality::basic;
    double refineEdges = 12;  // 0...40
    double matteContrast = 25; // 0...100
    double shiftEdge = 0;     // −10...10
    CameraRawSettings cameraRaw; // Camera Raw Filter: every section's values

    friend bool operator==(const FilterSettings&, const FilterSettings&) = default;
};

// The sanitised copy: every ranged number clamped (lower bound first), a
// number that is not finite replaced by its default; colours, exposure,
// grain and dither through their own clamps; Curves, Black & White, Color
// Balance, the two switches of Add Noise and the quality as they are.
FilterSettings sanitizedFilterSettings(FilterSettings settings);

// How far, in layer pixels, the kind's result can spread beyond the layer's
// pixels: 3 × radius + 2 for Gaussian Blur, 3 × bloomRadius + 2 for Bloom /
// Glow, distance / 2 + 2 for Motion Blur, 0 for the others. The settings are
// taken as given (callers pass sanitised ones).
double requiredMargin(FilterKind kind, const FilterSettings& settings);

// Settings with which Apply would change nothing, so it closes the edit as
// Cancel does: no distortion, no vignette, no bloom, no tonal contrast, an
// identity exposure, no grain, neutral Camera Raw values.
bool changesNothing(FilterKind kind, const FilterSettings& settings);

} // namespace lv
