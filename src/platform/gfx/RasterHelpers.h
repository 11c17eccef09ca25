#pragma once
// The small helpers every raster operation shares: the two working bitmap
// formats, a context holding an image's pixels, the chunked parallel pixel
// loop, clipping to a selection's coverage and copying gray values.
//
// Every context here has its origin at the top-left corner with y down, so
// user space, pixel rows and document coordinates all run top to bottom, and
// an image drawn into a rectangle stands upright in it (Context.h).

#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <functional>

namespace lv::gfx {

// A zero-filled context of 8-bit gray (gray = true) or premultiplied RGBA;
// fails with ImageError renderFailed when the size is not valid or memory
// cannot be had.
Expected<Context, ImageError> makeBitmapContext(int64_t width, int64_t height, bool gray);

// A colour context of the image's size holding its pixels: rows copied as they
// are from a colour image, a gray image drawn as opaque gray.
Expected<Context, ImageError> makeRGBAContext(const Image& image);

// Runs body(start, length) over 0 ..< count in contiguous chunks, concurrently:
// the per-worker split of gfx::forEachRowRegion over items of one pixel each
// (one chunk below 250,000 items, else twice as many chunks as the worker
// threads may use). Bodies must write disjoint ranges.
void parallelChunks(int64_t count, const std::function<void(int64_t start, int64_t length)>& body);

// Narrows the clip to a selection: its coverage (255 selected) over `rect` in
// the context's current user space. No coverage or an empty rectangle lets
// nothing through.
void clipToSelection(Context& context, const Rect& rect, const Image* coverage);

// The gray-copy rule: into a gray context, the gray image's values replace what
// lies under `rect` (fill black, clip to the image, fill white), sampled with
// `quality`. Fails only when a lazy image cannot produce its pixels.
Expected<void, ImageError> copyGrayValues(Context& grayContext, const Image& image, const Rect& rect,
                                          InterpolationQuality quality = InterpolationQuality::none);

} // namespace lv::gfx
