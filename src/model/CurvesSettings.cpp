#include "model/CurvesSettings.h"

#include "model/ValueRanges.h"

namespace lv {

namespace {

bool isValidCurve(const Curve& curve)
{
    if (curve.size() < minCurvePoints || curve.size() > maxCurvePoints) return false;
    if (curve.front().x != 0 || curve.back().x != 255) return false;
    for (size_t i = 0; i < curve.size(); ++i) {
        if (!within(curve[i].x, 0, 255) || !within(curve[i].y, 0, 255)) return false;
        if (i > 0 && !(curve[i].x > curve[i - 1].x)) return false;
    }
    return true;
}

} // namespace

bool CurvesSettings::isValid() const
{
    if (channels.size() != 4) return false;
    for (const Curve& curve : channels)
        if (!isValidCurve(curve)) return false;
    return true;
}

} // namespace lv
