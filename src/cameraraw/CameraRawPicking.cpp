/*
 * Reads colours from premultiplied pixels and turns picks and drags into changed settings. The
 * settings functions work on a copy and return it, so nothing changes until the caller stores the
 * result. Hues, band weights and curve regions come from the curve helpers, which keeps their
 * rules in one place.
 */
#include "cameraraw/CameraRawPicking.h"

#include "cameraraw/CameraRawCurves.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

double linearOf(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

} // namespace

std::optional<CameraRawPreviewSample> previewSample(CameraRawPixel p)
{
    if (p.alpha == 0) return std::nullopt;
    const double a = p.alpha;
    // A component above its alpha would come out over 1, hence the limit; 64 at alpha 128 gives
    // 0.5.
    const double r = std::min(p.red / a, 1.0), g = std::min(p.green / a, 1.0), b = std::min(p.blue / a, 1.0);
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    CameraRawPreviewSample s;
    s.luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    s.hue = cameraRawHue(r, g, b);
    s.saturation = mx == 0 ? 0 : (mx - mn) / mx;
    s.lightness = (mx + mn) / 2;
    s.red = r, s.green = g, s.blue = b;
    return s;
}

std::optional<std::array<int, 3>> cameraRawReadout(CameraRawPixel p)
{
    if (p.alpha == 0) return std::nullopt;
    const int a = p.alpha;
    // Adding a / 2 rounds to nearest in whole numbers: 64 at alpha 128 is 16384 / 128 = 128.
    auto level = [a](int c) { return std::min((c * 255 + a / 2) / a, 255); };
    return std::array<int, 3>{level(p.red), level(p.green), level(p.blue)};
}

std::optional<CameraRawBalance> neutralWhiteBalanceLinear(double r, double g, double b)
{
    if (!(r > 0.0001 && g > 0.0001 && b > 0.0001)) return std::nullopt;
    // Solves the two linear equations that make the channels equal under gains of 1 + 0.35T +
    // 0.15N for red, 1 - 0.3N for green and 1 - 0.35T + 0.15N for blue, where T and N are
    // temperature and tint over 100. Linear (0.5, 0.4, 0.4) gives about -30.6 and -23.8.
    const double p = 0.3 * g + 0.15 * b, q = 0.3 * g + 0.15 * r;
    const double d = 0.35 * r * p + 0.35 * b * q;
    if (!(std::abs(d) > 1e-8)) return std::nullopt;
    const double temperature = 100 * (p * (g - r) - q * (g - b)) / d;
    const double tint = 100 * 0.35 * (r * (g - b) + b * (g - r)) / d;
    if (!std::isfinite(temperature) || !std::isfinite(tint)) return std::nullopt;
    return CameraRawBalance{temperature, tint};
}

std::optional<CameraRawBalance> neutralWhiteBalance(double r, double g, double b)
{
    return neutralWhiteBalanceLinear(linearOf(r), linearOf(g), linearOf(b));
}

CameraRawOpticsSettings defringingAt(const CameraRawOpticsSettings& optics, double hue)
{
    CameraRawOpticsSettings o = optics;
    // Hues above 190 set the purple range, the others the green one; 300 gives 275..325.
    if (std::abs(hue - 290) < std::abs(hue - 90)) {
        o.purpleHueLow = hue - 25, o.purpleHueHigh = hue + 25;
        if (o.purpleAmount == 0) o.purpleAmount = 50;
    } else {
        o.greenHueLow = hue - 25, o.greenHueHigh = hue + 25;
        if (o.greenAmount == 0) o.greenAmount = 50;
    }
    return o.sanitized();
}

CameraRawSettings draggedSettings(const CameraRawDrag& drag, const CameraRawDragTarget& target, double y)
{
    // Starts from the settings stored in the drag, not from the last move's result, so repeated
    // moves do not add up.
    CameraRawSettings s = drag.settings;
    // Moving to a y smaller by 100 adds 35.
    const double delta = (drag.startY - y) * 0.35;
    if (!std::isfinite(delta)) return s;
    if (target.curve) {
        if (target.curvePage == CameraRawCurvePage::parametric) {
            double& value = regionValue(s.curve, parametricRegion(s.curve, drag.tone));
            value = std::clamp(value + delta, -100.0, 100.0);
        } else {
            s.curve = nudgingPoint(s.curve, target.pointChannel, drag.tone, delta / 100);
        }
    } else if (target.mixer) {
        const auto weights = mixerBandWeights(drag.hue);
        std::vector<double>& bands = s.mixer.band(target.mixerTab);
        // Hue 15 lies 15 degrees from both Reds and Oranges, so each gets 0.625 of the delta.
        for (size_t i = 0; i < bands.size() && i < weights.size(); ++i)
            if (weights[i] > 0) bands[i] = std::clamp(bands[i] + weights[i] * delta, -100.0, 100.0);
    }
    return s;
}

CameraRawPointPick pickingPointColor(const CameraRawMixerSettings& mixer, int target,
                                     const CameraRawPreviewSample& sample)
{
    CameraRawPointPick pick{mixer, -1};
    std::vector<CameraRawPointColor>& points = pick.mixer.points;
    // A valid target is overwritten in place and keeps the fields not set here; any other target
    // adds a point, and a full list leaves pickedIndex at -1.
    if (target >= 0 && size_t(target) < points.size()) {
        CameraRawPointColor& p = points[size_t(target)];
        p.hue = sample.hue, p.saturation = sample.saturation, p.luminance = sample.lightness;
        p.hueRange = 30, p.saturationRange = 0.4, p.luminanceRange = 0.4, p.visualize = false;
        pick.pickedIndex = target;
        return pick;
    }
    if (points.size() < maxCameraRawPointColors) {
        CameraRawPointColor p;
        p.hue = sample.hue, p.saturation = sample.saturation, p.luminance = sample.lightness;
        points.push_back(p);
        pick.pickedIndex = int(points.size()) - 1;
    }
    return pick;
}

CameraRawGeometrySettings addingGuide(const CameraRawGeometrySettings& geometry, const CameraRawGeometryGuide& guide)
{
    CameraRawGeometrySettings g = geometry;
    g.upright = CameraRawUprightMode::guided;
    // A guide that is too short is dropped, yet the mode still switches to guided.
    if (guide.length() > minCameraRawGuideLength) g.guides.push_back(guide);
    return g;
}

} // namespace lv
