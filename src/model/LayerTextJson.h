#pragma once
// Stored form of a text layer's style (the picture is the layer's image file).
// "boxSize" is [width, height]; "boxSize", "colorRuns" and "fontRuns" are
// written only when present and read as absent when missing or null; every
// other key is required. Reading does not validate: users of a decoded style
// check it with `LayerTextStyle::isValid`.

#include "model/LayerText.h"
#include "platform/base/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace lv {

nlohmann::json toJson(const LayerTextStyle& style);
Expected<LayerTextStyle, std::string> layerTextStyleFromJson(const nlohmann::json& json);

} // namespace lv
