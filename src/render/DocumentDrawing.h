#pragma once
// The picture of a document as the user sees it, drawn into any context whose
// user space is document pixels (or a scaled or shifted copy of it): live
// masks, clipping stacks, layer and folder masks, layer effects, effective
// opacity and visibility, the 24 blend modes, adjustment layers and, through
// the hooks, what running edits show in place of stored values. Merging,
// colour sampling, Copy Merged and export all take their picture from here.
//
// The picture is drawn within the context's clip. It fails instead of
// leaving a part out: a bitmap over its limit or not made, an image that
// cannot produce its pixels, effects that cannot be rendered, or an
// adjustment that cannot be applied.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "model/LayerBlendMode.h"
#include "model/LayerTransform.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "render/LayerDrawing.h"
#include "render/RenderError.h"

#include <functional>
#include <optional>

namespace lv {

// A layer's pixels with its enabled effects at full size, through the
// effects renderer's shared cache: none when it has none to draw, an error
// when they cannot be rendered (a frame over its limit, a bitmap not made),
// never the layer without them.
Expected<std::optional<EffectsImage>, RenderError> fullSizeEffects(const ImageLayer& layer, const gfx::ImageRef& pixels,
                                                                   const gfx::ImageRef& mask);

// What the session shows now in place of a layer's stored values; each hook
// unset means the stored value.
struct LayerDisplayHooks {
    // The transform to draw the layer with (a running transform or filter preview).
    std::function<LayerTransform(const ImageLayer&)> displayTransform;
    // The blend mode shown (the blend-mode menu's preview).
    std::function<LayerBlendMode(const ImageLayer&)> blendMode;
    // Where the layer's mask is shown now; none means with the layer.
    std::function<std::optional<LayerTransform>(const ImageLayer&)> maskPlacement;
    // The layer's pixels with its effects; none when it has none to draw, an
    // error when they cannot be drawn (the picture then fails rather than
    // show the layer without them). Unset: fullSizeEffects.
    std::function<Expected<std::optional<EffectsImage>, RenderError>(const ImageLayer&, const gfx::ImageRef& pixels,
                                                                     const gfx::ImageRef& mask)>
        effects;

    LayerTransform transformOf(const ImageLayer& layer) const { return displayTransform ? displayTransform(layer) : layer.transform; }
    LayerBlendMode modeOf(const ImageLayer& layer) const { return blendMode ? blendMode(layer) : layer.blendMode; }
    std::optional<LayerTransform> maskPlacementOf(const ImageLayer& layer) const
    {
        if (maskPlacement) return maskPlacement(layer);
        return layer.mask ? layer.mask->placement : std::nullopt;
    }
};

Expected<void, RenderError> drawDocumentLayers(const CanvasDocument& document, gfx::Context& context,
                                               const LayerDisplayHooks& hooks = {});

// How far around a pixel the visible adjustment layers read, in document
// pixels: the sum of their reaches (adjustmentReach), as a blur above another
// reads what the lower one spread.
// A part of the picture drawn alone (a region of the canvas, one sampled
// pixel) is drawn with this much around it, so that it equals the same part
// of the whole picture. Settings the blurs refuse count for nothing.
double adjustmentMargin(const CanvasDocument& document);

// The whole document drawn onto transparency at its own size (what merging,
// Copy Merged and export start from).
Expected<gfx::ImageRef, RenderError> flattenedDocument(const CanvasDocument& document, const LayerDisplayHooks& hooks = {});

} // namespace lv
