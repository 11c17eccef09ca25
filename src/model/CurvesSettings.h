#pragma once
// The Curves adjustment: one tone curve for the three colour channels together
// and one each for red, green and blue, given by control points on the 0...255
// scale.

#include "model/LevelsSettings.h"

#include <vector>

namespace lv {

struct CurvePoint {
    double x = 0; // input level
    double y = 0; // output level
    friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

using Curve = std::vector<CurvePoint>;

// The two points (0, 0) and (255, 255): every level maps to itself.
inline Curve identityCurve() { return {{0, 0}, {255, 255}}; }

inline constexpr size_t minCurvePoints = 2;
inline constexpr size_t maxCurvePoints = 32;

struct CurvesSettings {
    LevelsChannel channel = LevelsChannel::rgb; // shown in the editor; no effect on rendering
    // Indexed like LevelsChannel: 0 all colour channels, 1 red, 2 green, 3 blue.
    std::vector<Curve> channels = std::vector<Curve>(4, identityCurve());

    // Exactly four curves, each of 2 to 32 points, starting at x = 0 and ending
    // at x = 255, every coordinate finite within 0...255, x strictly increasing.
    // The y values may fall. The channel is not tested.
    bool isValid() const;

    friend bool operator==(const CurvesSettings&, const CurvesSettings&) = default;
};

} // namespace lv
