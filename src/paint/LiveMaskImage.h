#pragma once
// The mask as a brush stroke on it has painted it so far, for the canvas to
// show while the document still holds the old mask. Nothing here changes the
// document.

#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "model/RasterSnapshot.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <vector>

namespace lv {

class BrushStroke;

// The mask of `layer` as painted so far by a stroke on it (the stroke's
// width × height pixels, the stored mask at sourceRect, the painted tiles),
// in the layer's pixel frame at most 2048 pixels on the longer side;
// `paintTransform` places the stroke's pixels in the document.
gfx::ImageRef liveMaskImage(const ImageLayer& layer, int64_t width, int64_t height, const gfx::Rect& sourceRect,
                            const std::vector<BrushPatch>& patches, const LayerTransform& paintTransform);
gfx::ImageRef liveMaskImage(const BrushStroke& stroke, const LayerTransform& paintTransform);

} // namespace lv
