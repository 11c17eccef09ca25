#pragma once
// An adjustment layer's settings applied to pixels: each kind handed to its
// applier, with the defaults of absent settings.

#include "adjustments/engine/SimpleAppliers.h"
#include "model/LayerAdjustment.h"
#include "platform/gfx/Geometry.h"

#include <optional>

namespace lv {

// The image with the adjustment applied. `documentRect` is the document
// rectangle the image covers (none: the image's pixels are document pixels at
// the origin); `scale` is image pixels per document pixel. Errors are the
// appliers' own; blur settings out of their ranges are invalid.
AdjustedImage applyLayerAdjustment(const LayerAdjustment& adjustment, const gfx::ImageRef& image,
                                   const std::optional<gfx::Rect>& documentRect, double scale);

// The same on premultiplied RGBA pixels where they lie (a part of a larger
// bitmap included), `documentRect` being the rectangle they cover.
AdjustedInPlace applyLayerAdjustment(const LayerAdjustment& adjustment, gfx::MutablePixelView pixels,
                                     const std::optional<gfx::Rect>& documentRect, double scale);

// How far around a pixel the adjustment reads, in document pixels: a blur's
// kernel reaches 3.5 standard deviations, plus two for rounding; 0 for the
// other kinds and for blur settings the appliers refuse.
double adjustmentReach(const LayerAdjustment& adjustment);

} // namespace lv
