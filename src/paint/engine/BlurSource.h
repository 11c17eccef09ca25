#pragma once
// The blur brush's paint: a blurred copy of the stroke's target (the layer's
// pixels or its mask), prepared once when the stroke begins and rendered in
// pieces as the brush reaches them. Large targets are blurred on a reduced
// copy held to a pixel budget, with the blur scaled alike.

#include "paint/engine/BrushStroke.h"

#include <cstdint>
#include <optional>

namespace lv {

struct BlurSource {
    CloneSource clone;          // the unblurred copy, placed over the target with its margin (raster pixels)
    ClonePieceRenderer render;  // a rectangle of the copy's pixels, blurred
    double sigma = 0;           // the blur in the copy's pixels
    int64_t margin = 0;         // raster pixels around the target's pixels
    double scale = 1;           // the copy's pixels per raster pixel
};

// None when the target has no pixels or the copy cannot be made. The blur
// radius is held to 0.5 … 50 document pixels and to half the target's longer
// side; the copy holds at most 4 × the document's pixels (16,000,000 to
// 200,000,000).
std::optional<BlurSource> makeBlurSource(const BrushStroke& stroke, double blurRadius, int64_t documentWidth,
                                         int64_t documentHeight);

} // namespace lv
