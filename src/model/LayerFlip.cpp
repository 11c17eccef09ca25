#include "model/LayerFlip.h"

#include "model/MaskPlacement.h"

namespace lv {

LayerTransform mirroredTransform(const LayerTransform& transform, bool horizontal, double axis)
{
    LayerTransform out = transform;
    if (horizontal) {
        out.origin.x = 2 * axis - transform.origin.x - transform.size.width;
        out.flipX = !transform.flipX;
    } else {
        out.origin.y = 2 * axis - transform.origin.y - transform.size.height;
        out.flipY = !transform.flipY;
    }
    out.rotation = -transform.rotation;
    return out;
}

void flipLayers(CanvasDocument& document, const std::unordered_set<Uuid>& targetIDs, bool horizontal, double axis)
{
    for (ImageLayer& layer : document.layers) {
        if (!targetIDs.contains(layer.id)) continue;
        const LayerTransform flipped = mirroredTransform(layer.transform, horizontal, axis);
        if (layer.mask) layer.mask->placement = placementAfterLayerTransform(*layer.mask, layer.transform, flipped);
        layer.transform = flipped;
    }
}

void flipCanvas(CanvasDocument& document, bool horizontal)
{
    const double width = static_cast<double>(document.width);
    const double height = static_cast<double>(document.height);
    const double axis = horizontal ? width / 2 : height / 2;
    for (ImageLayer& layer : document.layers) {
        layer.transform = mirroredTransform(layer.transform, horizontal, axis);
        if (layer.mask && layer.mask->placement)
            layer.mask->placement = mirroredTransform(*layer.mask->placement, horizontal, axis);
    }
    if (document.selection) {
        const gfx::AffineTransform mirror =
            horizontal ? gfx::AffineTransform{-1, 0, 0, 1, width, 0} : gfx::AffineTransform{1, 0, 0, -1, 0, height};
        document.selection->path = document.selection->path.transformed(mirror);
    }
    const CanvasGuide::Axis moved = horizontal ? CanvasGuide::Axis::vertical : CanvasGuide::Axis::horizontal;
    for (CanvasGuide& guide : document.guides)
        if (guide.axis == moved) guide.position = (horizontal ? width : height) - guide.position;
}

} // namespace lv
