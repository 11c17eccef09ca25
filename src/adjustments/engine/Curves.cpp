#include "adjustments/engine/Curves.h"

#include "detail/WorkingBitmap.h"
#include "kernels/color/LookupKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lv {

double evaluate(const CurvesSettings& settings, size_t channel, double x)
{
    const Curve& p = settings.channels[channel];
    const size_t n = p.size();
    std::vector<double> d(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) d[k] = (p[k + 1].y - p[k].y) / (p[k + 1].x - p[k].x);
    const auto tangent = [&](size_t k) {
        if (k == 0) return d[0];
        if (k == n - 1) return d[n - 2];
        if (d[k - 1] * d[k] <= 0) return 0.0;
        return 2 / (1 / d[k - 1] + 1 / d[k]);
    };
    size_t k = 0;
    for (size_t i = n; i-- > 0;)
        if (p[i].x <= x) {
            k = std::min(i, n - 2);
            break;
        }
    const double h = p[k + 1].x - p[k].x;
    double t = (x - p[k].x) / h;
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double t2 = t * t, t3 = t2 * t;
    const double value = (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h * tangent(k) +
                         (-2 * t3 + 3 * t2) * p[k + 1].y + (t3 - t2) * h * tangent(k + 1);
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 255.0);
}

std::array<float, 768> curveTables(const CurvesSettings& settings)
{
    std::array<float, 768> tables{};
    for (size_t c = 1; c <= 3; ++c)
        for (int i = 0; i < 256; ++i)
            tables[(c - 1) * 256 + static_cast<size_t>(i)] =
                static_cast<float>(evaluate(settings, 0, evaluate(settings, c, i)) / 255);
    return tables;
}

AdjustedInPlace applyCurves(gfx::MutablePixelView pixels, const CurvesSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    const std::array<float, 768> tables = curveTables(settings);
    detail::forEachRow(pixels, [&](uint8_t* row, uint64_t count) { kernels::applyChannelLUTs(row, count, tables); });
    return {};
}

AdjustedImage applyCurves(const gfx::ImageRef& image, const CurvesSettings& settings)
{
    if (!settings.isValid()) return unexpected(AdjustmentError::invalid());
    return detail::appliedToCopy(*image, [&](gfx::MutablePixelView p) { return applyCurves(p, settings); });
}

} // namespace lv
