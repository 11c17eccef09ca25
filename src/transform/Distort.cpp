#include "transform/Distort.h"

#include "model/MaskPlacement.h"
#include "platform/gfx/Thumbnail.h"
#include "transform/TransformState.h"

#include <map>

namespace lv {

namespace {

constexpr int previewSide = 2048;

struct PreviewEntry {
    DistortCorners corners;
    LayerTransform draft;
    gfx::ImageRef image, mask;
    std::optional<DistortPreview> result;
};

// One entry a layer, for the edit the session has open.
struct PreviewCache {
    std::map<Uuid, PreviewEntry> entries;
};

PreviewCache& previewCache(EditorSession& session) { return session.state<PreviewCache>(); }

// The layer's new mask under the distort, by its link and placement.
Expected<std::optional<LayerMask>, DistortError> distortedMask(const ImageLayer& layer, const DistortTarget& target,
                                                               const gfx::IntRect& kept, bool fullSize)
{
    if (!layer.mask) return std::optional<LayerMask>();
    LayerMask mask = *layer.mask;
    const std::optional<int> side = fullSize ? std::nullopt : std::optional<int>(previewSide);
    const auto fail = [] { return DistortError{DistortError::Code::render, gfx::renderFailedMessage}; };
    if (mask.isLinked && !mask.placement) {
        DistortedRaster warped = LV_TRY(renderPerspectiveDistort(mask.asset.image, target.transform, target.corners, true, side));
        if (warped.image == mask.asset.image) return std::optional<LayerMask>(mask);
        if (fullSize && (kept.x != 0 || kept.y != 0 || kept.width != warped.image->width() ||
                         kept.height != warped.image->height())) {
            const auto pixels = warped.image->tryPixels();
            if (!pixels) return unexpected(fail());
            const gfx::PixelView part{pixels->row(uint64_t(kept.y)) + kept.x, uint64_t(kept.width), uint64_t(kept.height),
                                      pixels->rowBytes, pixels->format};
            auto cropped = gfx::Image::copyOf(part);
            if (!cropped) return unexpected(fail());
            warped.image = std::move(*cropped);
        }
        auto asset = makeMaskAsset(warped.image);
        if (!asset) return unexpected(fail());
        mask.asset = std::move(*asset);
        return std::optional<LayerMask>(mask);
    }
    if (mask.isLinked && mask.placement) {
        const LayerTransform placement = mask.placement->followingLayerChange(layer.transform, target.transform);
        const DistortCorners quad = distortedCorners(placement, target.transform, target.corners);
        if (isValidDistortQuad(quad)) {
            DistortedRaster warped = LV_TRY(renderPerspectiveDistort(mask.asset.image, placement, quad, true, side));
            if (warped.image != mask.asset.image && maskBorderFillValue(mask) > 0)
                warped.image = LV_TRY(whiteOutsideQuad(warped, quad));
            if (warped.image != mask.asset.image) {
                auto asset = makeMaskAsset(warped.image);
                if (!asset) return unexpected(fail());
                mask.asset = std::move(*asset);
            }
            mask.placement = warped.frame;
            return std::optional<LayerMask>(mask);
        }
    }
    // An unlinked mask (or one whose quad is unusable) keeps its place in the document.
    if (!mask.placement) mask.placement = layer.transform;
    return std::optional<LayerMask>(mask);
}

} // namespace

void beginDistort(EditorSession& session)
{
    auto& edit = transformState(session).transformEdit;
    if (!edit.get() || edit.get()->corners || !edit.get()->draft.isValid()) return;
    edit.modify([](std::optional<TransformEdit>& e) {
        e->corners = e->draft.corners();
        e->persistent = true;
        e->fromFields = false;
    });
}

void setDistortCorners(EditorSession& session, const std::array<gfx::Point, 4>& corners)
{
    transformState(session).services.setDistortCorners(session, corners);
}

std::optional<DistortTarget> distortTarget(const Uuid& layerID, const TransformEdit& edit, const DistortCorners& corners)
{
    if (!edit.group) {
        if (layerID != edit.layerID) return std::nullopt;
        return DistortTarget{edit.draft, corners};
    }
    const auto it = edit.group->originals.find(layerID);
    if (it == edit.group->originals.end()) return std::nullopt;
    const LayerTransform member = it->second.followingLayerChange(edit.group->box, edit.draft);
    const DistortCorners mapped = distortedCorners(member, edit.draft, corners);
    if (!isRenderableDistortQuad(mapped)) return std::nullopt;
    return DistortTarget{member, mapped};
}

std::optional<DistortTarget> distortGeometry(const EditorSession& session, const Uuid& layerID)
{
    const auto& edit = transformState(session).transformEdit.get();
    if (!edit || edit->mask || !edit->corners || edit->floating) return std::nullopt;
    return distortTarget(layerID, *edit, *edit->corners);
}

std::optional<DistortPreview> distortPreview(EditorSession& session, const ImageLayer& layer)
{
    if (!layer.asset || !layer.asset->image) return std::nullopt;
    const auto target = distortGeometry(session, layer.id);
    if (!target) return std::nullopt;
    const gfx::ImageRef mask = layer.mask && layer.mask->isEnabled ? layer.mask->asset.image : nullptr;
    PreviewEntry& entry = previewCache(session).entries[layer.id];
    if (entry.image == layer.asset->image && entry.mask == mask && entry.corners == target->corners &&
        entry.draft == target->transform)
        return entry.result;
    entry = PreviewEntry{target->corners, target->transform, layer.asset->image, mask, std::nullopt};
    auto warped = renderPerspectiveDistort(layer.asset->image, target->transform, target->corners, false, previewSide);
    if (!warped) return std::nullopt;
    DistortPreview preview{warped->image, nullptr, warped->frame};
    if (mask) {
        // A mask that follows the layer pixel for pixel is warped alike; the
        // canvas places any other one itself.
        if (layer.mask->isLinked && !layer.mask->placement) {
            auto warpedMask = renderPerspectiveDistort(mask, target->transform, target->corners, true, previewSide);
            if (warpedMask && warpedMask->image->width() == warped->image->width()) preview.mask = warpedMask->image;
        }
    }
    entry.result = preview;
    return preview;
}

void commitLayerDistort(EditorSession& session, const TransformEdit& edit)
{
    previewCache(session).entries.clear();
    if (!edit.corners || !session.document()) return;
    std::vector<Uuid> ids;
    if (edit.group)
        for (const auto& [id, original] : edit.group->originals) ids.push_back(id);
    else
        ids.push_back(edit.layerID);
    session.beginChange(edit.group ? "Distort Layers" : "Distort");
    for (const Uuid& id : ids) {
        const auto index = layerIndex(session.document()->layers, id);
        const auto target = distortTarget(id, edit, *edit.corners);
        if (!index || !target) continue;
        const ImageLayer layer = session.document()->layers[*index];
        if (!layer.asset || !layer.asset->image) continue;
        auto applied = [&]() -> Expected<void, DistortError> {
            const TrimmedDistort trimmed = LV_TRY(renderPerspectiveDistortTrimmed(layer.asset->image, target->transform,
                                                                                  target->corners));
            auto thumbnail = gfx::makeThumbnail(*trimmed.raster.image);
            if (!thumbnail) return unexpected(DistortError{DistortError::Code::render, gfx::renderFailedMessage});
            const std::optional<LayerMask> mask = LV_TRY(distortedMask(layer, *target, trimmed.kept, true));
            session.updateDocument([&](CanvasDocument& doc) {
                ImageLayer& changed = doc.layers[*index];
                changed.asset = ImportedImage{trimmed.raster.image, *thumbnail, layer.name, nullptr};
                changed.transform = trimmed.raster.frame;
                changed.mask = mask;
                changed.text.reset();
                changed.shape.reset();
            });
            return {};
        }();
        if (!applied) session.notices.brushError.set(applied.error().message);
    }
    session.endChange();
}

} // namespace lv
