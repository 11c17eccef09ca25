#pragma once
// Baking a live mask into pixels: the layer's own image clipped by the
// coverage of its mask source, in the layer's own pixel frame, so that the
// layer keeps its transform, opacity, mode and mask and looks the same once
// its link is removed. Works on a copy of the document (a snapshot), on any
// thread.

#include "model/CanvasDocument.h"
#include "model/ImportedImage.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"
#include "render/RenderError.h"

#include <optional>

namespace lv {

// The baked pixels with a fresh thumbnail and the layer image's name; none
// when the document holds no layer with that id or the layer has no pixels.
// A coverage that cannot be rendered (a loop of sources, a chain deeper than
// 256, a bitmap that cannot be made) is an error, so that the source is not
// deleted under a layer that would lose its look.
Expected<std::optional<ImportedImage>, RenderError> bakedLayerAsset(const CanvasDocument& snapshot, const Uuid& targetID);

} // namespace lv
