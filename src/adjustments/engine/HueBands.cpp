#include "adjustments/engine/HueBands.h"

#include "adjustments/engine/HueSaturationRendering.h"

#include <cmath>

namespace lv {

namespace {
double n(double x) { return normalizedAngle(x); }
} // namespace

HueBand recentred(const HueBand& b, double h)
{
    const double W = n(b.rangeEnd - b.rangeStart), L = n(b.rangeStart - b.falloffStart),
                 R = n(b.falloffEnd - b.rangeEnd);
    const double rs = n(h - W * 0.5);
    return {n(rs - L), rs, n(rs + W), n(rs + W + R)};
}

void include(HueBand& b, double h)
{
    const double w = bandWeight(b, h);
    if (w >= 1 || std::isnan(w)) return;
    const double dStart = n(b.rangeStart - h), dEnd = n(h - b.rangeEnd);
    if (dEnd >= dStart) {
        const double L = n(b.rangeStart - b.falloffStart);
        b.rangeStart = h;
        b.falloffStart = h - L;
    } else {
        const double R = n(b.falloffEnd - b.rangeEnd);
        b.rangeEnd = h;
        b.falloffEnd = h + R;
    }
    b.normalize();
}

void exclude(HueBand& b, double h)
{
    if (!(bandWeight(b, h) > 0)) return;
    const double dStart = n(h - b.falloffStart), dEnd = n(b.falloffEnd - h);
    if (dEnd >= dStart) {
        const double L = n(b.rangeStart - b.falloffStart);
        b.falloffStart = h + 1;
        b.rangeStart = h + 1 + L;
    } else {
        const double R = n(b.falloffEnd - b.rangeEnd);
        b.falloffEnd = h - 1;
        b.rangeEnd = h - 1 - R;
    }
    b.normalize();
}

ColorRange bestRange(const HueSaturationSettings& settings, double hue)
{
    ColorRange best = hueRanges[0];
    double bestWeight = rangeWeight(settings, best, hue);
    for (ColorRange range : hueRanges) {
        const double w = rangeWeight(settings, range, hue);
        if (w > bestWeight) best = range, bestWeight = w;
    }
    return best;
}

} // namespace lv
