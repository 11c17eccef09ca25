#include "filters/engine/FilterSettings.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr std::array<std::string_view, filterKindCount> kindTitles = {
    "Gaussian Blur", "Motion Blur",       "Add Noise",          "Vignette", "Bloom / Glow",  "Dither",
    "Tonal Contrast", "Lens Correction", "Camera Raw Filter", "Remove Background", "Content-Aware Fill",
    "Curves",        "Exposure",          "Gradient Map",       "Grain",    "Black & White", "Color Balance",
};

// Lower bound first, then the upper; a number that is not finite becomes the default.
void clampField(double& value, double lower, double upper, double fallback)
{
    value = std::isfinite(value) ? std::min(upper, std::max(lower, value)) : fallback;
}

} // namespace

std::string_view rawValue(FilterKind kind) { return kindTitles[static_cast<size_t>(kind)]; }

std::optional<FilterKind> parseFilterKind(std::string_view title)
{
    for (FilterKind kind : allFilterKinds)
        if (rawValue(kind) == title) return kind;
    return std::nullopt;
}

bool previewsAtFullSize(FilterKind kind)
{
    return kind == FilterKind::addNoise || kind == FilterKind::grain || kind == FilterKind::dither ||
           appliesItsPreview(kind);
}

bool appliesItsPreview(FilterKind kind)
{
    return kind == FilterKind::contentAwareFill || kind == FilterKind::removeBackground;
}

std::string_view rawValue(BackgroundQuality quality)
{
    return quality == BackgroundQuality::basic ? "Basic" : "Advanced";
}

std::optional<BackgroundQuality> parseBackgroundQuality(std::string_view title)
{
    for (BackgroundQuality quality : allBackgroundQualities)
        if (rawValue(quality) == title) return quality;
    return std::nullopt;
}

FilterSettings sanitizedFilterSettings(FilterSettings s)
{
    const FilterSettings defaults;
    s.cameraRaw = s.cameraRaw.sanitized();
    clampField(s.radius, 0.1, 250, defaults.radius);
    clampField(s.angle, -90, 90, defaults.angle);
    clampField(s.distance, 1, 2000, defaults.distance);
    clampField(s.amount, 0.1, 400, defaults.amount);
    clampField(s.vignetteAmount, 0, 100, defaults.vignetteAmount);
    clampField(s.vignetteMidpoint, 0, 100, defaults.vignetteMidpoint);
    clampField(s.vignetteRoundness, -100, 100, defaults.vignetteRoundness);
    clampField(s.vignetteFeather, 0, 100, defaults.vignetteFeather);
    clampField(s.vignetteHighlights, 0, 100, defaults.vignetteHighlights);
    clampField(s.bloomAmount, 0, 100, defaults.bloomAmount);
    clampField(s.bloomRadius, 1, 150, defaults.bloomRadius);
    clampField(s.tonalAmount, 0, 100, defaults.tonalAmount);
    clampField(s.tonalRadius, 1, 100, defaults.tonalRadius);
    clampField(s.tonalShadows, -100, 100, defaults.tonalShadows);
    clampField(s.tonalMidtones, -100, 100, defaults.tonalMidtones);
    clampField(s.tonalHighlights, -100, 100, defaults.tonalHighlights);
    clampField(s.distortion, -100, 100, defaults.distortion);
    clampField(s.refineEdges, 0, 40, defaults.refineEdges);
    clampField(s.matteContrast, 0, 100, defaults.matteContrast);
    clampField(s.shiftEdge, -10, 10, defaults.shiftEdge);
    s.vignetteColor = s.vignetteColor.clamped();
    s.exposure = s.exposure.clamped();
    s.gradientMap.shadows = s.gradientMap.shadows.clamped();
    s.gradientMap.highlights = s.gradientMap.highlights.clamped();
    s.grain = s.grain.clamped();
    s.dither = s.dither.clamped();
    return s;
}

double requiredMargin(FilterKind kind, const FilterSettings& s)
{
    switch (kind) {
    case FilterKind::gaussianBlur: return 3 * s.radius + 2;
    case FilterKind::bloomGlow: return 3 * s.bloomRadius + 2;
    case FilterKind::motionBlur: return 0.5 * s.distance + 2;
    default: return 0;
    }
}

bool changesNothing(FilterKind kind, const FilterSettings& s)
{
    switch (kind) {
    case FilterKind::lensCorrection: return s.distortion == 0;
    case FilterKind::vignette: return s.vignetteAmount == 0;
    case FilterKind::bloomGlow: return s.bloomAmount == 0;
    case FilterKind::tonalContrast:
        return s.tonalAmount == 0 || (s.tonalShadows == 0 && s.tonalMidtones == 0 && s.tonalHighlights == 0);
    case FilterKind::exposure: return s.exposure.exposure == 0 && s.exposure.offset == 0 && s.exposure.gamma == 1;
    case FilterKind::grain: return s.grain.amount == 0;
    case FilterKind::cameraRaw: return s.cameraRaw.isNeutral();
    default: return false;
    }
}

} // namespace lv
