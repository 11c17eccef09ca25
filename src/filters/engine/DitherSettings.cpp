#include "filters/engine/DitherSettings.h"

#include "platform/base/Unicode.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr std::array<std::string_view, 11> styleTitles = {
    "Atkinson (Classic Mac)", "Floyd\u2013Steinberg", "Bayer 2 \u00d7 2", "Bayer 4 \u00d7 4",
    "Bayer 8 \u00d7 8",       "Halftone Dots",        "Halftone Lines",   "Halftone Diamonds",
    "Mac Patterns",           "ASCII",                "Scanlines (CRT)",
};

double clampOr(double value, double lower, double upper, double fallback)
{
    return std::isfinite(value) ? std::min(upper, std::max(lower, value)) : fallback;
}

// Clamped, then rounded to the nearest whole number, halves away from zero.
double wholeOr(double value, double lower, double upper, double fallback)
{
    return std::round(clampOr(value, lower, upper, fallback));
}

} // namespace

std::string_view rawValue(DitherStyle style) { return styleTitles[static_cast<size_t>(style)]; }

std::optional<DitherStyle> parseDitherStyle(std::string_view title)
{
    for (DitherStyle style : allDitherStyles)
        if (rawValue(style) == title) return style;
    return std::nullopt;
}

bool supportsLightOnDark(DitherStyle style)
{
    return style == DitherStyle::dots || style == DitherStyle::lines || style == DitherStyle::diamonds ||
           style == DitherStyle::patterns || style == DitherStyle::ascii;
}

std::string_view rawValue(DitherPixelShape shape) { return shape == DitherPixelShape::square ? "Square" : "Dot"; }

std::string_view rawValue(DitherColors colors)
{
    switch (colors) {
    case DitherColors::blackWhite: return "Black & White";
    case DitherColors::twoColors: return "Two Colors";
    case DitherColors::original: return "Original";
    }
    return {};
}

std::string clampedDitherCharacters(std::string_view utf8)
{
    // A line break is a user-perceived character of its own (CR LF one
    // together), so dropping whole characters drops exactly the breaks.
    std::string kept;
    size_t count = 0;
    for (std::string_view character : unicode::graphemeClusters(utf8)) {
        if (unicode::containsLineBreak(character)) continue;
        if (count == maxDitherCharacters) break;
        kept.append(character);
        ++count;
    }
    return kept;
}

DitherSettings DitherSettings::clamped() const
{
    const DitherSettings d;
    DitherSettings s = *this;
    s.pixelSize = wholeOr(pixelSize, 1, 32, d.pixelSize);
    s.cellSize = wholeOr(cellSize, 4, 64, d.cellSize);
    s.textSize = wholeOr(textSize, 6, 64, d.textSize);
    s.lineSpacing = wholeOr(lineSpacing, 2, 32, d.lineSpacing);
    s.levels = wholeOr(levels, 2, 8, d.levels);
    s.glow = clampOr(glow, 0, 100, d.glow);
    s.dots = clampOr(dots, 0, 100, d.dots);
    s.wobble = clampOr(wobble, 0, 64, d.wobble);
    s.angle = clampOr(angle, -90, 90, d.angle);
    s.diffusion = clampOr(diffusion, 0, 100, d.diffusion);
    s.density = clampOr(density, -100, 100, d.density);
    s.contrast = clampOr(contrast, -100, 100, d.contrast);
    s.dark = dark.clamped();
    s.light = light.clamped();
    s.characters = clampedDitherCharacters(characters);
    return s;
}

} // namespace lv
