#pragma once
// How every picture of the layer stack draws one layer's pixels: the one
// per-layer path that the document picture and the canvas share.

#include "model/ImageLayer.h"
#include "model/LayerBlendMode.h"
#include "model/LayerMask.h"
#include "model/LayerTransform.h"
#include "model/RasterSnapshot.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Context.h"
#include "render/RenderError.h"

#include <memory>
#include <optional>

namespace lv {

// What stands for a layer's pixels: a plain image, or the same pixels held as
// a snapshot, which is drawn tiled instead of flattened.
struct LayerPixels {
    gfx::ImageRef image;
    std::shared_ptr<const RasterSnapshot> raster;

    static LayerPixels of(const ImportedImage& asset) { return {asset.image, asset.raster}; }
    int64_t width() const { return raster ? raster->width() : image ? image->width() : 0; }
    int64_t height() const { return raster ? raster->height() : image ? image->height() : 0; }
};

// A layer's pixels with its effects around them, `margin` pixels on every
// side: drawn under the layer's frame widened by the margin, without mask.
struct EffectsImage {
    gfx::ImageRef image;
    double margin = 0;
};

// Draws the pixels so that the transform's box, scaled by `scale`, is centred
// on `centre` of the context's user space, with the mode and alpha, clipped
// by `mask` (gray, in the pixels' frame). Fails only when an image cannot
// produce its pixels.
Expected<void, RenderError> drawLayerPixels(gfx::Context& context, const LayerPixels& pixels, const LayerTransform& transform,
                                            LayerBlendMode mode, const gfx::ImageRef& mask, gfx::Point centre,
                                            double scale, double alpha);

// The effects image under the transform widened by its margin.
Expected<void, RenderError> drawEffectsImage(gfx::Context& context, const EffectsImage& effects,
                                             const LayerTransform& transform, LayerBlendMode mode, gfx::Point centre,
                                             double scale, double alpha);

// The mask a layer drawn under `transform` is clipped by, in a frame of
// frameWidth × frameHeight pixels: none for no mask or a disabled one; the
// mask image itself when `placement` is absent or has the transform's
// geometry; else the mask placed into the frame through the shared cache
// (reduced to `longestSide` when given). A placement that cannot be rendered
// is an error.
Expected<gfx::ImageRef, RenderError> layerMaskImage(const std::optional<LayerMask>& mask,
                                                    const std::optional<LayerTransform>& placement,
                                                    const LayerTransform& transform, int64_t frameWidth,
                                                    int64_t frameHeight, std::optional<int> longestSide = std::nullopt);

} // namespace lv
