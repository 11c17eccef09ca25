#pragma once
// An sRGB colour of three channels from 0 to 1: the foreground and background
// swatches, the grid colour and the colour settings of adjustments, effects,
// text and shapes.

#include <optional>
#include <string>
#include <string_view>

namespace lv {

struct PaletteColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    static constexpr PaletteColor black() { return {0, 0, 0}; }
    static constexpr PaletteColor white() { return {1, 1, 1}; }

    // Six upper-case hexadecimal digits without "#", each channel rounded to
    // the nearest of 0...255 (halves away from zero). A channel outside 0...1
    // is limited to it first (NaN counts as 0), so the text is always six digits.
    std::string hexString() const;
    // Reads "RRGGBB" or "RGB" (each digit doubled), either case, with an
    // optional leading "#" and spaces or tabs around; nothing for anything else.
    static std::optional<PaletteColor> fromHex(std::string_view text);

    // Each channel limited to 0...1; a channel that is not finite becomes 0.
    PaletteColor clamped() const;
    // Every channel finite and within 0...1 (a negative zero passes).
    bool isValid() const;

    // Channel by channel; NaN is equal to nothing.
    friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

} // namespace lv
