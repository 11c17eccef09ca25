#include "color/ColorPicker.h"

#include <algorithm>
#include <cmath>

namespace lv {

void PickerHSB::setFromRGB(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double chroma = max - min;
    brightness = max;
    if (max > 0) saturation = chroma / max;
    if (chroma > 0) {
        double h = 0;
        if (r == max) h = (g - b) / chroma;
        else if (g == max) h = (b - r) / chroma + 2;
        else h = (r - g) / chroma + 4;
        hue = 60 * h;
        if (hue < 0) hue += 360;
    }
}

PaletteColor PickerHSB::paletteColor() const
{
    const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 60.0;
    const double c = saturation * brightness;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    const double m = brightness - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    return {r + m, g + m, b + m};
}

PaletteColor quantized(const PaletteColor& color)
{
    const auto q = [](double c) { return std::round(c * 255) / 255; };
    return {q(color.red), q(color.green), q(color.blue)};
}

std::string ColorPickerTarget::title() const
{
    struct Titles {
        std::string operator()(const Palette& p) const
        {
            return p.background ? "Color Picker (Background Color)" : "Color Picker (Foreground Color)";
        }
        std::string operator()(const Effect& e) const
        {
            return "Color Picker (" + std::string(rawValue(e.kind)) + " Color)";
        }
        std::string operator()(const GradientMap& g) const
        {
            return g.highlights ? "Color Picker (Gradient Map Highlights)" : "Color Picker (Gradient Map Shadows)";
        }
        std::string operator()(const Dither& d) const
        {
            return d.light ? "Color Picker (Dither Light Color)" : "Color Picker (Dither Dark Color)";
        }
        std::string operator()(const Text&) const { return "Color Picker (Text Color)"; }
        std::string operator()(const Dialog& d) const { return "Color Picker (" + d.title + ")"; }
        std::string operator()(const Vignette&) const { return "Color Picker (Vignette Color)"; }
    };
    return std::visit(Titles{}, value);
}

} // namespace lv
