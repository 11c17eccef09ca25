#pragma once
// Placeholder: the full style value, its defaults, validation and stored form
// arrive with the value-types work.

#include "platform/gfx/Image.h"

namespace lv {

struct LayerShapeStyle {
    friend bool operator==(const LayerShapeStyle&, const LayerShapeStyle&) = default;
};

// The editable content of a shape layer and its rendered image; equal when the
// styles are equal and the image is the very same object.
struct LayerShape {
    LayerShapeStyle style;
    gfx::ImageRef image;
    friend bool operator==(const LayerShape&, const LayerShape&) = default;
};

} // namespace lv
