#pragma once
// The numbers behind the Camera Raw tone curve and colour mixer: the
// parametric curve from four region sliders and three splits, point curves
// through the Curves adjustment's spline (on 0..1 instead of 0..255), the
// 256-entry tables the tone pass reads, the mixer's hue bands, and the small
// operations the targeted adjustments use.

#include "cameraraw/CameraRawSettings.h"

#include <array>

namespace lv {

// Centres of the eight mixer bands, in degrees, in band order.
inline constexpr std::array<double, cameraRawBandCount> cameraRawBandCentres = {0, 30, 60, 120, 180, 240, 270, 300};
std::string_view cameraRawBandTitle(int band);

// The curve's value at x; a list of fewer than two points gives x.
double evaluateCurvePoints(const CameraRawCurve& points, double x);
// Entry i is the curve's value at i / 255.
std::array<float, 256> pointCurveTable(const CameraRawCurve& points);

// The 33 points the parametric sliders draw (t = k / 32); empty when all four
// sliders are 0.
CameraRawCurve parametricCurvePoints(const CameraRawCurveSettings& curve);
// The parametric tone curve at x (x itself when the four sliders are 0).
double parametricCurve(const CameraRawCurveSettings& curve, double x);
// The combined table: the RGB point curve after the parametric curve.
std::array<float, 256> combinedCurveTable(const CameraRawCurveSettings& curve);

// Which slider governs tone x; a tone exactly on a split belongs above it.
enum class CameraRawCurveRegion : uint8_t { shadows, darks, lights, highlights };
CameraRawCurveRegion parametricRegion(const CameraRawCurveSettings& curve, double x);
double& regionValue(CameraRawCurveSettings& curve, CameraRawCurveRegion region);

// A copy in which the point of the channel's list nearest to x (the earlier
// one on a tie) moves up or down by delta, its y held to 0..1.
CameraRawCurveSettings nudgingPoint(const CameraRawCurveSettings& curve, CameraRawPointChannel channel, double x,
                                    double delta);

// The list with point `index` moved towards (x, y) as a drag moves it: the
// ends keep their x, an interior point stays just over 0.01 from each
// neighbour, so normalising the result keeps every point and the drag keeps
// holding the same one. An index outside the list leaves it unchanged.
CameraRawCurve draggingCurvePoint(const CameraRawCurve& points, size_t index, double x, double y);

// One weight per band: 1 − distance / 40 around each centre, 0 beyond 40 degrees.
std::array<double, cameraRawBandCount> mixerBandWeights(double hue);

// Hue in degrees (0 ≤ hue < 360) of an encoded colour 0..1; 0 for a gray.
double cameraRawHue(double red, double green, double blue);

} // namespace lv
