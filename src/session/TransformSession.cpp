#include "session/TransformSession.h"

#include "model/MaskPlacement.h"
#include "session/DuplicateLayers.h"
#include "session/EditorSession.h"
#include "session/MaskCommands.h"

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
        for (size_t index : shapes) session.services.rerenderShapeLayer(session, index);
    });
}

void commitSingle(EditorSession& session, const TransformEdit& edit)
{
    if (!edit.draft.isValid() || !session.document()) return;
    const auto index = layerIndex(session.document()->layers, edit.layerID);
    if (!index) return;
    session.recordChange("Transform Layer", [&] {
        session.updateDocument([&](CanvasDocument& doc) { applyLayerTransform(doc.layers[*index], edit.draft); });
        if (session.document()->layers[*index].shape) session.services.rerenderShapeLayer(session, *index);
    });
}

} // namespace

void beginTransformEdit(EditorSession& session, bool persistent)
{
    session.transform.cropRect.set(std::nullopt);
    if (session.transform.transformEdit.get() || !session.canTransformLayers()) return;
    const ImageLayer* active = session.activeLayer();
    if (!active) return;
    session.view.tool.set(NavigationTool::move);

    TransformEdit edit;
    edit.layerID = active->id;
    edit.persistent = persistent;
    if (session.isMultiLayerSelection()) {
        const auto box = session.selectedLayersBounds();
        if (!box) return;
        TransformGroup group{*box, {}};
        for (const ImageLayer& layer : session.selectedPixelLayers()) group.originals.emplace(layer.id, layer.transform);
        edit.draft = *box;
        edit.group = std::move(group);
    } else if (session.view.isMaskSelected.get() && active->mask) {
        const LayerMask& mask = *active->mask;
        edit.mask = !mask.isLinked;
        edit.draft = (!mask.isLinked && mask.placement && mask.asset.image) ? *mask.placement : active->transform;
    } else {
        edit.draft = active->transform;
    }
    session.transform.transformEdit.set(std::move(edit));
}

void commitTransformEdit(EditorSession& session)
{
    session.transform.snapGuides.set(SnapLines{});
    session.view.blendPreview.set(std::nullopt);
    session.commitOpacityEdit();
    if (!session.transform.transformEdit.get()) return;
    const TransformEdit edit = *session.transform.transformEdit.get();
    session.transform.transformEdit.set(std::nullopt);

    if (edit.floating) {
        if (edit.draft == edit.floating->original && !edit.corners)
            session.services.revertFloatingTransform(session, *edit.floating);
        else
            session.services.commitFloatingTransform(session, edit, *edit.floating);
    } else if (edit.mask) {
        commitMaskTransform(session, edit);
    } else if (edit.corners) {
        session.services.commitDistort(session, edit);
    } else if (edit.group) {
        commitGroup(session, edit);
    } else {
        commitSingle(session, edit);
    }
    finishDuplicateTransform(session);
}

void cancelTransformEdit(EditorSession& session)
{
    session.transform.snapGuides.set(SnapLines{});
    if (!session.transform.transformEdit.get()) return;
    const TransformEdit edit = *session.transform.transformEdit.get();
    session.transform.transformEdit.set(std::nullopt);
    takeBackDuplicate(session);
    if (edit.floating) session.services.revertFloatingTransform(session, *edit.floating);
}

void nudgeLayers(EditorSession& session, double dx, double dy)
{
    bool openedHere = false;
    if (!session.transform.transformEdit.get()) {
        beginTransformEdit(session, false);
        openedHere = true;
    }
    if (!session.transform.transformEdit.get()) return;
    TransformEdit edit = *session.transform.transformEdit.get();
    LayerTransform moved = edit.draft;
    moved.origin = {moved.origin.x + dx, moved.origin.y + dy};
    if (moved.isValid()) {
        edit.draft = moved;
        session.transform.transformEdit.set(edit);
    }
    if (edit.corners) {
        std::array<gfx::Point, 4> corners = *edit.corners;
        for (gfx::Point& p : corners) p = {p.x + dx, p.y + dy};
        session.services.setDistortCorners(session, corners);
    }
    if (openedHere) commitTransformEdit(session);
}

std::optional<LayerTransform> liveTransform(const EditorSession& session, const Uuid& layerID)
{
    const auto& edit = session.transform.transformEdit.get();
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
    const auto& filter = session.adjust.filterEdit.get();
    if (filter && filter->layerID == layer.id && filter->preview && filter->preparedPreview && filter->preparedTransform)
        return *filter->preparedTransform;
    return layer.transform;
}

bool transformTargetsMask(const EditorSession& session)
{
    if (const auto& edit = session.transform.transformEdit.get()) return edit->mask;
    if (!session.view.isMaskSelected.get()) return false;
    const ImageLayer* active = session.activeLayer();
    return active && active->mask && active->mask->asset.image && !active->mask->isLinked;
}

LayerTransform transformFrame(const EditorSession& session, const ImageLayer& layer)
{
    const auto& edit = session.transform.transformEdit.get();
    if (edit && edit->layerID == layer.id) return edit->draft;
    const bool isActive = session.activeLayerID() == layer.id;
    if (!edit && isActive && session.isMultiLayerSelection()) {
        if (auto bounds = session.selectedLayersBounds()) return *bounds;
    }
    if (isActive && transformTargetsMask(session) && layer.mask && layer.mask->asset.image && layer.mask->placement)
        return *layer.mask->placement;
    return layer.transform;
}

std::optional<gfx::Size> transformTargetSize(const EditorSession& session)
{
    const auto& edit = session.transform.transformEdit.get();
    if (edit && edit->group) return edit->group->box.size;
    if (!edit && session.isMultiLayerSelection()) {
        const auto bounds = session.selectedLayersBounds();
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
