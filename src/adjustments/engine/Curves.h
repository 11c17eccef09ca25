#pragma once
// Tone curves: a monotone cubic spline through each curve's control points,
// and the Curves applier, which maps every colour channel through its own
// curve and then through the RGB curve.

#include "adjustments/engine/SimpleAppliers.h"
#include "model/CurvesSettings.h"

#include <array>

namespace lv {

// The value (0...255) of curve `channel` (0 RGB, 1 red, 2 green, 3 blue) at
// input level x: Hermite segments with harmonic-mean tangents, zero where the
// curve turns or has a flat neighbour; below the first point the first y,
// above the last the last y (a NaN input counts as below). The curve must
// exist and have at least two points.
double evaluate(const CurvesSettings& settings, size_t channel, double x);

// Red, green and blue tables of the applier: entry i of channel c is
// evaluate(0, evaluate(c, i)) / 255.
std::array<float, 768> curveTables(const CurvesSettings& settings);

// Settings that break the curve rule are AdjustmentError invalid.
AdjustedImage applyCurves(const gfx::ImageRef& image, const CurvesSettings& settings);
AdjustedInPlace applyCurves(gfx::MutablePixelView pixels, const CurvesSettings& settings);

} // namespace lv
