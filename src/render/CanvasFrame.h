#pragma once
// One frame of the canvas on the processor: the ground around the document,
// the checkerboard under it, the layer stack composited over the visible
// region only at the device scale, and the border. At 200 % and more the
// layers are composited once per document pixel and enlarged without
// smoothing; below that straight at the device scale, from the downsample
// levels and tiled pieces, so that a frame's cost follows the view, not the
// document.

#include "model/CanvasDocument.h"
#include "platform/gfx/Context.h"
#include "render/CanvasSources.h"

#include <functional>
#include <optional>

namespace lv {

struct CanvasFrameInput {
    const CanvasDocument* document = nullptr; // none: only the ground
    CanvasViewGeometry view;
    // The document rectangle shown: (0, 0, width, height), grown by the crop
    // rectangle while cropping. None: the document's rectangle.
    std::optional<gfx::Rect> renderBounds;
    gfx::Rect dirtyRect;                       // view points to repaint
    std::optional<Uuid> activeLayerID;         // the drafts are drawn right above it
    std::optional<Uuid> maskAloneLayerID;      // its mask is shown alone instead of the document
    CanvasLiveSources live;
    // The graphics-processor path, offered the frame first: when it presents
    // it, the processor draws nothing. None: every frame is drawn here.
    std::function<bool(const gfx::Rect& dirtyRect)> presentOnGraphicsProcessor;
    // What the canvas keeps from frame to frame (a stroke's live effects),
    // for the graphics-processor frame, which shares it with the processor's
    // (that one is handed it). None: that frame keeps nothing.
    CanvasDrawingState* drawingState = nullptr;
};

// Draws the frame into a context of the view's device pixels whose user space
// is view points (scaled by the backing scale).
void drawCanvasFrame(const CanvasFrameInput& input, CanvasDrawingState& state, gfx::Context& view);

// The layer stack as the canvas shows it (live sources, drafts, mask alone)
// into a context whose user space is document pixels, within its clip.
void compositeCanvasLayers(const CanvasFrameInput& input, CanvasDrawingState& state, gfx::Context& context);

// At 200 % and more the frame composes the document pixels `shown` grown by
// the adjustment layers' reach (within `bounds`) and enlarges that picture
// without smoothing: the picture's rectangle, document pixels.
gfx::Rect pixelRegionPicture(const CanvasDocument& document, const gfx::Rect& shown, const gfx::Rect& bounds);

// One line centred on each boundary between document pixels inside `rect`
// (view points), one device pixel wide, all filled at once in white 0.55 at
// alpha 0.45. The overlay calls it at zoom 8 and more.
void drawPixelGrid(const CanvasDocument& document, const CanvasViewGeometry& view, gfx::Context& context, const gfx::Rect& rect);

} // namespace lv
