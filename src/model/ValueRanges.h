#pragma once
// Range tests and clamps shared by the value types' validity rules. A number
// passes only when finite and inside the closed range; NaN and the infinities
// fail every test. Internal to the model's .cpp files.

#include <algorithm>
#include <cmath>

namespace lv {

inline bool within(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// min(max(v, low), high), or `fallback` when v is not finite.
inline double clampOr(double v, double low, double high, double fallback)
{
    return std::isfinite(v) ? std::min(std::max(v, low), high) : fallback;
}

} // namespace lv
