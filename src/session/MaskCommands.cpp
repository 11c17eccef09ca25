/*
 * Turns an ended mask transform into one recorded change, or into none when the draft is invalid,
 * the layer or its mask is gone, or the placement would stay the same.
 */
#include "session/MaskCommands.h"

#include "session/EditorSession.h"

namespace lv {

void commitMaskTransform(EditorSession& session, const TransformEdit& edit)
{
    // Cleared ahead of the early returns, so the warped preview goes even when nothing is
    // recorded.
    session.transform.maskDistortPreviewCache.set(nullptr);
    if (!edit.draft.isValid() || !session.document()) return;
    const auto& layers = session.document()->layers;
    size_t index = 0;
    while (index < layers.size() && layers[index].id != edit.layerID) ++index;
    if (index == layers.size() || !layers[index].mask) return;
    if (edit.corners) return; // needs the perspective renderer

    const ImageLayer& layer = layers[index];
    // A draft equal to the layer's own geometry is stored as no placement, so a mask dragged back
    // onto its layer follows it again.
    const std::optional<LayerTransform> placement =
        edit.draft.hasSameGeometry(layer.transform) ? std::nullopt : std::optional<LayerTransform>(edit.draft);
    if (placement == layer.mask->placement) return;
    session.recordChange("Transform Layer Mask", [&] {
        session.updateDocument([&](CanvasDocument& doc) { doc.layers[index].mask->placement = placement; });
    });
}

} // namespace lv
