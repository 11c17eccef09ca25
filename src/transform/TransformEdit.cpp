#include "transform/TransformEdit.h"

#include <cmath>

namespace lv {

bool isValidCropRect(const gfx::Rect& r)
{
    if (r.isNull() || !std::isfinite(r.origin.x) || !std::isfinite(r.origin.y) || !std::isfinite(r.size.width) ||
        !std::isfinite(r.size.height))
        return false;
    const auto sideOK = [](double side) { return side >= 1 && side <= 30'000; };
    return sideOK(r.width()) && sideOK(r.height()) && std::fabs(r.minX()) <= 1'000'000 &&
           std::fabs(r.minY()) <= 1'000'000;
}

} // namespace lv
