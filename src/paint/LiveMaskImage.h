#pragma once
// The mask as a brush stroke on it has painted it so far, for the canvas to
// show while the document still holds the old mask. Nothing here changes the
// document.

#include "model/LayerTransform.h"
#include "platform/gfx/Image.h"

namespace lv {

struct BrushStroke;

// The mask as painted so far by a stroke on it, in the layer's pixel frame
// at most 2048 pixels on the longer side; `paintTransform` places the
// stroke's pixels in the document.
gfx::ImageRef liveMaskImage(const BrushStroke& stroke, const LayerTransform& paintTransform);

} // namespace lv
