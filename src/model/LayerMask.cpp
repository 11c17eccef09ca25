/*
 * Works out which placement a mask keeps once its layer's transform has changed; an absent result
 * means the mask fills the layer's frame.
 */
#include "model/LayerMask.h"

namespace lv {

std::optional<LayerTransform> LayerMask::placementAfterLayerTransform(const LayerTransform& oldLayer,
                                                                      const LayerTransform& newLayer) const
{
    if (asset.image && asset.image->width() <= 1 && asset.image->height() <= 1) return std::nullopt;
    LayerTransform candidate;
    if (isLinked) {
        if (!placement) return std::nullopt;
        candidate = placement->followingLayerChange(oldLayer, newLayer);
    } else {
        // Without a placement the mask would follow the layer, so an unlinked one is pinned to the
        // old box.
        candidate = placement ? *placement : oldLayer;
    }
    if (candidate.hasSameGeometry(newLayer)) return std::nullopt;
    return candidate;
}

} // namespace lv
