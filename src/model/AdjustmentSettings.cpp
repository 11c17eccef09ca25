#include "model/AdjustmentSettings.h"

#include "model/ValueRanges.h"

namespace lv {

ExposureSettings ExposureSettings::clamped() const
{
    return {clampOr(exposure, -20, 20, 0), clampOr(offset, -0.5, 0.5, 0), clampOr(gamma, 0.01, 9.99, 1)};
}

bool ExposureSettings::isValid() const
{
    return within(exposure, -20, 20) && within(offset, -0.5, 0.5) && within(gamma, 0.01, 9.99);
}

bool GradientMapSettings::isValid() const { return shadows.isValid() && highlights.isValid(); }

GrainSettings GrainSettings::clamped() const
{
    return {clampOr(amount, 0, 100, 25), clampOr(size, 0.5, 20, 1.5), clampOr(roughness, 0, 100, 50), seed};
}

bool GrainSettings::isValid() const
{
    return within(amount, 0, 100) && within(size, 0.5, 20) && within(roughness, 0, 100);
}

bool BlackWhiteSettings::isValid() const
{
    for (double weight : {reds, yellows, greens, cyans, blues, magentas})
        if (!within(weight, -200, 300)) return false;
    return within(tintHue, 0, 360) && within(tintSaturation, 0, 100);
}

bool ColorBalanceSettings::isValid() const
{
    for (double slider : {shadowCyanRed, shadowMagentaGreen, shadowYellowBlue, midCyanRed, midMagentaGreen,
                          midYellowBlue, highlightCyanRed, highlightMagentaGreen, highlightYellowBlue})
        if (!within(slider, -100, 100)) return false;
    return true;
}

bool ColorBalanceSettings::isIdentity() const
{
    for (double slider : {shadowCyanRed, shadowMagentaGreen, shadowYellowBlue, midCyanRed, midMagentaGreen,
                          midYellowBlue, highlightCyanRed, highlightMagentaGreen, highlightYellowBlue})
        if (slider != 0) return false;
    return true;
}

} // namespace lv
