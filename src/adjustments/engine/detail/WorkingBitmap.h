#pragma once
// Private to the adjustments: the working bitmap every applier fills from its
// input image, runs one kernel over and turns into the result.

#ifndef LV_INSIDE_lv_adjustments_engine
#error "a private header of lv_adjustments_engine: include it from the library's own sources only"
#endif

#include "adjustments/engine/AdjustmentError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/PixelView.h"

#include <functional>

namespace lv::detail {

// A premultiplied RGBA copy of the image (a gray image as opaque gray), rows
// packed; a bitmap that cannot be made is AdjustmentError render.
Expected<gfx::Bitmap, AdjustmentError> workingBitmap(const gfx::Image& image);

// Runs a per-pixel kernel over regions of whole rows in parallel
// (gfx::forEachRowRegion, light work); `firstRow` is the region's first row in
// the buffer, for kernels whose result depends on the pixel's place.
void forRowBands(gfx::MutablePixelView pixels, const std::function<void(gfx::MutablePixelView band, int64_t firstRow)>& kernel);

// A packed-run kernel (count pixels from a pointer) over every row.
void forEachRow(gfx::MutablePixelView pixels, const std::function<void(uint8_t* row, uint64_t count)>& kernel);

// The image's pixels in a working bitmap, changed in place by `inPlace`, as a new image.
using InPlace = std::function<Expected<void, AdjustmentError>(gfx::MutablePixelView)>;
Expected<gfx::ImageRef, AdjustmentError> appliedToCopy(const gfx::Image& image, const InPlace& inPlace);

} // namespace lv::detail
