#include "layers/AppearanceCommands.h"

#include "layers/LayerState.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

double clampedOpacity(double value) { return std::min(std::max(value, 0.0), 1.0); }

bool singleSelectedActiveLayer(const EditorSession& session)
{
    return session.target.selectedLayerIDs->size() == 1 && session.activeLayer();
}

} // namespace

LayerBlendMode effectiveBlendMode(const EditorSession& session, const ImageLayer& layer)
{
    const auto& preview = layerState(session).blendPreview.get();
    if (preview && preview->layerID == layer.id && session.activeLayerID() == layer.id) return preview->mode;
    return layer.blendMode;
}

bool canChangeBlendMode(const EditorSession& session)
{
    return session.canEditDocument() && singleSelectedActiveLayer(session) && !session.activeLayer()->isGroup;
}

void previewBlendMode(EditorSession& session, std::optional<LayerBlendMode> mode, std::optional<Uuid> layerID)
{
    if (!mode || !layerID || session.activeLayerID() != layerID || !canChangeBlendMode(session))
        layerState(session).blendPreview.set(std::nullopt);
    else
        layerState(session).blendPreview.set(BlendPreview{*layerID, *mode});
    if (const auto& refresh = session.notices.refreshCanvasPreview.get()) refresh();
}

void setActiveLayerBlendMode(EditorSession& session, LayerBlendMode mode)
{
    layerState(session).blendPreview.set(std::nullopt);
    if (!canChangeBlendMode(session) || !session.document()) return;
    const auto index = session.activeLayerIndex();
    if (!index) return;
    session.recordChange("Layer Blend Mode", [&] {
        session.updateDocument([&](CanvasDocument& document) { document.layers[*index].blendMode = mode; });
    });
}

void cycleBlendMode(EditorSession& session, bool forward)
{
    if (!session.canEditDocument() || !singleSelectedActiveLayer(session) || session.activeLayer()->isGroup) return;
    const LayerBlendMode current = session.activeLayer()->blendMode;
    const auto found = std::find(allLayerBlendModes.begin(), allLayerBlendModes.end(), current);
    const int i = found == allLayerBlendModes.end() ? 0 : static_cast<int>(found - allLayerBlendModes.begin());
    const int j = forward ? (i + 1) % layerBlendModeCount : (i + layerBlendModeCount - 1) % layerBlendModeCount;
    setActiveLayerBlendMode(session, allLayerBlendModes[static_cast<size_t>(j)]);
}

void commitOpacityEdit(EditorSession& session)
{
    LayerState& layers = layerState(session);
    if (!layers.opacityEditLayerID.get()) return;
    layers.opacityEditLayerID.set(std::nullopt);
    session.endChange();
}

void beginOpacityEdit(EditorSession& session)
{
    if (!session.canEditDocument() || !singleSelectedActiveLayer(session)) return;
    if (layerState(session).opacityEditLayerID.get() || !session.activeLayerID()) return;
    session.beginChange("Layer Opacity");
    layerState(session).opacityEditLayerID.set(session.activeLayerID());
}

void setActiveLayerOpacity(EditorSession& session, double opacity)
{
    if (!std::isfinite(opacity)) return;
    if (!session.canEditDocument() || !singleSelectedActiveLayer(session)) return;
    const std::optional<Uuid> dragged = layerState(session).opacityEditLayerID.get();
    const std::optional<Uuid> target = dragged ? dragged : session.activeLayerID();
    if (!target || !session.document()) return;
    const auto found = layerIndex(session.document()->layers, *target);
    if (!found) return;
    const size_t k = *found;

    const auto apply = [&] {
        session.updateDocument([&](CanvasDocument& document) { document.layers[k].opacity = clampedOpacity(opacity); });
    };
    // Inside a drag every value only updates the document; the drag is one step.
    if (dragged) {
        apply();
        return;
    }
    session.beginChange("Layer Opacity");
    apply();
    session.endChange();
}

void setSelectedLayersOpacity(EditorSession& session, double opacity)
{
    if (!std::isfinite(opacity) || !session.canEditDocument() || !session.document()) return;
    const double value = clampedOpacity(opacity);
    std::vector<size_t> changed;
    const auto& layers = session.document()->layers;
    for (size_t i = 0; i < layers.size(); ++i)
        if (session.target.selectedLayerIDs->contains(layers[i].id) && layers[i].opacity != value) changed.push_back(i);
    if (changed.empty()) return;
    session.recordChange("Layer Opacity", [&] {
        session.updateDocument([&](CanvasDocument& document) {
            for (size_t i : changed) document.layers[i].opacity = value;
        });
    });
}

} // namespace lv
