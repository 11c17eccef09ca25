#pragma once
// Stored forms of an adjustment layer's settings: the "adjustment" object of a
// layer record and the settings objects nested in it. Keys are the field
// names; enumerations are stored by raw value. Reading is strict (a missing
// required key, a wrong type or an unknown name is an error naming the key)
// and keeps values as stored: ranges are `isValid`'s business. Optional keys
// that are missing or null read as absent; unknown keys are ignored.
// Writing refuses a number that is not finite, naming its key.

#include "model/LayerAdjustment.h"
#include "platform/base/StoredJson.h"

#include <string>

namespace lv {

StoredJson toJson(const LayerAdjustment& adjustment);
Expected<LayerAdjustment, std::string> layerAdjustmentFromJson(const nlohmann::json& json);

StoredJson toJson(const LevelsSettings& settings);
Expected<LevelsSettings, std::string> levelsSettingsFromJson(const nlohmann::json& json);

StoredJson toJson(const CurvesSettings& settings);
Expected<CurvesSettings, std::string> curvesSettingsFromJson(const nlohmann::json& json);

// The two range maps are stored as flat arrays of alternating range names and
// value objects; on reading, a later pair for the same range wins.
StoredJson toJson(const HueSaturationSettings& settings);
Expected<HueSaturationSettings, std::string> hueSaturationSettingsFromJson(const nlohmann::json& json);

// {"red", "green", "blue"}: the adjustment colour form.
StoredJson adjustmentColorToJson(const AdjustmentColor& color);
Expected<AdjustmentColor, std::string> adjustmentColorFromJson(const nlohmann::json& json);

// Every key of these five is required.
StoredJson toJson(const ExposureSettings& settings);
Expected<ExposureSettings, std::string> exposureSettingsFromJson(const nlohmann::json& json);
StoredJson toJson(const GradientMapSettings& settings);
Expected<GradientMapSettings, std::string> gradientMapSettingsFromJson(const nlohmann::json& json);
StoredJson toJson(const GrainSettings& settings);
Expected<GrainSettings, std::string> grainSettingsFromJson(const nlohmann::json& json);
StoredJson toJson(const BlackWhiteSettings& settings);
Expected<BlackWhiteSettings, std::string> blackWhiteSettingsFromJson(const nlohmann::json& json);
StoredJson toJson(const ColorBalanceSettings& settings);
Expected<ColorBalanceSettings, std::string> colorBalanceSettingsFromJson(const nlohmann::json& json);

} // namespace lv
