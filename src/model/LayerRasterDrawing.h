#pragma once
// How every renderer puts a layer's pixels into a context: the interpolation a
// layer's sampling and on-screen scale call for, when a smaller level from the
// downsample cache is drawn instead of the full raster, how a raster or a mask
// is placed under a LayerTransform, and how a raster snapshot (a base image plus
// painted patches) is drawn into a rectangle.
//
// Contexts have y down (Context.h), so a layer box drawn without flips shows
// its raster upright, first row at the top.

#include "model/LayerBlendMode.h"
#include "model/LayerTransform.h"
#include "model/RasterSnapshot.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"

namespace lv {

// Every layer blend mode is drawn by the drawing layer's mode of the same name.
gfx::BlendMode drawingBlendMode(LayerBlendMode mode);

// The quality a sampling asks for, before any size rule: Nearest none,
// Smooth low, High quality high.
gfx::InterpolationQuality samplingQuality(LayerSampling sampling);

// Nearest: none. Otherwise none when unrotated at a scale within 0.001 of 1,
// low when reduced (scale ≤ 1) or for Smooth, high for High quality enlarged.
// `scale` is device pixels per pixel of the raster actually drawn, along x.
gfx::InterpolationQuality interpolationQuality(LayerSampling sampling, bool unrotated, double scale);

// Device pixels per unit of user space along x: |first column| of the context's transform.
double deviceScale(const gfx::Context& context);

struct DownsampledSource {
    gfx::ImageRef image;   // the full raster or one of its reduced levels
    int level = 0;         // 0 for the full raster
    double widthRatio = 1; // level width × 2^level / full width (≥ 1): stretches the
    double heightRatio = 1; // drawing rectangle so the level lands where the full raster would
};

// The raster to draw for a display width (user units the whole raster takes)
// and the context's device scale: never a reduced level for Nearest.
DownsampledSource downsampledDrawingSource(const gfx::ImageRef& image, LayerSampling sampling, double displayWidth,
                                           double deviceScale);

// The transform drawLayerRaster concatenates before it draws the layer's
// box (−w/2, −h/2, w, h): translate to `centre`, rotate by the transform's
// angle, mirror by its flips.
gfx::AffineTransform layerDrawingPlacement(const LayerTransform& transform, gfx::Point centre);

// Draws the raster so that the transform's layer box, scaled by sizeScale, is
// centred on `centre` of the context's user space, rotated and mirrored by the
// transform, with the blend mode and alpha; a mask (gray, in the raster's pixel
// frame) clips it. The graphics state is left as it was. Fails only when a lazy
// raster or mask cannot produce its pixels.
Expected<void, gfx::ImageError> drawLayerRaster(const gfx::ImageRef& raster, const LayerTransform& transform,
                                                LayerBlendMode mode, const gfx::ImageRef& mask, gfx::Context& context,
                                                gfx::Point centre, double sizeScale, double alpha);

// Paints white through the mask placed by the transform, in a context whose
// user space is document space: opaque white where the mask is white, nothing
// where it is black, white at the mask's value in between; full resolution.
Expected<void, gfx::ImageError> drawLayerMask(const gfx::ImageRef& mask, const LayerTransform& transform,
                                              gfx::Context& context);

// Where rectangle r of snapshot pixels lands when the whole snapshot fills
// `destination` (the snapshot's top row along destination's minY edge).
gfx::Rect snapshotRectInDestination(const RasterSnapshot& snapshot, const gfx::Rect& r, const gfx::Rect& destination);

// Draws a snapshot so that its whole pixel area fills `destination`: the base
// (or `replacementBase`, a reduced level of it, in the same baseRect) only
// where no patch lies, every patch over it; patches outside the clip are
// skipped. Without a snapshot draws `plainImage` into the rectangle, if any.
Expected<void, gfx::ImageError> drawRasterSnapshot(const RasterSnapshot* snapshot, const gfx::ImageRef& plainImage,
                                                   gfx::Context& context, const gfx::ImageRef& replacementBase,
                                                   const gfx::Rect& destination);

} // namespace lv
