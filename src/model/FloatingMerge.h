#pragma once
// Settling lifted pixels back into the layer they came from: the layer's
// image and, over it, the floating image at its transformed place, drawn into
// one raster in the layer's own pixel grid. The raster grows where the
// floating pixels reach past the old image, and the layer's transform is
// adjusted so that its old pixels keep their place in the document.

#include "model/ImageLayer.h"
#include "model/ImportedImage.h"
#include "model/LayerMask.h"
#include "model/LayerTransform.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <optional>
#include <string>

namespace lv {

struct FloatingMergeError {
    enum class Code { invalid, tooLarge, render };
    Code code = Code::render;
    std::string message; // for the user
};

struct FloatingMerge {
    ImportedImage asset;            // the merged image, named after the layer
    LayerTransform transform;       // the layer's new transform
    std::optional<LayerMask> mask;  // a mask that follows the layer, grown alike
};

// The merged raster's rectangle in the layer's pixels: the old image's and the
// floating image's bounds (through the layer's inverse placement), rounded
// outward; it may start at negative coordinates.
gfx::IntRect floatingMergeRect(gfx::Size floatingPixels, const LayerTransform& placement,
                               gfx::Size layerPixels, const LayerTransform& layerTransform);

// Refuses a layer without pixels (invalid) and a raster over 30,000 pixels a
// side or 200,000,000 in all (tooLarge). The layer itself is not changed.
Expected<FloatingMerge, FloatingMergeError> mergeFloatingPixels(const gfx::ImageRef& floating,
                                                                const LayerTransform& placement,
                                                                const ImageLayer& layer);

} // namespace lv
