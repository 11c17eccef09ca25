#pragma once
// A document and its file-level form, both ways. The snapshot of a document
// shares its images, so it is cheap to take; a shape or text layer keeps its
// editable content in the snapshot only while its pixels are still the very
// image rendered from that content, so a painted-on text layer comes back as
// a pixel layer.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "model/ProjectManifest.h"
#include "platform/base/Uuid.h"

#include <optional>

namespace lv {

// The record of a layer as saved: its structure and appearance, its effects,
// and its shape or text while its pixels are the shape's or text's image.
ProjectLayerRecord snapshotRecord(const ImageLayer& layer);

// The manifest of a document as `makeProjectSnapshot` makes it.
ProjectManifest makeProjectManifest(const CanvasDocument& document, const std::optional<Uuid>& activeLayerID);

// The snapshot of a document: version 11, sRGB, the document's resolution,
// the active layer when there is one, guides only when there are some, one
// record per layer in order, and the layers' pixels and masks under their ids.
ProjectSnapshot makeProjectSnapshot(const CanvasDocument& document, const std::optional<Uuid>& activeLayerID);

// The layer of a record: absent values take the stored form's defaults; its
// pixels and mask from the snapshot; a shape or text only with its pixels,
// and text only when its style is valid.
ImageLayer restoredLayer(const ProjectLayerRecord& record, const ProjectSnapshot& snapshot);

// The document of a snapshot: 72 pixels per inch when the manifest has no
// resolution, no guides when it has none, no selection.
CanvasDocument restoredDocument(const ProjectSnapshot& snapshot);

} // namespace lv
