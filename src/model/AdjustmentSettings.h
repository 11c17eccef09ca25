#pragma once
// The parameters of the simple adjustment kinds (Exposure, Gradient Map,
// Grain, Black & White, Color Balance). An adjustment layer keeps one optional
// value of each; the destructive filters of the same names keep their own
// copies and clamp them. Plain values: equal when every field is equal (a NaN
// field is equal to nothing).

#include "model/PaletteColor.h"

#include <cstdint>

namespace lv {

// The gradient-map, vignette and dither colours share the palette's colour type.
using AdjustmentColor = PaletteColor;

struct ExposureSettings {
    double exposure = 0; // stops: linear light × 2^exposure, −20...20
    double offset = 0;   // added to linear light afterwards, −0.5...0.5
    double gamma = 1;    // linear light raised to 1/gamma, 0.01...9.99

    // Every field limited to its range; a field that is not finite gets its default.
    ExposureSettings clamped() const;
    bool isValid() const;
    friend bool operator==(const ExposureSettings&, const ExposureSettings&) = default;
};

struct GradientMapSettings {
    AdjustmentColor shadows = AdjustmentColor::black();    // colour of luminance 0
    AdjustmentColor highlights = AdjustmentColor::white(); // colour of luminance 255
    bool reversed = false;                                  // swaps the two ends

    // The six channels finite and within 0...1; `reversed` is not looked at.
    bool isValid() const;
    friend bool operator==(const GradientMapSettings&, const GradientMapSettings&) = default;
};

struct GrainSettings {
    double amount = 25;    // 0...100
    double size = 1.5;     // 0.5...20
    double roughness = 50; // 0...100
    uint32_t seed = 0;     // equal seeds give equal grain

    // Every number limited to its range; not finite gives the default. The seed stays.
    GrainSettings clamped() const;
    bool isValid() const; // the seed is not tested
    friend bool operator==(const GrainSettings&, const GrainSettings&) = default;
};

struct BlackWhiteSettings {
    // Weights in percent of each hue sector in the gray, −200...300.
    double reds = 40;
    double yellows = 60;
    double greens = 40;
    double cyans = 60;
    double blues = 20;
    double magentas = 80;
    bool tint = false;
    double tintHue = 40;        // degrees, 0...360
    double tintSaturation = 20; // percent, 0...100

    // The tint bounds are tested whether the tint is on or off.
    bool isValid() const;
    friend bool operator==(const BlackWhiteSettings&, const BlackWhiteSettings&) = default;
};

struct ColorBalanceSettings {
    // Each −100...100: negative toward the first colour of the name, positive
    // toward the second.
    double shadowCyanRed = 0;
    double shadowMagentaGreen = 0;
    double shadowYellowBlue = 0;
    double midCyanRed = 0;
    double midMagentaGreen = 0;
    double midYellowBlue = 0;
    double highlightCyanRed = 0;
    double highlightMagentaGreen = 0;
    double highlightYellowBlue = 0;
    bool preserveLuminosity = true;

    bool isValid() const;
    // All nine sliders exactly 0, whatever `preserveLuminosity` says.
    bool isIdentity() const;
    friend bool operator==(const ColorBalanceSettings&, const ColorBalanceSettings&) = default;
};

} // namespace lv
