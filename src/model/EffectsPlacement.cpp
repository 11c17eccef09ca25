/*
 * Enlarges a layer's frame by the ratio of the padded image to its inner part.
 */
#include "model/EffectsPlacement.h"

namespace lv {

LayerTransform expandedForMargin(const LayerTransform& transform, double imageWidth, double imageHeight,
                                 double margin)
{
    // Written so that a NaN margin fails the test.
    if (!(imageWidth > 2 * margin && imageHeight > 2 * margin)) return transform;
    LayerTransform expanded = transform;
    // With width 120, margin 10 and a frame 200 wide at x = 50: 200 × 120 / 100 = 240, starting at
    // 50 + 100 − 120 = 30.
    expanded.size = {transform.size.width * imageWidth / (imageWidth - 2 * margin),
                     transform.size.height * imageHeight / (imageHeight - 2 * margin)};
    expanded.origin = {transform.origin.x + transform.size.width / 2 - expanded.size.width / 2,
                       transform.origin.y + transform.size.height / 2 - expanded.size.height / 2};
    return expanded;
}

} // namespace lv
