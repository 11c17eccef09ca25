#pragma once
// Stored form of a layer's effects: one object with a member object per
// present effect ("stroke", "shadow", "colorOverlay", "innerShadow",
// "outerGlow", "innerGlow"). Inside an effect, "enabled" is written only when
// set and read as absent when missing or null; every other key is required.
// Values are read exactly as stored; unknown keys are ignored.

#include "model/LayerEffects.h"
#include "platform/base/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace lv {

nlohmann::json toJson(const LayerEffects& effects);
Expected<LayerEffects, std::string> layerEffectsFromJson(const nlohmann::json& json);

} // namespace lv
