#pragma once
// Rasterising the document selection for pixel work: the whole-pixel
// rectangle of the canvas that holds every selected pixel, and the coverage
// over it, antialiased or not, softened by the feather.

#include "model/DocumentSelection.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <cstdint>

namespace lv {

// The clip of a selection outline on a canvas of the given size: the
// outline's box grown by ceil(2 × feather) and one more pixel, made integral
// and cut to the canvas. The empty clip for an empty outline or a rectangle
// under one pixel. Fails when the coverage bitmap cannot be made.
Expected<SelectionClip, gfx::ImageError> selectionClipFromPath(const gfx::Path& path, bool antialiased,
                                                               double canvasWidth, double canvasHeight, double feather);

// The coverage of an outline already moved into a width × height bitmap:
// 255 inside, 0 outside, blurred with a standard deviation of half the
// feather, the edge pixels repeated beyond the border.
Expected<gfx::ImageRef, gfx::ImageError> renderSelectionCoverage(int64_t width, int64_t height, const gfx::Path& path,
                                                                 bool antialiased, double feather);

} // namespace lv
