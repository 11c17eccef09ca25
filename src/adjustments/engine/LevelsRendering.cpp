#include "adjustments/engine/LevelsRendering.h"

#include "detail/WorkingBitmap.h"
#include "kernels/color/LookupKernels.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

// One range applied to a level (0...255), written step by step as the
// mapping is defined: the divisions and multiplications by 255 are kept.
double mapLevel(double level, const LevelRange& r)
{
    double t = (level / 255 * 255 - r.black) / (r.white - r.black);
    t = std::max(t, 0.0);
    t = std::min(t, 1.0);
    t = std::pow(t, 1 / r.gamma);
    return (r.outputWhite - r.outputBlack) * t + r.outputBlack;
}

} // namespace

LevelRange levelRangeOf(const LevelsSettings& settings, size_t slot)
{
    return slot < settings.ranges.size() ? settings.ranges[slot].clamped() : LevelRange::identity();
}

std::array<float, 768> levelsTables(const LevelsSettings& settings)
{
    const LevelRange rgb = levelRangeOf(settings, 0);
    std::array<float, 768> tables{};
    for (size_t c = 1; c <= 3; ++c) {
        const LevelRange own = levelRangeOf(settings, c);
        for (int i = 0; i < 256; ++i) {
            const double v = mapLevel(i, own);
            tables[(c - 1) * 256 + static_cast<size_t>(i)] = static_cast<float>(mapLevel(v, rgb) / 255);
        }
    }
    return tables;
}

void applyLevels(gfx::MutablePixelView pixels, const LevelsSettings& settings)
{
    if (settings.isIdentity()) return;
    const std::array<float, 768> tables = levelsTables(settings);
    detail::forEachRow(pixels, [&](uint8_t* row, uint64_t count) { kernels::applyChannelLUTs(row, count, tables); });
}

AdjustedImage render(const LevelsJob& job)
{
    if (job.settings.isIdentity()) return job.image;
    return detail::appliedToCopy(*job.image, [&](gfx::MutablePixelView p) -> AdjustedInPlace {
        applyLevels(p, job.settings);
        return {};
    });
}

} // namespace lv
