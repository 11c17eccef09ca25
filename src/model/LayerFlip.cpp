#include "model/LayerFlip.h"

namespace lv {

namespace {

// Where a mask lies once its layer's box changed from oldLayer to newLayer:
// a one-pixel mask needs no place; a linked mask travels with the layer; an
// unlinked one stays where it was in the document. A placement equal to the
// new box is stored as none.
std::optional<LayerTransform> placementAfterLayerChange(const LayerMask& mask, const LayerTransform& oldLayer,
                                                        const LayerTransform& newLayer)
{
    const gfx::ImageRef& image = mask.asset.image;
    if (!image || (image->width() <= 1 && image->height() <= 1)) return std::nullopt;
    std::optional<LayerTransform> candidate;
    if (mask.isLinked) {
        if (mask.placement) candidate = mask.placement->followingLayerChange(oldLayer, newLayer);
    } else {
        candidate = mask.placement.value_or(oldLayer);
    }
    if (!candidate || candidate->hasSameGeometry(newLayer)) return std::nullopt;
    return candidate;
}

} // namespace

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
        if (layer.mask) layer.mask->placement = placementAfterLayerChange(*layer.mask, layer.transform, flipped);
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
