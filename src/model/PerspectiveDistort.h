#pragma once
// Warping a raster onto a free quadrilateral (the Distort mode of the free
// transform): the raster as its frame places it in the document, with the
// frame's four corners moved to four new points.

#include "model/LayerTransform.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <array>
#include <optional>
#include <string>

namespace lv {

struct DistortError {
    enum class Code : uint8_t {
        invalid,  // corners that are no usable quadrilateral
        tooLarge, // a bounding box beyond the canvas limits
        render,   // the output could not be made
    };
    Code code = Code::render;
    std::string message; // for the user
};

struct DistortedRaster {
    gfx::ImageRef image;
    // The quadrilateral's bounding box: whole pixels, no rotation, no flips,
    // the frame's sampling.
    LayerTransform frame;
};

// The raster (placed by `frame`) warped so that the frame's top-left,
// top-right, bottom-right and bottom-left corners land on `corners`, in an
// image of the corners' bounding box; outside the quadrilateral it is
// transparent (zero). Corners must be finite and within ±1,000,000, the box
// 1 to 30,000 pixels a side and at most 200,000,000 pixels. A one-pixel mask
// comes back as the same image object. With `longestSide` the output is
// reduced so that its longer side is at most that.
Expected<DistortedRaster, DistortError> renderPerspectiveDistort(const gfx::ImageRef& image, const LayerTransform& frame,
                                                                 const std::array<gfx::Point, 4>& corners, bool isMask,
                                                                 std::optional<int> longestSide = std::nullopt);

// A warped mask redrawn so that everything outside the quadrilateral is
// white (the warp leaves it black), for masks whose outside counts as white.
Expected<gfx::ImageRef, DistortError> whiteOutsideQuad(const DistortedRaster& warped,
                                                       const std::array<gfx::Point, 4>& corners);

} // namespace lv
