#include "model/PaletteColor.h"

#include <cmath>
#include <cstdio>

namespace lv {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

double clampUnit(double v) { return std::isfinite(v) ? std::min(std::max(v, 0.0), 1.0) : 0.0; }

bool isUnit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

} // namespace

std::string PaletteColor::hexString() const
{
    // std::round rounds halves away from zero.
    const auto byte = [](double channel) { return static_cast<unsigned>(std::round(clampUnit(channel) * 255)); };
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", byte(red), byte(green), byte(blue));
    return text;
}

std::optional<PaletteColor> PaletteColor::fromHex(std::string_view text)
{
    const auto isHorizontalSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isHorizontalSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isHorizontalSpace(text.back())) text.remove_suffix(1);
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);

    std::string digits(text);
    if (digits.size() == 3) digits = {digits[0], digits[0], digits[1], digits[1], digits[2], digits[2]};
    if (digits.size() != 6) return std::nullopt;

    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hexDigit(digits[2 * i]), low = hexDigit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        channels[i] = (high * 16 + low) / 255.0;
    }
    return PaletteColor{channels[0], channels[1], channels[2]};
}

PaletteColor PaletteColor::clamped() const { return {clampUnit(red), clampUnit(green), clampUnit(blue)}; }

bool PaletteColor::isValid() const { return isUnit(red) && isUnit(green) && isUnit(blue); }

} // namespace lv
