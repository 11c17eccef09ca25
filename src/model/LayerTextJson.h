#pragma once
// Stored form of a text layer's style (the picture is the layer's image file).
// "boxSize" is [width, height]; "boxSize", "colorRuns" and "fontRuns" are
// written only when present and read as absent when missing or null; every
// other key is required. Reading does not validate: users of a decoded style
// check it with `LayerTextStyle::isValid`. Writing refuses a number that is
// not finite, naming the way down to it.

#include "model/LayerText.h"
#include "platform/base/StoredJson.h"

#include <string>

namespace lv {

StoredJson toJson(const LayerTextStyle& style);
Expected<LayerTextStyle, std::string> layerTextStyleFromJson(const nlohmann::json& json);

} // namespace lv
