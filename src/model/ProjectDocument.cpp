/*
 * Converts a document to its file-level form and back. Going out, each layer adds a record to the
 * manifest, while its pixels and mask go into two maps keyed by layer id. Coming back, each record
 * finds its pixels and mask under the same id, so ids must be unique within a document: with a
 * duplicate, the later layer's pixels would replace the earlier one's. The order of the records is
 * the order of the layers in both directions.
 */
#include "model/ProjectDocument.h"

#include "model/MaskPlacement.h"

namespace lv {

ProjectLayerRecord snapshotRecord(const ImageLayer& layer)
{
    ProjectLayerRecord record = projectRecord(layer);
    record.effects = layer.effects;
    const gfx::ImageRef pixels = layer.asset ? layer.asset->image : nullptr;
    // The test is whether the layer still refers to the image made from the style, not whether the
    // pixels look alike. Checking `pixels` first keeps a layer without an asset from matching a
    // shape whose image is null too.
    if (pixels && layer.shape && layer.shape->image == pixels) record.shape = layer.shape->style;
    if (pixels && layer.text && layer.text->image == pixels) record.text = layer.text->style;
    return record;
}

ProjectManifest makeProjectManifest(const CanvasDocument& document, const std::optional<Uuid>& activeLayerID)
{
    ProjectManifest m;
    m.resolution = document.resolution;
    m.documentID = document.id;
    m.width = document.width;
    m.height = document.height;
    m.activeLayerID = activeLayerID;
    m.layers.reserve(document.layers.size());
    for (const ImageLayer& layer : document.layers) m.layers.push_back(snapshotRecord(layer));
    // An empty list is stored as absent, and restoring an absent one leaves the list empty, so the
    // round trip agrees.
    if (!document.guides.empty()) m.guides = document.guides;
    return m;
}

ProjectSnapshot makeProjectSnapshot(const CanvasDocument& document, const std::optional<Uuid>& activeLayerID)
{
    ProjectSnapshot snapshot;
    snapshot.manifest = makeProjectManifest(document, activeLayerID);
    for (const ImageLayer& layer : document.layers) {
        if (layer.asset) snapshot.images[layer.id] = *layer.asset;
        if (layer.mask) snapshot.masks[layer.id] = layer.mask->asset;
    }
    return snapshot;
}

ImageLayer restoredLayer(const ProjectLayerRecord& record, const ProjectSnapshot& snapshot)
{
    ImageLayer layer;
    layer.id = record.id;
    layer.name = record.name;
    layer.isVisible = record.isVisible;
    layer.transform = record.transform;
    layer.parentID = record.parentID;
    layer.maskSourceID = record.maskSourceID;
    layer.adjustment = record.adjustment;
    layer.effects = record.effects;
    layer.isGroup = record.isGroup.value_or(false);
    layer.opacity = record.opacity.value_or(1);
    layer.blendMode = record.blendMode.value_or(LayerBlendMode::normal);
    if (const auto it = snapshot.images.find(record.id); it != snapshot.images.end()) layer.asset = it->second;
    // The lookup answers nullopt when the snapshot has no mask under the id. It captures the
    // snapshot by reference, so it must not outlive this call.
    layer.mask = maskFromRecord(record, [&](const Uuid& id) -> std::optional<ImportedImage> {
        const auto it = snapshot.masks.find(id);
        if (it == snapshot.masks.end()) return std::nullopt;
        return it->second;
    });
    // Pairing the style with the layer's own image makes the comparison in snapshotRecord hold
    // straight after loading, so an untouched shape is saved as a shape again.
    if (layer.asset && record.shape) layer.shape = LayerShape{*record.shape, layer.asset->image};
    // With an invalid style the pixels are still kept, and the layer comes back as a plain pixel
    // layer.
    if (layer.asset && record.text && record.text->isValid()) layer.text = LayerText{*record.text, layer.asset->image};
    return layer;
}

CanvasDocument restoredDocument(const ProjectSnapshot& snapshot)
{
    const ProjectManifest& m = snapshot.manifest;
    CanvasDocument document;
    document.id = m.documentID;
    document.width = m.width;
    document.height = m.height;
    document.resolution = m.resolution.value_or(defaultResolution);
    document.layers.reserve(m.layers.size());
    for (const ProjectLayerRecord& record : m.layers) document.layers.push_back(restoredLayer(record, snapshot));
    if (m.guides) document.guides = *m.guides;
    return document;
}

} // namespace lv
