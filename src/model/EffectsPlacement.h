#pragma once
// Placing an effects image over its layer. An effects image is the layer's
// image padded by a margin on every side so that strokes, shadows and glows
// can reach beyond the layer; it is drawn under a frame grown about the same
// centre so that its inner part covers the layer's frame exactly.

#include "model/LayerTransform.h"

namespace lv {

// The transform for an effects image of imageWidth × imageHeight pixels that
// carries `margin` pixels on every side. Unchanged when the image is not wider
// and taller than twice the margin (or the margin is not a number); rotation,
// flips and sampling are always kept.
LayerTransform expandedForMargin(const LayerTransform& transform, double imageWidth, double imageHeight,
                                 double margin);

} // namespace lv
