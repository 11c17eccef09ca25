#pragma once
// A layer mask: gray pixels where white shows the layer and black hides it,
// a switch, an optional placement of its own and whether that placement moves
// with the layer. What happens to the placement when the layer is
// transformed, and the mask's pixels, are in MaskPlacement.h.

#include "model/ImportedImage.h"
#include "model/LayerTransform.h"

#include <optional>

namespace lv {

struct LayerMask {
    // 8-bit gray without alpha, named "Layer Mask".
    ImportedImage asset;
    // A disabled mask stays with the layer but is not applied.
    bool isEnabled = true;
    // Where the mask image lies in the document; none stretches it over the
    // layer's own frame, so it follows the layer exactly.
    std::optional<LayerTransform> placement;
    // The placement is carried along when the layer's transform changes.
    bool isLinked = true;

    // The very same mask image object; the asset's thumbnail, name and raster
    // are not compared.
    friend bool operator==(const LayerMask& a, const LayerMask& b)
    {
        return a.asset.image == b.asset.image && a.isEnabled == b.isEnabled && a.placement == b.placement &&
               a.isLinked == b.isLinked;
    }
};

} // namespace lv
