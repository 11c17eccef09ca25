#include "ui/filters/FilterControls.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lv::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("FilterPanel", text); }

// A row over a plain number field of the settings.
FilterRowSpec row(const char* label, double FilterSettings::*field, double dragPerPoint, double low, double high,
                  SliderScale scale, double rounding, int digits, const char* unit)
{
    FilterRowSpec r;
    r.label = QString::fromUtf8(label);
    r.get = [field](const FilterSettings& s) { return s.*field; };
    r.set = [field](FilterSettings& s, double v) { s.*field = v; };
    r.dragPerPoint = dragPerPoint;
    r.low = low;
    r.high = high;
    r.scale = scale;
    r.rounding = rounding;
    r.maxDigits = digits;
    r.unit = QString::fromUtf8(unit);
    return r;
}

// A row over a number field of one of the nested settings.
template <class Group>
FilterRowSpec nestedRow(const char* label, Group FilterSettings::*group, double Group::*field, double dragPerPoint,
                        double low, double high, SliderScale scale, double rounding, int digits, const char* unit)
{
    FilterRowSpec r = row(label, nullptr, dragPerPoint, low, high, scale, rounding, digits, unit);
    r.get = [group, field](const FilterSettings& s) { return s.*group.*field; };
    r.set = [group, field](FilterSettings& s, double v) { s.*group.*field = v; };
    return r;
}

// A whole-number row of the Dither group: linear, one unit per point.
FilterRowSpec ditherRow(const char* label, double DitherSettings::*field, double low, double high, const char* unit,
                        const char* help)
{
    FilterRowSpec r = nestedRow(label, &FilterSettings::dither, field, 1, low, high, SliderScale::linear, 1, 0, unit);
    if (help) r.help = tr(help);
    return r;
}

// A row with a painted track: its slider's tooltip says how to reset it.
FilterRowSpec withTrack(FilterRowSpec r, SliderTrack track)
{
    r.track = track;
    r.help = r.label + QStringLiteral(". Double-click to reset.");
    return r;
}

std::vector<FilterRowSpec> colorBalanceRows()
{
    const SliderTrack cyanRed{SliderTrack::Kind::opposing, 0, false, {0.1, 0.72, 0.8}, {0.86, 0.18, 0.2}};
    const SliderTrack magentaGreen{SliderTrack::Kind::opposing, 0, false, {0.8, 0.22, 0.7}, {0.24, 0.7, 0.3}};
    const SliderTrack yellowBlue{SliderTrack::Kind::opposing, 0, false, {0.95, 0.82, 0.18}, {0.22, 0.4, 0.92}};
    using CB = ColorBalanceSettings;
    const auto shift = [](const char* label, double CB::*field, const SliderTrack& track) {
        FilterRowSpec r = withTrack(nestedRow(label, &FilterSettings::colorBalance, field, 1, -100, 100,
                                              SliderScale::linear, 1, 0, ""),
                                    track);
        return r;
    };
    return {
        shift("Cyan / Red", &CB::shadowCyanRed, cyanRed),
        shift("Magenta / Green", &CB::shadowMagentaGreen, magentaGreen),
        shift("Yellow / Blue", &CB::shadowYellowBlue, yellowBlue),
        shift("Cyan / Red", &CB::midCyanRed, cyanRed),
        shift("Magenta / Green", &CB::midMagentaGreen, magentaGreen),
        shift("Yellow / Blue", &CB::midYellowBlue, yellowBlue),
        shift("Cyan / Red", &CB::highlightCyanRed, cyanRed),
        shift("Magenta / Green", &CB::highlightMagentaGreen, magentaGreen),
        shift("Yellow / Blue", &CB::highlightYellowBlue, yellowBlue),
    };
}

std::vector<FilterRowSpec> blackWhiteRows()
{
    using BW = BlackWhiteSettings;
    const auto weight = [](const char* label, double BW::*field, double hue) {
        FilterRowSpec r = withTrack(nestedRow(label, &FilterSettings::blackWhite, field, 1, -200, 300, SliderScale::linear,
                                              1, 0, "%"),
                                    SliderTrack{SliderTrack::Kind::luminance, hue, false, {}, {}});
        return r;
    };
    std::vector<FilterRowSpec> rows = {
        weight("Reds", &BW::reds, 0),     weight("Yellows", &BW::yellows, 60), weight("Greens", &BW::greens, 120),
        weight("Cyans", &BW::cyans, 180), weight("Blues", &BW::blues, 240),    weight("Magentas", &BW::magentas, 300),
    };
    FilterRowSpec hue = withTrack(nestedRow("Hue", &FilterSettings::blackWhite, &BW::tintHue, 1, 0, 360,
                                            SliderScale::linear, 1, 0, "\u00b0"),
                                  SliderTrack{});
    FilterRowSpec saturation =
        withTrack(nestedRow("Saturation", &FilterSettings::blackWhite, &BW::tintSaturation, 1, 0, 100,
                            SliderScale::linear, 1, 0, "%"),
                  SliderTrack{SliderTrack::Kind::saturation, 0, true, {}, {}});
    hue.shown = saturation.shown = [](const FilterSettings& s) { return s.blackWhite.tint; };
    rows.push_back(hue);
    rows.push_back(saturation);
    return rows;
}

// Each Dither row shows while its element is among the style's.
FilterRowSpec ditherRow(DitherElement element, const char* label, double DitherSettings::*field, double low, double high,
                        const char* unit, const char* help)
{
    FilterRowSpec r = ditherRow(label, field, low, high, unit, help);
    r.shown = [element](const FilterSettings& s) {
        const auto shown = ditherElements(s.dither);
        return std::find(shown.begin(), shown.end(), element) != shown.end();
    };
    return r;
}

std::vector<FilterRowSpec> ditherRows()
{
    using DS = DitherSettings;
    using E = DitherElement;
    return {
        ditherRow(E::pixelSize, "Pixel Size", &DS::pixelSize, 1, 32, "px",
                  "Make each dithered pixel this many pixels across, for a chunky old-screen look"),
        ditherRow(E::textSize, "Line Height", &DS::textSize, 6, 64, "px", "The height of each line of characters"),
        ditherRow(E::lineSpacing, "Line Spacing", &DS::lineSpacing, 2, 32, "px", "How far apart the screen's lines are"),
        ditherRow(E::glow, "Glow", &DS::glow, 0, 100, "%", "Light blooming around the lines, like a CRT's phosphors"),
        ditherRow(E::dots, "Dots", &DS::dots, 0, 100, "%", "Break the lines into glowing beads"),
        ditherRow(E::wobble, "Wobble", &DS::wobble, 0, 64, "px",
                  "Make the lines waver sideways down the screen, like a CRT losing sync"),
        ditherRow(E::cellSize, "Cell Size", &DS::cellSize, 4, 64, "px", nullptr),
        ditherRow(E::angle, "Angle", &DS::angle, -90, 90, "\u00b0", nullptr),
        ditherRow(E::tones, "Tones", &DS::levels, 2, 8, "", "Tones per channel: 2 is pure black and white"),
        ditherRow(E::diffusion, "Diffusion", &DS::diffusion, 0, 100, "%",
                  "How much of each pixel's error spreads to its neighbors. Less gives flatter areas"),
        ditherRow(E::density, "Density", &DS::density, -100, 100, "", "More ink (darker) or less before dithering"),
        ditherRow(E::contrast, "Contrast", &DS::contrast, -100, 100, "", nullptr),
    };
}

// The mask refinement rows, shown for the "Advanced" quality only.
std::vector<FilterRowSpec> removeBackgroundRows()
{
    using FS = FilterSettings;
    constexpr auto lin = SliderScale::linear;
    std::vector<FilterRowSpec> rows = {row("Refine", &FS::refineEdges, 1, 0, 40, lin, 1, 0, "px"),
                                       row("Contrast", &FS::matteContrast, 1, 0, 100, lin, 1, 0, "%"),
                                       row("Shift Edge", &FS::shiftEdge, 1, -10, 10, lin, 1, 0, "px")};
    rows[0].help = QStringLiteral("Pull the mask onto the image's own edges, which recovers hair and fur");
    rows[1].help = QStringLiteral("Clear the haze that leaves background showing through thin areas");
    rows[2].help =
        QStringLiteral("Shrink the mask to drop the rim of background color around the subject, or grow it");
    for (FilterRowSpec& r : rows)
        r.shown = [](const FilterSettings& s) { return s.backgroundQuality == BackgroundQuality::advanced; };
    return rows;
}

} // namespace

std::vector<FilterRowSpec> filterRows(FilterKind kind)
{
    constexpr auto lin = SliderScale::linear;
    constexpr auto log = SliderScale::logarithmic;
    using FS = FilterSettings;
    switch (kind) {
    case FilterKind::gaussianBlur: return {row("Radius", &FS::radius, 0.1, 0.1, 250, log, 10, 1, "px")};
    case FilterKind::motionBlur:
        return {row("Angle", &FS::angle, 1, -90, 90, lin, 1, 0, "\u00b0"), row("Distance", &FS::distance, 1, 1, 2000, log, 1, 0, "px")};
    case FilterKind::addNoise: return {row("Amount", &FS::amount, 0.1, 0.1, 400, log, 10, 1, "%")};
    case FilterKind::vignette: {
        FilterRowSpec amount = row("Amount", &FS::vignetteAmount, 1, 0, 100, lin, 1, 0, "%");
        amount.help = tr("Blend the chosen color into the edges while keeping the center unchanged");
        FilterRowSpec highlights = row("Highlights", &FS::vignetteHighlights, 1, 0, 100, lin, 1, 0, "%");
        highlights.help = tr("Protect bright areas near the edge");
        return {amount, row("Midpoint", &FS::vignetteMidpoint, 1, 0, 100, lin, 1, 0, "%"),
                row("Roundness", &FS::vignetteRoundness, 1, -100, 100, lin, 1, 0, ""),
                row("Feather", &FS::vignetteFeather, 1, 0, 100, lin, 1, 0, "%"), highlights};
    }
    case FilterKind::bloomGlow:
        return {row("Amount", &FS::bloomAmount, 1, 0, 100, lin, 1, 0, "%"), row("Radius", &FS::bloomRadius, 1, 1, 150, log, 1, 0, "px")};
    case FilterKind::dither: return ditherRows();
    case FilterKind::tonalContrast:
        return {row("Amount", &FS::tonalAmount, 1, 0, 100, lin, 1, 0, "%"),
                row("Shadows", &FS::tonalShadows, 1, -100, 100, lin, 1, 0, "%"),
                row("Midtones", &FS::tonalMidtones, 1, -100, 100, lin, 1, 0, "%"),
                row("Highlights", &FS::tonalHighlights, 1, -100, 100, lin, 1, 0, "%"),
                row("Radius", &FS::tonalRadius, 1, 1, 100, log, 1, 0, "px")};
    case FilterKind::lensCorrection: return {row("Remove Distortion", &FS::distortion, 1, -100, 100, lin, 1, 0, "")};
    case FilterKind::exposure:
        return {nestedRow("Exposure", &FS::exposure, &ExposureSettings::exposure, 0.01, -20, 20, lin, 100, 2, ""),
                nestedRow("Offset", &FS::exposure, &ExposureSettings::offset, 0.0001, -0.5, 0.5, lin, 10000, 4, ""),
                nestedRow("Gamma", &FS::exposure, &ExposureSettings::gamma, 0.01, 0.01, 9.99, log, 100, 2, "")};
    case FilterKind::grain:
        return {nestedRow("Amount", &FS::grain, &GrainSettings::amount, 1, 0, 100, lin, 1, 0, ""),
                nestedRow("Size", &FS::grain, &GrainSettings::size, 0.1, 0.5, 20, log, 10, 1, "px"),
                nestedRow("Roughness", &FS::grain, &GrainSettings::roughness, 1, 0, 100, lin, 1, 0, "")};
    case FilterKind::blackWhite: return blackWhiteRows();
    case FilterKind::colorBalance: return colorBalanceRows();
    case FilterKind::removeBackground: return removeBackgroundRows();
    case FilterKind::cameraRaw:
    case FilterKind::contentAwareFill:
    case FilterKind::curves:
    case FilterKind::gradientMap: return {};
    }
    return {};
}

std::vector<FilterRowSpec> shownFilterRows(FilterKind kind, const FilterSettings& settings)
{
    std::vector<FilterRowSpec> rows = filterRows(kind);
    std::erase_if(rows, [&](const FilterRowSpec& r) { return r.shown && !r.shown(settings); });
    return rows;
}

std::vector<DitherElement> ditherElements(const DitherSettings& d)
{
    using E = DitherElement;
    const DitherStyle s = d.style;
    const bool ascii = s == DitherStyle::ascii, scanlines = s == DitherStyle::scanlines;
    const bool diffusion = s == DitherStyle::atkinson || s == DitherStyle::floydSteinberg;
    const bool ordered = s == DitherStyle::bayer2 || s == DitherStyle::bayer4 || s == DitherStyle::bayer8;
    const bool halftone = s == DitherStyle::dots || s == DitherStyle::lines || s == DitherStyle::diamonds;
    // Every element in the group's order, with when it shows.
    const std::pair<E, bool> all[] = {
        {E::style, true},
        {E::pixelSize, !ascii && !scanlines},
        {E::textSize, ascii},
        {E::lineSpacing, scanlines},
        {E::glow, scanlines},
        {E::dots, scanlines},
        {E::wobble, scanlines},
        {E::cellSize, halftone},
        {E::angle, halftone},
        {E::characters, ascii},
        {E::tones, diffusion || ordered},
        {E::diffusion, diffusion},
        {E::density, true},
        {E::contrast, true},
        {E::colors, true},
        {E::swatches, d.colors == DitherColors::twoColors},
        {E::pixelShape, d.pixelSize > 1 && !ascii && !scanlines},
        {E::lightOnDark, supportsLightOnDark(s)},
    };
    std::vector<E> out;
    for (const auto& [element, shows] : all)
        if (shows) out.push_back(element);
    return out;
}

} // namespace lv::ui
