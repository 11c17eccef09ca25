#pragma once
// Live masks: a layer whose maskSourceID names another layer is drawn only
// where that source, drawn by itself, has coverage. Clipping masks are stored
// this way. These are the rules every set of links keeps and the lookups the
// drawing passes use.

#include "model/ImageLayer.h"
#include "model/LayerHierarchy.h"
#include "model/ProjectLayerRecord.h"
#include "platform/base/Expected.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <vector>

namespace lv {

// A walk along the links from one layer visits at most this many layers, the
// starting one included (so at most 255 links in a row).
inline constexpr size_t maxLiveMaskChain = 256;

// Unique ids; no folder holds a link; every source exists and is neither a
// folder nor an adjustment layer; no loops; no chain longer than 256 layers.
// Projects and exports treat a failure as an invalid project.
Expected<void, LayerTreeError> validateLiveMaskLinks(const std::vector<ProjectLayerRecord>& records);

// Whether `layer` may take `source` as its mask source in this layer list:
// two different layers, a source that is neither a folder nor an adjustment
// layer, a dependent that is not a folder, and links that stay valid.
// The session adds its edit gate.
bool canLinkMaskSource(const std::vector<ImageLayer>& layers, const Uuid& source, const Uuid& layer);

// The mask-source lookups of one drawing pass; nothing for an unknown id.
std::optional<Uuid> layerMaskSourceID(const LayerMap& layers, const Uuid& id);
std::optional<Uuid> recordMaskSourceID(const RecordMap& records, const Uuid& id);

} // namespace lv
