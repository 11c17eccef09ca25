/*
 * Copies a layer's structure and appearance into its file form. File names derive from the layer's
 * id, not its name, so renaming a layer leaves them unchanged and layers with equal names do not
 * collide.
 */
#include "model/ProjectLayerRecord.h"

namespace lv {

std::string layerImageFileName(const Uuid& layerID) { return layerID.toString() + ".png"; }
std::string layerMaskFileName(const Uuid& layerID) { return layerID.toString() + ".mask.png"; }

ProjectLayerRecord projectRecord(const ImageLayer& layer)
{
    ProjectLayerRecord r;
    r.id = layer.id;
    r.name = layer.name;
    r.isVisible = layer.isVisible;
    r.transform = layer.transform;
    if (layer.asset) r.imageFile = layerImageFileName(layer.id);
    r.parentID = layer.parentID;
    r.isGroup = layer.isGroup;
    r.opacity = layer.opacity;
    r.blendMode = layer.blendMode;
    // Without a mask these four fields stay absent together, so a record made here never has a
    // mask switch, link or placement without a mask file.
    if (layer.mask) {
        r.maskFile = layerMaskFileName(layer.id);
        r.maskEnabled = layer.mask->isEnabled;
        r.maskPlacement = layer.mask->placement;
        r.maskLinked = layer.mask->isLinked;
    }
    r.maskSourceID = layer.maskSourceID;
    r.adjustment = layer.adjustment;
    return r;
}

} // namespace lv
