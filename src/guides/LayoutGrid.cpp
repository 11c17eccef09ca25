/*
 * Limits the layout grid's numbers, works out where its lines fall, and maps presets and styles to
 * their titles and back. Parsing walks the arrays of all presets or styles and compares against
 * rawValue, so each title is written once and serves both directions.
 */
#include "guides/LayoutGrid.h"

#include <algorithm>
#include <cmath>

namespace lv {

LayoutGrid LayoutGrid::normalized(int64_t spacing, int64_t subdivisions)
{
    LayoutGrid grid;
    grid.spacing = std::clamp<int64_t>(spacing, 2, 4096);
    // Uses the spacing already limited above, so a minor cell is never narrower than one pixel:
    // spacing 10 with 64 subdivisions gives 10.
    grid.subdivisions = subdivisions < 2 ? 1 : std::min({subdivisions, int64_t{64}, grid.spacing});
    return grid;
}

std::vector<double> LayoutGrid::linePositions(int64_t spacing, int64_t subdivisions, double extent)
{
    std::vector<double> positions;
    // Written as a negated comparison so that NaN fails it too; an infinite extent would give an
    // endless line count.
    if (!(extent >= 0) || spacing < 1 || subdivisions < 1 || !std::isfinite(extent)) return positions;
    const double step = static_cast<double>(spacing) / static_cast<double>(subdivisions);
    // The small allowance keeps the last line when division lands just under a whole number.
    // Extent 100 with step 8 gives 12.5, so n is 12 and there are 13 lines, 0 to 96.
    const double n = std::floor(extent / step + 0.001);
    positions.reserve(static_cast<size_t>(n) + 1);
    // Each line is computed from its index, so rounding does not add up: spacing 10 in 3 parts
    // over extent 10 gives 0, 3, 7, 10.
    for (double j = 0; j <= n; ++j) positions.push_back(std::round(j * step));
    return positions;
}

namespace {
struct PresetInfo {
    std::string_view title;
    PaletteColor color;
};

constexpr PresetInfo presetInfo(GridAppearance::Preset preset)
{
    using P = GridAppearance::Preset;
    switch (preset) {
    case P::lightGray: return {"Light Gray", {0.7, 0.7, 0.7}};
    case P::lightBlue: return {"Light Blue", {0.29, 0.78, 1}};
    case P::lightRed: return {"Light Red", {1, 0.4, 0.4}};
    case P::green: return {"Green", {0.25, 0.8, 0.25}};
    case P::mediumBlue: return {"Medium Blue", {0.2, 0.4, 1}};
    case P::yellow: return {"Yellow", {1, 1, 0}};
    case P::magenta: return {"Magenta", {1, 0, 1}};
    case P::cyan: return {"Cyan", {0, 1, 1}};
    case P::black: return {"Black", {0, 0, 0}};
    // This black is not drawn: lineColor takes customColor for this preset.
    case P::custom: return {"Custom", {0, 0, 0}};
    }
    return {};
}
} // namespace

PaletteColor GridAppearance::lineColor() const
{
    return preset == Preset::custom ? customColor : presetInfo(preset).color;
}

std::string_view rawValue(GridAppearance::Preset preset) { return presetInfo(preset).title; }

std::string_view rawValue(GridAppearance::Style style)
{
    switch (style) {
    case GridAppearance::Style::lines: return "Lines";
    case GridAppearance::Style::dashedLines: return "Dashed Lines";
    case GridAppearance::Style::dots: return "Dots";
    }
    return {};
}

std::optional<GridAppearance::Preset> parseGridPreset(std::string_view raw)
{
    // A preset left out of allGridPresets could be saved but not read back.
    for (auto preset : allGridPresets)
        if (rawValue(preset) == raw) return preset;
    return std::nullopt;
}

std::optional<GridAppearance::Style> parseGridStyle(std::string_view raw)
{
    for (auto style : allGridStyles)
        if (rawValue(style) == raw) return style;
    return std::nullopt;
}

} // namespace lv
