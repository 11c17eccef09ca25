#pragma once
// A stroke raster for tests that only need one to exist (the gates, the
// canvas's redraws) or to paint a few pixels through the real engine.

#include "model/ImageLayer.h"
#include "paint/engine/BrushStroke.h"

#include <memory>
#include <stdexcept>

namespace lv::test {

// A stroke on `layer` over a canvas of the given size (an empty 8 × 8 layer
// on an 8 × 8 canvas by default), with default brush settings.
inline std::shared_ptr<BrushStroke> makeTestStroke(const ImageLayer& layer = ImageLayer::blank("Stroke", 8, 8),
                                                   int64_t canvasWidth = 8, int64_t canvasHeight = 8)
{
    auto stroke = BrushStroke::make(layer, false, BrushSettings{}, true, canvasWidth, canvasHeight);
    if (!stroke) throw std::runtime_error(stroke.error().message());
    return std::move(*stroke);
}

} // namespace lv::test
