#pragma once
// Stored form of a layer record: one object per layer in the project
// manifest's "layers". "id", "name", "isVisible" and "transform" are required;
// every other key is written only when present and read as absent when missing
// or null (the record's readers apply the stored form's defaults). Nested
// objects use the stored forms of their own types; "blendMode" is the mode's
// raw value. Reading is strict (a missing required key, a wrong type, a text
// that is no UUID or an unknown name is an error naming the key) and does not
// validate; unknown keys are ignored. Writing refuses a number that is not
// finite, naming the way down to it.

#include "model/ProjectLayerRecord.h"
#include "platform/base/StoredJson.h"

#include <string>

namespace lv {

StoredJson toJson(const ProjectLayerRecord& record);
Expected<ProjectLayerRecord, std::string> projectLayerRecordFromJson(const nlohmann::json& json);

} // namespace lv
