#include "transform/TransformSession.h"

#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"
#include "layers/LayerTargeting.h"
#include "model/MaskPlacement.h"
#include "transform/DuplicateDrag.h"
#include "transform/MaskTransform.h"
#include "transform/TransformState.h"

#include <algorithm>

namespace lv {

namespace {

// Gives a layer its new transform, carrying its mask along.
void applyLayerTransform(ImageLayer& layer, const LayerTransform& newTransform)
{
    if (layer.mask) layer.mask->placement = placementAfterLayerTransform(*layer.mask, layer.transform, newTransform);
    layer.transform = newTransform;
}

void commitGroup(EditorSession& session, const TransformEdit& edit)
{
    const TransformGroup& group = *edit.group;
    if (!edit.draft.isValid()) return;
    session.recordChange("Transform Layers", [&] {
        std::vector<size_t> shapes;
        session.updateDocument([&](CanvasDocument& doc) {
            for (const auto& [id, original] : group.originals) {
                const auto index = layerIndex(doc.layers, id);
                if (!index) continue;
                const LayerTransform next = original.followingLayerChange(group.box, edit.draft);
                if (!next.isValid()) continue;
                applyLayerTransform(doc.layers[*index], next);
                if (doc.layers[*index].shape) shapes.push_back(*index);
            }
        });
        std::sort(shapes.begin(), shapes.end());
        const auto& rerender = transformState(session).services.rerenderShapeLayer;
        for (size_t index : shapes) rerender(session, index);
    });
}

void commitSingle(EditorSession& session, const TransformEdit& edit)
{
    if (!edit.draft.isValid() || !session.document()) return;
    const auto index = layerIndex(session.document()->layers, edit.layerID);
    if (!index) return;
    session.recordChange("Transform Layer", [&] {
        session.updateDocument([&](CanvasDocument& doc) { applyLayerTransform(doc.layers[*index], edit.draft); });
        if (session.document()->layers[*index].shape)
            transformState(session).services.rerenderShapeLayer(session, *index);
    });
}

// Applies and closes the open edit, when there is one.
void commitOpenEdit(EditorSession& session)
{
    TransformState& transform = transformState(session);
    if (!transform.transformEdit.get()) return;
    const TransformEdit edit = *transform.transformEdit.get();
    transform.transformEdit.set(std::nullopt);

    if (edit.floating) {
        if (edit.draft == edit.floating->original && !edit.corners)
            transform.services.revertFloatingTransform(session, *edit.floating);
        else
            transform.services.commitFloatingTransform(session, edit, *edit.floating);
    } else if (edit.mask) {
        commitMaskTransform(session, edit);
    } else if (edit.corners) {
        transform.services.commitDistort(session, edit);
    } else if (edit.group) {
        commitGroup(session, edit);
    } else {
        commitSingle(session, edit);
    }
    finishDuplicateTransform(session);
}

} // namespace

void beginTransformEdit(EditorSession& session, bool persistent)
{
    TransformState& transform = transformState(session);
    transform.cropRect.set(std::nullopt);
    if (transform.transformEdit.get() || !canTransformLayers(session)) return;
    const ImageLayer* active = session.activeLayer();
    if (!active) return;
    session.target.tool.set(NavigationTool::move);

    TransformEdit edit;
    edit.layerID = active->id;
    edit.persistent = persistent;
    if (session.isMultiLayerSelection()) {
        const auto box = selectedLayersBounds(session);
        if (!box) return;
        TransformGroup group{*box, {}};
        for (const ImageLayer& layer : selectedPixelLayers(session)) group.originals.emplace(layer.id, layer.transform);
        edit.draft = *box;
        edit.group = std::move(group);
    } else if (session.target.isMaskSelected.get() && active->mask) {
        const LayerMask& mask = *active->mask;
        edit.mask = !mask.isLinked;
        edit.draft = (!mask.isLinked && mask.placement && mask.asset.image) ? *mask.placement : active->transform;
    } else {
        edit.draft = active->transform;
    }
    transform.transformEdit.set(std::move(edit));
}

void commitTransformEdit(EditorSession& session)
{
    transformState(session).snapGuides.set(SnapLines{});
    layerState(session).blendPreview.set(std::nullopt);
    commitOpacityEdit(session);
    commitOpenEdit(session);
}

void settleTransformEdit(EditorSession& session)
{
    transformState(session).snapGuides.set(SnapLines{});
    commitOpenEdit(session);
}

void cancelTransformEdit(EditorSession& session)
{
    TransformState& transform = transformState(session);
    transform.snapGuides.set(SnapLines{});
    if (!transform.transformEdit.get()) return;
    const TransformEdit edit = *transform.transformEdit.get();
    transform.transformEdit.set(std::nullopt);
    takeBackDuplicate(session);
    if (edit.floating) transform.services.revertFloatingTransform(session, *edit.floating);
}

void nudgeLayers(EditorSession& session, double dx, double dy)
{
    TransformState& transform = transformState(session);
    bool openedHere = false;
    if (!transform.transformEdit.get()) {
        beginTransformEdit(session, false);
        openedHere = true;
    }
    if (!transform.transformEdit.get()) return;
    TransformEdit edit = *transform.transformEdit.get();
    LayerTransform moved = edit.draft;
    moved.origin = {moved.origin.x + dx, moved.origin.y + dy};
    if (moved.isValid()) {
        edit.draft = moved;
        transform.transformEdit.set(edit);
    }
    if (edit.corners) {
        std::array<gfx::Point, 4> corners = *edit.corners;
        for (gfx::Point& p : corners) p = {p.x + dx, p.y + dy};
        transform.services.setDistortCorners(session, corners);
    }
    if (openedHere) commitTransformEdit(session);
}

std::optional<LayerTransform> liveTransform(const EditorSession& session, const Uuid& layerID)
{
    const auto& edit = transformState(session).transformEdit.get();
    if (!edit || edit->mask) return std::nullopt;
    if (edit->group) {
        const auto original = edit->group->originals.find(layerID);
        if (original == edit->group->originals.end()) return std::nullopt;
        return original->second.followingLayerChange(edit->group->box, edit->draft);
    }
    if (edit->layerID == layerID) return edit->draft;
    return std::nullopt;
}

LayerTransform displayTransform(const EditorSession& session, const ImageLayer& layer)
{
    if (auto live = liveTransform(session, layer.id)) return *live;
    if (auto preview = session.edits().previewFrame(session, layer.id)) return *preview;
    return layer.transform;
}

bool transformTargetsMask(const EditorSession& session)
{
    if (const auto& edit = transformState(session).transformEdit.get()) return edit->mask;
    if (!session.target.isMaskSelected.get()) return false;
    const ImageLayer* active = session.activeLayer();
    return active && active->mask && active->mask->asset.image && !active->mask->isLinked;
}

LayerTransform transformFrame(const EditorSession& session, const ImageLayer& layer)
{
    const auto& edit = transformState(session).transformEdit.get();
    if (edit && edit->layerID == layer.id) return edit->draft;
    const bool isActive = session.activeLayerID() == layer.id;
    if (!edit && isActive && session.isMultiLayerSelection()) {
        if (auto bounds = selectedLayersBounds(session)) return *bounds;
    }
    if (isActive && transformTargetsMask(session) && layer.mask && layer.mask->asset.image && layer.mask->placement)
        return *layer.mask->placement;
    return layer.transform;
}

std::optional<gfx::Size> transformTargetSize(const EditorSession& session)
{
    const auto& edit = transformState(session).transformEdit.get();
    if (edit && edit->group) return edit->group->box.size;
    if (!edit && session.isMultiLayerSelection()) {
        const auto bounds = selectedLayersBounds(session);
        return bounds ? std::optional<gfx::Size>(bounds->size) : std::nullopt;
    }
    if (transformTargetsMask(session)) return std::nullopt;
    if (edit && edit->floating) return edit->floating->pixelSize;
    const ImageLayer* active = session.activeLayer();
    if (!active || !active->asset || !active->asset->image) return std::nullopt;
    return gfx::Size{static_cast<double>(active->asset->image->width()),
                     static_cast<double>(active->asset->image->height())};
}

} // namespace lv
