#pragma once
// Where a graphics-processor frame of the canvas puts things, in the pixels
// of the surface it is drawn on: the surface's size for a view and backing
// scale, the mapping of document pixels into it, and whether the layer stack
// is composed at document resolution (at 200 % and more, then enlarged
// without smoothing) or straight at the surface's resolution. The processor
// frame places the document the same way (CanvasViewGeometry), so both paths
// show the same pixels in the same places.

#include "platform/gfx/Geometry.h"
#include "render/CanvasSources.h"

#include <array>
#include <cstdint>

namespace lv {

struct GpuSurfaceSize {
    int64_t width = 1, height = 1;
    friend bool operator==(const GpuSurfaceSize&, const GpuSurfaceSize&) = default;
};

// The surface's pixels for a view of width × height points at this backing
// scale: each side rounded half away from zero, at least 1.
GpuSurfaceSize gpuSurfaceSize(double width, double height, double backingScale);

// Document pixels to surface pixels for a document of this size.
gfx::AffineTransform gpuFrameMapping(const CanvasViewGeometry& view, double documentWidth, double documentHeight);

// How the layer stack is composed for one frame: `mapping` takes document
// pixels to the pixels the stack is composed in, `scale` is how many of those
// pixels one document pixel spans.
struct GpuStackPlacement {
    gfx::AffineTransform mapping;
    double scale = 1;
    bool documentResolution = false; // composed per document pixel, then enlarged by the frame mapping
};

// At zoom 2 and more (2 itself included) the stack is composed per document
// pixel; below it straight through the frame mapping.
GpuStackPlacement gpuStackPlacement(const CanvasViewGeometry& view, const gfx::AffineTransform& frameMapping);

// The four one-pixel bands of the document's outline around `document`
// (surface pixels): top, bottom, left, right.
std::array<gfx::Rect, 4> gpuOutlineBands(const gfx::Rect& document);

} // namespace lv
