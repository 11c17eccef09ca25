#include "model/HueSaturationSettings.h"

#include "model/RawValueNames.h"

#include <cmath>

namespace lv {

namespace {

constexpr std::array<std::string_view, colorRangeCount> rangeNames = {"Master", "Reds",  "Yellows", "Greens",
                                                                      "Cyans",  "Blues", "Magentas"};
constexpr std::array<std::string_view, 3> sampleModeNames = {"Sample", "Add", "Remove"};

constexpr std::array<HueBand, colorRangeCount> defaultBands = {{
    {0, 0, 360, 360},
    {315, 345, 15, 45},
    {15, 45, 75, 105},
    {75, 105, 135, 165},
    {135, 165, 195, 225},
    {195, 225, 255, 285},
    {255, 285, 315, 345},
}};

ColorRangeMap<HueBand> allDefaultBands()
{
    ColorRangeMap<HueBand> bands;
    for (ColorRange range : allColorRanges) bands.set(range, HueBand::defaultBand(range));
    return bands;
}

} // namespace

std::string_view rawValue(ColorRange range) { return rangeNames[static_cast<size_t>(range)]; }
std::optional<ColorRange> parseColorRange(std::string_view raw) { return enumFromRawValue<ColorRange>(rangeNames, raw); }
std::string_view rawValue(HueSampleMode mode) { return sampleModeNames[static_cast<size_t>(mode)]; }
std::optional<HueSampleMode> parseHueSampleMode(std::string_view raw) { return enumFromRawValue<HueSampleMode>(sampleModeNames, raw); }

double normalizedAngle(double x)
{
    const double r = std::fmod(x, 360.0);
    return r < 0 ? r + 360.0 : r;
}

HueBand HueBand::defaultBand(ColorRange range) { return defaultBands[static_cast<size_t>(range)]; }

void HueBand::normalize()
{
    falloffStart = normalizedAngle(falloffStart);
    rangeStart = normalizedAngle(rangeStart);
    rangeEnd = normalizedAngle(rangeEnd);
    falloffEnd = normalizedAngle(falloffEnd);
    if (normalizedAngle(falloffEnd - falloffStart) > 350) falloffEnd = normalizedAngle(falloffStart + 350);
}

bool HueBand::moveHandle(int handle, double angle)
{
    if (handle < 0 || handle > 3 || !std::isfinite(angle)) return false;
    HueBand candidate = *this;
    double* angles[] = {&candidate.falloffStart, &candidate.rangeStart, &candidate.rangeEnd, &candidate.falloffEnd};
    *angles[handle] = std::fmod(std::fmod(angle, 360.0) + 360.0, 360.0);
    const double span = normalizedAngle(candidate.falloffEnd - candidate.falloffStart);
    const double toStart = normalizedAngle(candidate.rangeStart - candidate.falloffStart);
    const double toEnd = normalizedAngle(candidate.rangeEnd - candidate.falloffStart);
    if (!(span > 1 && span <= 350 && toStart <= toEnd && toEnd <= span)) return false;
    *this = candidate;
    return true;
}

HueSaturationSettings HueSaturationSettings::neutral()
{
    HueSaturationSettings settings;
    settings.adjustments.set(ColorRange::master, {});
    settings.bands = allDefaultBands();
    return settings;
}

const HueSaturationSettings& HueSaturationSettings::colorizeDefaults()
{
    static const HueSaturationSettings value = [] {
        HueSaturationSettings settings = neutral();
        settings.colorize = true;
        settings.adjustments.set(ColorRange::master, {0, 25, 0});
        return settings;
    }();
    return value;
}

double HueSaturationSettings::rangeHue() const
{
    const RangeAdjustment* a = adjustments.find(range);
    return a ? a->hue : 0;
}

double HueSaturationSettings::rangeSaturation() const
{
    const RangeAdjustment* a = adjustments.find(range);
    return a ? a->saturation : 0;
}

double HueSaturationSettings::rangeLightness() const
{
    const RangeAdjustment* a = adjustments.find(range);
    return a ? a->lightness : 0;
}

void HueSaturationSettings::setRangeHue(double value) { adjustments[range].hue = value; }
void HueSaturationSettings::setRangeSaturation(double value) { adjustments[range].saturation = value; }
void HueSaturationSettings::setRangeLightness(double value) { adjustments[range].lightness = value; }

bool HueSaturationSettings::isIdentity() const
{
    if (colorize) return false;
    bool identity = true;
    adjustments.forEach([&](ColorRange, const RangeAdjustment& a) {
        if (a.hue != 0 || a.saturation != 0 || a.lightness != 0) identity = false;
    });
    return identity;
}

} // namespace lv
