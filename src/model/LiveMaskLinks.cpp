#include "model/LiveMaskLinks.h"

#include <string>
#include <unordered_set>

namespace lv {

namespace {

Unexpected<LayerTreeError> failure(const Uuid& id, const std::string& what)
{
    return unexpected(LayerTreeError{"Layer " + id.toString() + " " + what + "."});
}

} // namespace

Expected<void, LayerTreeError> validateLiveMaskLinks(const std::vector<ProjectLayerRecord>& records)
{
    RecordMap byID;
    byID.reserve(records.size());
    for (const ProjectLayerRecord& record : records)
        if (!byID.emplace(record.id, &record).second) return failure(record.id, "occurs twice");

    std::unordered_set<Uuid> visited;
    for (const ProjectLayerRecord& start : records) {
        visited.clear();
        Uuid current = start.id;
        for (;;) {
            if (visited.size() >= maxLiveMaskChain)
                return failure(start.id, "starts a live-mask chain of more than 256 layers");
            if (!visited.insert(current).second) return failure(start.id, "lies in a loop of live masks");
            const auto it = byID.find(current);
            if (it == byID.end()) return failure(start.id, "takes its live mask from a layer that does not exist");
            const ProjectLayerRecord& record = *it->second;
            if (!record.maskSourceID) break;
            if (record.isFolder()) return failure(record.id, "is a folder with a live mask");
            const auto source = byID.find(*record.maskSourceID);
            if (source == byID.end())
                return failure(record.id, "takes its live mask from a layer that does not exist");
            if (source->second->isFolder() || source->second->adjustment)
                return failure(record.id, "takes its live mask from a folder or an adjustment layer");
            current = *record.maskSourceID;
        }
    }
    return {};
}

bool canLinkMaskSource(const std::vector<ImageLayer>& layers, const Uuid& source, const Uuid& layer)
{
    if (source == layer) return false;
    const ImageLayer* sourceLayer = nullptr;
    const ImageLayer* dependent = nullptr;
    for (const ImageLayer& l : layers) {
        if (!sourceLayer && l.id == source) sourceLayer = &l;
        if (!dependent && l.id == layer) dependent = &l;
    }
    if (!sourceLayer || sourceLayer->isGroup || sourceLayer->adjustment) return false;
    if (!dependent || dependent->isGroup) return false;

    std::vector<ProjectLayerRecord> records;
    records.reserve(layers.size());
    for (const ImageLayer& l : layers) {
        records.push_back(projectRecord(l));
        if (l.id == layer) records.back().maskSourceID = source;
    }
    return validateLiveMaskLinks(records).has_value();
}

std::optional<Uuid> layerMaskSourceID(const LayerMap& layers, const Uuid& id)
{
    const auto it = layers.find(id);
    return it == layers.end() ? std::nullopt : it->second->maskSourceID;
}

std::optional<Uuid> recordMaskSourceID(const RecordMap& records, const Uuid& id)
{
    const auto it = records.find(id);
    return it == records.end() ? std::nullopt : it->second->maskSourceID;
}

} // namespace lv
