#pragma once
// The live effects surface of the layer a stroke is painting: one surface
// kept on the canvas while the layer, its active effects, its grid and source
// rectangle stay the same, fed the stroke's tiles every frame, so that the
// effects are re-rendered only around new paint.

#include "render/CanvasSources.h"

namespace lv {

// The displayed layer's effects with the switched-off ones removed; none when
// nothing is left or an effect is out of its ranges.
std::optional<LayerEffects> activeEffects(const ImageLayer& displayed);

// For strokes on pixels (the layer's displayed mask clipping them) and mask
// strokes on masks without a placement of their own. Null when the layer has
// no active effects or no surface can be had.
LiveEffectsSurface* strokeEffectsSurface(CanvasDrawingState& state, const LiveEffectsSurfaceFactory& make,
                                         const ImageLayer& displayed, const LiveStroke& stroke,
                                         const gfx::ImageRef& layerMask);

// For mask strokes on a mask with its own placement, given the mask as
// painted so far in the layer's pixel frame.
LiveEffectsSurface* placedMaskEffectsSurface(CanvasDrawingState& state, const LiveEffectsSurfaceFactory& make,
                                             const ImageLayer& displayed, const LiveStroke& stroke,
                                             const gfx::ImageRef& liveMask);

// The mask as painted so far over a grid rectangle: the background gray, the
// stored mask over sourceRect, the patches over it; exact values.
gfx::ImageRef maskStrokeCoverage(const gfx::Rect& gridRect, double maskBackground, const gfx::ImageRef& storedMask,
                                 const gfx::Rect& sourceRect, const std::vector<BrushPatch>& patches);

// The live mask stretched over the whole grid, read over a grid rectangle.
gfx::ImageRef liveMaskCoverage(const gfx::Rect& gridRect, const gfx::ImageRef& liveMask, gfx::Size grid);

// A layer with pixels showing a prepared preview (a filter's, Levels' or
// Hue/Saturation's result), as its effects are asked for: the previewed
// pixels in place of its own, so that the effects follow the preview.
ImageLayer withPreviewedPixels(const ImageLayer& layer, const gfx::ImageRef& previewed);

} // namespace lv
