#pragma once
// Stored form of a layer's effects: one object with a member object per
// present effect ("stroke", "shadow", "colorOverlay", "innerShadow",
// "outerGlow", "innerGlow"). Inside an effect, "enabled" is written only when
// set and read as absent when missing or null; every other key is required.
// Values are read exactly as stored; unknown keys are ignored. Writing
// refuses a number that is not finite, naming the way down to it.

#include "model/LayerEffects.h"
#include "platform/base/StoredJson.h"

#include <string>

namespace lv {

StoredJson toJson(const LayerEffects& effects);
Expected<LayerEffects, std::string> layerEffectsFromJson(const nlohmann::json& json);

} // namespace lv
