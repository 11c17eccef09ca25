#pragma once
// Perspective distort: a layer's box replaced by a free quadrilateral of four
// document points (top-left, top-right, bottom-right, bottom-left of the
// unmirrored box). The geometry every distort shares (validity, the
// projective map of the unit square, the corner order of a mirrored layer,
// the corners of a group member, outlines carried through a quad) and the
// renderer that warps a picture or a gray mask onto a quad.

#include "model/LayerTransform.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

#include <array>
#include <optional>
#include <span>
#include <string>

namespace lv {

using DistortCorners = std::array<gfx::Point, 4>;

struct DistortError {
    enum class Code : uint8_t {
        invalid,  // corners that are no usable quadrilateral
        tooLarge, // a bounding box beyond the canvas limits
        render,   // the output could not be made
    };
    Code code = Code::render;
    std::string message; // for the user
};

// Four finite points within ±1,000,000 whose two triangles along the
// diagonal P0–P2 both have an area (concave and crossed quads pass).
bool isRenderableDistortQuad(std::span<const gfx::Point> corners);
// Renderable and strictly convex, turning either way.
bool isValidDistortQuad(std::span<const gfx::Point> corners);

// The projective map of the unit square onto the quad: (0, 0), (1, 0),
// (1, 1), (0, 1) go to P0, P1, P2, P3; affine for a parallelogram.
struct QuadMapping {
    double a = 1, b = 0, d = 0, e = 1, g = 0, h = 0, x0 = 0, y0 = 0;
    gfx::Point operator()(double u, double v) const
    {
        const double w = g * u + h * v + 1;
        return {(a * u + b * v + x0) / w, (d * u + e * v + y0) / w};
    }
};
QuadMapping quadMapping(const DistortCorners& corners);

// Which quad corner each image corner (top-left, top-right, bottom-right,
// bottom-left) lands on, so that a mirrored layer stays mirrored.
DistortCorners orientedQuadCorners(const DistortCorners& corners, bool flipX, bool flipY);

struct DistortedRaster {
    gfx::ImageRef image;
    // The quadrilateral's bounding box: whole pixels, no rotation, no flips,
    // the frame's sampling. The image may have fewer pixels (a preview).
    LayerTransform frame;
};

// The raster (of a layer placed by `frame`; only its flips and sampling are
// read) warped so that its corners land on the quad, in an image of the
// quad's whole-pixel bounding box, transparent (zero) outside. Convex quads
// are sampled bilinearly; a concave one is drawn as two triangles along
// P0–P2 from the nearest pixels. Errors: corners that are not renderable
// (invalid), a box under 1 or over 30,000 pixels a side or 200,000,000 in
// all (tooLarge). A 1 × 1 mask comes back as the same image. With
// `longestSide` the output is reduced so that its longer side is at most that.
Expected<DistortedRaster, DistortError> renderPerspectiveDistort(const gfx::ImageRef& image, const LayerTransform& frame,
                                                                 const DistortCorners& corners, bool isMask,
                                                                 std::optional<int> longestSide = std::nullopt);

// The full-size colour render cut to its pixels with alpha above 0, and the
// rectangle kept (in the untrimmed render's pixels; the whole render when
// nothing or everything is opaque).
struct TrimmedDistort {
    DistortedRaster raster;
    gfx::IntRect kept;
};
Expected<TrimmedDistort, DistortError> renderPerspectiveDistortTrimmed(const gfx::ImageRef& image,
                                                                       const LayerTransform& frame,
                                                                       const DistortCorners& corners);

// A warped mask redrawn so that everything outside the quadrilateral is
// white (the warp leaves it black), for masks whose outside counts as white.
Expected<gfx::ImageRef, DistortError> whiteOutsideQuad(const DistortedRaster& warped, const DistortCorners& corners);

// The corners of `layer` (a member of a group whose box is `box`) when the
// box's corners go to `quad`: through the inverse of the box's unit-square
// map and the quad's projective map (extrapolated outside the box).
DistortCorners distortedCorners(const LayerTransform& layer, const LayerTransform& box, const DistortCorners& quad);

// A document-space outline carried through a distort: each point goes to the
// layer's pixel space (`documentToPixel`), to unit coordinates of the pixel
// size (mirrored by the flips) and through the quad mapping. Control points
// are mapped like the others.
gfx::Path warpPathThroughQuad(const gfx::Path& path, const gfx::AffineTransform& documentToPixel, gfx::Size pixelSize,
                              bool flipX, bool flipY, const QuadMapping& mapping);

} // namespace lv
