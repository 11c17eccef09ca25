/*
 * Works out which layers a merge takes and builds the layer list that results. The plan from
 * mergePlan holds ids rather than indices, and mergeLayers looks them up again, so both must be
 * given the same document state. mergeLayers draws the planned layers through a reduced copy of
 * the document, crops the picture, puts one new layer at the anchor's place and has the tree
 * validated before returning. The document is only read, so a failure at any step leaves it as it
 * was.
 */
#include "render/LayerMerging.h"

#include "kernels/buffers/BufferKernels.h"
#include "model/LayerHierarchy.h"
#include "model/LayerOrder.h"
#include "model/ProjectLayerRecord.h"
#include "platform/gfx/Thumbnail.h"

#include <algorithm>

namespace lv {

std::optional<MergePlan> mergePlan(const CanvasDocument& document, const Uuid& activeLayerID,
                                   const std::unordered_set<Uuid>& selected)
{
    const std::vector<ImageLayer>& L = document.layers;
    const auto active = layerIndex(L, activeLayerID);
    if (!active) return std::nullopt;
    const ImageLayer& A = L[*active];
    MergePlan plan;
    // With a single selected id the active layer alone decides, even when the selected one is
    // another layer.
    if (selected.size() < 2) {
        if (A.isGroup) {
            const std::unordered_set<Uuid> nested = LayerHierarchy::descendantLayerIDs(L, A.id);
            // A folder that is empty or holds nothing but folders has no pixels to merge.
            if (std::none_of(L.begin(), L.end(), [&](const ImageLayer& l) { return nested.contains(l.id) && !l.isGroup; }))
                return std::nullopt;
            // Walking the document's list instead of the set keeps the ids in stacking order,
            // which an unordered set would lose.
            for (const ImageLayer& l : L)
                if (nested.contains(l.id) || l.id == A.id) plan.ids.push_back(l.id);
            plan.action = mergeGroupTitle;
            plan.name = A.name;
        } else {
            const ImageLayer* below = nullptr;
            // Lower indices lie lower in the stack. The test comes before the decrement, so the
            // unsigned index never wraps: an active index of 2 visits 1 and 0, and an active index
            // of 0 visits nothing. Layers with another parent are passed over.
            for (size_t i = *active; i-- > 0;)
                if (L[i].parentID == A.parentID) {
                    below = &L[i];
                    break;
                }
            // Only the nearest sibling counts: when it is a folder, the search does not go on to a
            // pixel layer further down.
            if (!below || below->isGroup) return std::nullopt;
            plan.ids = {below->id, A.id};
            plan.action = mergeDownTitle;
            plan.name = below->name;
        }
        plan.removed.insert(plan.ids.begin(), plan.ids.end());
        plan.parent = A.parentID;
        plan.anchor = A.id;
        return plan;
    }
    std::unordered_set<Uuid> R = selected;
    for (const Uuid& id : selected) {
        const std::unordered_set<Uuid> nested = LayerHierarchy::descendantLayerIDs(L, id);
        R.insert(nested.begin(), nested.end());
    }
    const ImageLayer* highest = nullptr;
    bool hasPixels = false;
    for (const ImageLayer& l : L) {
        if (!R.contains(l.id)) continue;
        plan.ids.push_back(l.id);
        hasPixels = hasPixels || !l.isGroup;
        // The last selected layer met is the highest. Layers taken in only through their folder do
        // not compete, so name, parent and anchor come from a layer that was itself selected.
        if (selected.contains(l.id)) highest = &l;
    }
    // Also ends here when none of the selected ids is in the document.
    if (!hasPixels || !highest) return std::nullopt;
    plan.removed = std::move(R);
    plan.name = highest->name;
    plan.parent = highest->parentID;
    plan.anchor = highest->id;
    plan.action = mergeLayersTitle;
    return plan;
}

Expected<CroppedImage, RenderError> cropImageToOpaqueBounds(const gfx::ImageRef& image, const LayerTransform& transform)
{
    auto pixels = image->tryPixels();
    if (!pixels) return unexpected(RenderError::pixels());
    const kernels::PixelBounds b = kernels::opaquePixelBounds(*pixels);
    // The maxima are exclusive: minX 10 and maxX 30 give a width of 20.
    const int64_t w = int64_t(b.maxX) - int64_t(b.minX), h = int64_t(b.maxY) - int64_t(b.minY);
    // Handing back a wholly transparent picture uncropped also keeps an empty rectangle from
    // reaching cropped().
    if (w < 1 || h < 1 || (w == image->width() && h == image->height())) return CroppedImage{image, transform};
    auto cropped = image->cropped({int64_t(b.minX), int64_t(b.minY), w, h});
    if (!cropped) return unexpected(RenderError::bitmap());
    // The crop's centre where the given transform places it; its size scaled alike.
    const gfx::Point centre = transform.affineTransform(image->width(), image->height())
                                  .apply(gfx::Point{double(b.minX) + w / 2.0, double(b.minY) + h / 2.0});
    LayerTransform fitted = transform;
    // Keeps the scale of the whole picture. For an unrotated 100 pixel wide image shown 200 wide
    // at x 0, a crop from 50 to 70 becomes 40 wide; its centre 60 maps to 120, so its origin is
    // 100, where pixel 50 already stood.
    fitted.size = {transform.size.width * double(w) / image->width(), transform.size.height * double(h) / image->height()};
    fitted.origin = {centre.x - fitted.size.width / 2, centre.y - fitted.size.height / 2};
    return CroppedImage{*cropped, fitted};
}

Expected<MergedLayers, MergeError> mergeLayers(const CanvasDocument& D, const MergePlan& plan, const LayerDisplayHooks& hooks)
{
    const auto renderFailed = [](const RenderError& e) { return unexpected(MergeError{MergeError::Code::render, e.message}); };
    const std::unordered_set<Uuid> S(plan.ids.begin(), plan.ids.end());
    // What the user sees decides what is drawn: a copy that a folder outside
    // the merge hid stays hidden although it leaves that folder.
    const std::shared_ptr<const LayerOrder::Resolution> order = LayerOrder::resolve(D);
    CanvasDocument temporary;
    temporary.id = D.id;
    temporary.width = D.width;
    temporary.height = D.height;
    temporary.resolution = D.resolution;
    for (const ImageLayer& layer : D.layers) {
        if (!S.contains(layer.id)) continue;
        ImageLayer copy = layer;
        // The temporary document does not hold a folder outside the merge, so a layer from such a
        // folder moves to the top level here.
        if (copy.parentID && !S.contains(*copy.parentID)) copy.parentID.reset();
        if (copy.maskSourceID && !S.contains(*copy.maskSourceID)) copy.maskSourceID.reset();
        if (!order->visibleIDs.contains(layer.id)) copy.isVisible = false;
        temporary.layers.push_back(std::move(copy));
    }
    const auto flattened = flattenedDocument(temporary, hooks);
    if (!flattened) return renderFailed(flattened.error());
    const gfx::ImageRef& picture = *flattened;
    // This transform maps one picture pixel to one document unit from the origin, so the fitted
    // origin is the crop's position on the canvas.
    const auto cropped = cropImageToOpaqueBounds(
        picture, LayerTransform{{0, 0}, {double(D.width), double(D.height)}, 0, false, false, LayerSampling::high});
    if (!cropped) return renderFailed(cropped.error());
    auto thumbnail = gfx::makeThumbnail(*cropped->image);
    if (!thumbnail) return renderFailed(RenderError::bitmap());

    // The new layer holds a plain image and no snapshot.
    ImageLayer merged = ImageLayer::fromImportedImage(ImportedImage{cropped->image, *thumbnail, plan.name, nullptr},
                                                      cropped->transform.origin.x, cropped->transform.origin.y);
    merged.transform = cropped->transform;
    merged.transform.sampling = LayerSampling::high;
    merged.name = plan.name;
    merged.parentID = plan.parent;

    std::vector<ImageLayer> rest;
    for (const ImageLayer& layer : D.layers) {
        if (plan.removed.contains(layer.id)) continue;
        rest.push_back(layer);
        // A kept layer that was masked by a removed one now takes the merged layer as its source,
        // so its link does not point at a missing id.
        if (rest.back().maskSourceID && plan.removed.contains(*rest.back().maskSourceID)) rest.back().maskSourceID = merged.id;
    }
    // An anchor that is not in the document puts the merged layer on top.
    const size_t a = layerIndex(D.layers, plan.anchor).value_or(D.layers.size());
    size_t c = 0;
    // Counts the removed layers below the anchor, as they shift its place down. With layers A, B,
    // C, D, anchor C, and B and C removed, a is 2 and c is 1, so the merged layer goes in at index
    // 1, between A and D.
    for (size_t i = 0; i < a; ++i) c += plan.removed.contains(D.layers[i].id);
    // The id is copied before the insertion below moves the layer away.
    const Uuid mergedID = merged.id;
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(std::min(rest.size(), a - c)), std::move(merged));

    std::vector<ProjectLayerRecord> records;
    records.reserve(rest.size());
    for (const ImageLayer& layer : rest) records.push_back(projectRecord(layer));
    // Checked after the insertion, so that the merged layer's parent and the redirected mask links
    // are among the records examined.
    if (auto valid = LayerHierarchy::validate(records); !valid)
        return unexpected(MergeError{MergeError::Code::invalidTree, valid.error().message});
    return MergedLayers{std::move(rest), mergedID};
}

} // namespace lv
