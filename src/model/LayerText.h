#pragma once
// Placeholder: the full style value, its defaults, validation and stored form
// arrive with the value-types work.

#include "platform/gfx/Image.h"

namespace lv {

struct LayerTextStyle {
    friend bool operator==(const LayerTextStyle&, const LayerTextStyle&) = default;
};

// The editable content of a text layer and its rendered image; equal when the
// styles are equal and the image is the very same object.
struct LayerText {
    LayerTextStyle style;
    gfx::ImageRef image;
    friend bool operator==(const LayerText&, const LayerText&) = default;
};

} // namespace lv
