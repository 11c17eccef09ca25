/*
 * Evaluates tone curves by scaling each point list to 0..255, running the Curves spline over it
 * and scaling the result back. The parametric sliders take the same path: they are sampled as
 * points first, then evaluated like a drawn curve. Hue helpers and small curve edits stand beside
 * them. No state is shared, and the edits return changed copies, while regionValue hands out a
 * reference into the caller's settings.
 */
#include "cameraraw/CameraRawCurves.h"

#include "adjustments/engine/Curves.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

// The Curves adjustment's settings with the given 0..1 list as its combined
// curve on 0..255; the channel curves stay the identity.
CurvesSettings scaledCurves(const CameraRawCurve& points)
{
    CurvesSettings s;
    Curve& c = s.channels[0];
    c.clear();
    for (const CurvePoint& p : points) c.push_back({p.x * 255, p.y * 255});
    return s;
}

double evaluateScaled(const CurvesSettings& s, double x) { return evaluate(s, 0, x * 255) / 255; }

bool parametricIsFlat(const CameraRawCurveSettings& c)
{
    return c.shadows == 0 && c.darks == 0 && c.lights == 0 && c.highlights == 0;
}

} // namespace

std::string_view cameraRawBandTitle(int band)
{
    constexpr std::string_view t[] = {"Reds", "Oranges", "Yellows", "Greens", "Aquas", "Blues", "Purples", "Magentas"};
    return band >= 0 && band < cameraRawBandCount ? t[band] : std::string_view();
}

double evaluateCurvePoints(const CameraRawCurve& points, double x)
{
    if (points.size() < 2) return x;
    return evaluateScaled(scaledCurves(points), x);
}

std::array<float, 256> pointCurveTable(const CameraRawCurve& points)
{
    std::array<float, 256> table{};
    if (points.size() < 2) {
        for (int i = 0; i < 256; ++i) table[i] = float(i / 255.0);
        return table;
    }
    // Scaled once here, since evaluateCurvePoints would rebuild the list for each of the 256
    // entries.
    const CurvesSettings s = scaledCurves(points);
    for (int i = 0; i < 256; ++i) table[i] = float(evaluateScaled(s, i / 255.0));
    return table;
}

CameraRawCurve parametricCurvePoints(const CameraRawCurveSettings& c)
{
    if (parametricIsFlat(c)) return {};
    // A positive slider brightens its region. The lower two measure from black, where an exponent
    // under 1 lifts the tone, and the upper two from white, where one over 1 does, hence the
    // opposite signs. At 100 the exponents are about 0.32 and 3.16.
    const double pS = std::exp2(-c.shadows / 100 * 1.66), pD = std::exp2(-c.darks / 100 * 1.66);
    const double pL = std::exp2(c.lights / 100 * 1.66), pH = std::exp2(c.highlights / 100 * 1.66);
    const double s = c.shadowSplit / 100, d = c.darkSplit / 100, l = c.lightSplit / 100;
    CameraRawCurve points;
    points.reserve(33);
    for (int k = 0; k <= 32; ++k) {
        const double t = k / 32.0;
        double u = t;
        // Shadows and highlights bend t first and leave the splits themselves fixed, so the pieces
        // join without a step. With shadows 100 and a split of 25, t = 0.125 gives u = 0.25 *
        // 0.5^0.316, about 0.20.
        if (t < s && s > 0)
            u = s * std::pow(t / s, pS);
        else if (t > l && l < 1)
            u = 1 - (1 - l) * std::pow((1 - t) / (1 - l), pH);
        double y = u;
        // Darks and lights then bend u, not t, about the middle split, so they act on top of the
        // first pass.
        if (u < d && d > 0)
            y = d * std::pow(u / d, pD);
        else if (u > d && d < 1)
            y = 1 - (1 - d) * std::pow((1 - u) / (1 - d), pL);
        points.push_back({t, y});
    }
    return points;
}

double parametricCurve(const CameraRawCurveSettings& curve, double x)
{
    if (parametricIsFlat(curve)) return x;
    return evaluateCurvePoints(parametricCurvePoints(curve), x);
}

std::array<float, 256> combinedCurveTable(const CameraRawCurveSettings& curve)
{
    const CameraRawCurve parametric = parametricCurvePoints(curve);
    const bool hasParametric = !parametric.empty();
    // Either list may be too short to evaluate; the two flags keep such a list away from the
    // spline.
    const CurvesSettings p = scaledCurves(parametric);
    const bool hasPoints = curve.rgb.size() >= 2;
    const CurvesSettings r = scaledCurves(curve.rgb);
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const double v = hasParametric ? evaluateScaled(p, i / 255.0) : i / 255.0;
        table[i] = float(hasPoints ? evaluateScaled(r, v) : v);
    }
    return table;
}

CameraRawCurveRegion parametricRegion(const CameraRawCurveSettings& c, double x)
{
    if (x < c.shadowSplit / 100) return CameraRawCurveRegion::shadows;
    if (x < c.darkSplit / 100) return CameraRawCurveRegion::darks;
    if (x < c.lightSplit / 100) return CameraRawCurveRegion::lights;
    return CameraRawCurveRegion::highlights;
}

double& regionValue(CameraRawCurveSettings& c, CameraRawCurveRegion region)
{
    switch (region) {
    case CameraRawCurveRegion::shadows: return c.shadows;
    case CameraRawCurveRegion::darks: return c.darks;
    case CameraRawCurveRegion::lights: return c.lights;
    case CameraRawCurveRegion::highlights: return c.highlights;
    }
    return c.shadows;
}

CameraRawCurveSettings nudgingPoint(const CameraRawCurveSettings& curve, CameraRawPointChannel channel, double x,
                                    double delta)
{
    CameraRawCurveSettings out = curve;
    CameraRawCurve& list = out.points(channel);
    if (list.empty()) return out;
    size_t nearest = 0;
    for (size_t i = 1; i < list.size(); ++i)
        if (std::abs(list[i].x - x) < std::abs(list[nearest].x - x)) nearest = i;
    list[nearest].y = std::clamp(list[nearest].y + delta, 0.0, 1.0);
    return out;
}

CameraRawCurve draggingCurvePoint(const CameraRawCurve& points, size_t index, double x, double y)
{
    CameraRawCurve out = points;
    // A NaN would pass through std::clamp into the list, so it is turned away first.
    if (index >= out.size() || !std::isfinite(x) || !std::isfinite(y)) return out;
    CurvePoint& p = out[index];
    p.y = std::clamp(y, 0.0, 1.0);
    if (index == 0 || index + 1 == out.size()) return out; // the ends keep their x
    // The normaliser keeps an interior point only when it lies more than 0.01
    // beyond the point before it, so the margin is a hair wider than that.
    constexpr double margin = 0.01 + 1e-6;
    // Neighbours at 0.2 and 0.5 hold x to 0.210001..0.489999.
    const double low = std::max(0.01, out[index - 1].x + margin);
    const double high = std::min(0.99, out[index + 1].x - margin);
    // Neighbours closer than about 0.02 leave no room: low passes high, which std::clamp does not
    // allow, so x stays and only y moves.
    p.x = low <= high ? std::clamp(x, low, high) : p.x;
    return out;
}

std::array<double, cameraRawBandCount> mixerBandWeights(double hue)
{
    std::array<double, cameraRawBandCount> w{};
    for (int b = 0; b < cameraRawBandCount; ++b) {
        double distance = std::abs(hue - cameraRawBandCentres[b]);
        // Hue is a circle: 350 lies 10 degrees from Reds at 0, not 350, and weighs 0.75.
        if (distance > 180) distance = 360 - distance;
        w[b] = std::max(0.0, 1 - distance / 40);
    }
    return w;
}

double cameraRawHue(double r, double g, double b)
{
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
    // Near-grays have no usable hue and would divide by almost nothing; the negated test also
    // catches a NaN difference.
    if (!(delta > 0.000001)) return 0;
    double h = 0;
    if (r == mx)
        h = (g - b) / delta;
    else if (g == mx)
        h = (b - r) / delta + 2;
    else
        h = (r - g) / delta + 4;
    const double hue = 60 * h;
    // With red largest and blue above green h is negative: (1, 0, 0.5) gives -30, which becomes
    // 330.
    return hue < 0 ? hue + 360 : hue;
}

} // namespace lv
