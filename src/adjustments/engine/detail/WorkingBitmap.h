#pragma once
// Private to the adjustments: the working bitmap every applier fills from its
// input image, runs one kernel over and turns into the result.

#include "adjustments/engine/AdjustmentError.h"
#include "kernels/PixelMath.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

#include <functional>

namespace lv::detail {

// A premultiplied RGBA copy of the image (a gray image as opaque gray), rows
// packed; a bitmap that cannot be made is AdjustmentError render.
Expected<gfx::Bitmap, AdjustmentError> workingBitmap(const gfx::Image& image);

inline kernels::PixelBuffer pixelBuffer(gfx::Bitmap& bitmap)
{
    return {bitmap.data(), static_cast<uint64_t>(bitmap.width()), static_cast<uint64_t>(bitmap.height()),
            static_cast<uint64_t>(bitmap.rowBytes())};
}

// Runs a per-pixel kernel over bands of whole rows in parallel; `firstRow` is
// the band's first row in the buffer, for kernels whose result depends on the
// pixel's place.
void forRowBands(kernels::PixelBuffer pixels, const std::function<void(kernels::PixelBuffer band, int64_t firstRow)>& kernel);

// A packed-run kernel (count pixels from a pointer) over every row.
void forEachRow(kernels::PixelBuffer pixels, const std::function<void(uint8_t* row, uint64_t count)>& kernel);

// The image's pixels in a working bitmap, changed in place by `inPlace`, as a new image.
using InPlace = std::function<Expected<void, AdjustmentError>(kernels::PixelBuffer)>;
Expected<gfx::ImageRef, AdjustmentError> appliedToCopy(const gfx::Image& image, const InPlace& inPlace);

} // namespace lv::detail
