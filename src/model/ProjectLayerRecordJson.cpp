/*
 * Reads and writes layer records through one table shared by both directions, so a key and its
 * member cannot drift apart between saving and loading. Enumerations and nested objects also name
 * the function that reads their type.
 */
#include "model/ProjectLayerRecordJson.h"

#include "model/LayerAdjustmentJson.h"
#include "model/LayerEffectsJson.h"
#include "model/LayerShapeJson.h"
#include "model/LayerTextJson.h"
#include "platform/base/JsonFields.h"

namespace lv {

namespace {

// A member added to the record needs a row here too, or it is neither saved nor loaded. No row
// marks its key as required: the four required ones are those whose member is not a std::optional.
// The key strings are part of the file format, so changing one cuts off the values in existing
// projects.
constexpr auto recordFields = json::table<ProjectLayerRecord>("the layer record",
    json::field("id", &ProjectLayerRecord::id),
    json::field("name", &ProjectLayerRecord::name),
    json::field("isVisible", &ProjectLayerRecord::isVisible),
    json::field("transform", &ProjectLayerRecord::transform, json::stored(layerTransformFromJson)),
    json::field("imageFile", &ProjectLayerRecord::imageFile),
    json::field("parentID", &ProjectLayerRecord::parentID),
    json::field("isGroup", &ProjectLayerRecord::isGroup),
    json::field("opacity", &ProjectLayerRecord::opacity),
    json::field("blendMode", &ProjectLayerRecord::blendMode, json::enumeration(parseLayerBlendMode)),
    json::field("maskFile", &ProjectLayerRecord::maskFile),
    json::field("maskEnabled", &ProjectLayerRecord::maskEnabled),
    json::field("maskSourceID", &ProjectLayerRecord::maskSourceID),
    json::field("adjustment", &ProjectLayerRecord::adjustment, json::stored(layerAdjustmentFromJson)),
    json::field("maskPlacement", &ProjectLayerRecord::maskPlacement, json::stored(layerTransformFromJson)),
    json::field("maskLinked", &ProjectLayerRecord::maskLinked),
    json::field("shape", &ProjectLayerRecord::shape, json::stored(layerShapeStyleFromJson)),
    json::field("effects", &ProjectLayerRecord::effects, json::stored(layerEffectsFromJson)),
    json::field("text", &ProjectLayerRecord::text, json::stored(layerTextStyleFromJson)));

} // namespace

StoredJson toJson(const ProjectLayerRecord& record) { return json::encode(record, recordFields); }

// The manifest's table uses this as the reader for the elements of "layers". The error text does
// not reach the user from there: readProjectManifest replaces it with the invalid code.
Expected<ProjectLayerRecord, std::string> projectLayerRecordFromJson(const nlohmann::json& j)
{
    return json::decode(j, recordFields);
}

} // namespace lv
