#pragma once
// The colour picker's state: one open picker edits one colour of a target
// (a swatch, an effect, a filter colour, the text colour, a dialog swatch).

#include "model/LayerEffects.h"
#include "model/LayerText.h"
#include "model/PaletteColor.h"
#include "platform/base/Uuid.h"
#include "session/Tracked.h"

#include <optional>
#include <string>
#include <variant>

namespace lv {

struct PickerHSB {
    double hue = 0;        // degrees, 0 ..< 360 when derived from a colour
    double saturation = 0; // 0...1
    double brightness = 0; // 0...1

    // Takes the colour's hue, saturation and brightness; a grey keeps the
    // hue, a black keeps hue and saturation.
    void setFromRGB(double red, double green, double blue);
    // The colour; needs a finite hue.
    PaletteColor paletteColor() const;

    friend bool operator==(const PickerHSB&, const PickerHSB&) = default;
};

// Each channel rounded to a whole step of 1/255 (halves away from zero).
PaletteColor quantized(const PaletteColor& color);

struct ColorPickerTarget {
    struct Palette { bool background = false; friend bool operator==(const Palette&, const Palette&) = default; };
    struct Effect { LayerEffectKind kind = LayerEffectKind::stroke; friend bool operator==(const Effect&, const Effect&) = default; };
    struct GradientMap { bool highlights = false; friend bool operator==(const GradientMap&, const GradientMap&) = default; };
    struct Dither { bool light = false; friend bool operator==(const Dither&, const Dither&) = default; };
    struct Text { std::optional<Uuid> draftID; friend bool operator==(const Text&, const Text&) = default; };
    struct Dialog { std::string title; friend bool operator==(const Dialog&, const Dialog&) = default; };
    struct Vignette { friend bool operator==(const Vignette&, const Vignette&) = default; };

    std::variant<Palette, Effect, GradientMap, Dither, Text, Dialog, Vignette> value;

    // The picker window's title.
    std::string title() const;

    friend bool operator==(const ColorPickerTarget&, const ColorPickerTarget&) = default;
};

// The text draft and its whole style when a picker opened over it, so that
// cancelling restores the text colours exactly.
struct EditedText {
    Uuid draftID;
    LayerTextStyle style;
};

// One open picker; its target and original colour never change.
class ColorPickerState {
public:
    ColorPickerState(ColorPickerTarget target, PaletteColor original)
        : target_(std::move(target)), original_(original) {}

    const ColorPickerTarget& target() const { return target_; }
    const PaletteColor& original() const { return original_; }

    Tracked<std::optional<EditedText>, Notice::always> editedText;
    Tracked<PickerHSB> hsb;

private:
    ColorPickerTarget target_;
    PaletteColor original_;
};

} // namespace lv
