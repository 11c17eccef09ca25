#pragma once
// Stored form of a shape layer's style (the picture is the layer's image
// file): "kind" by raw value, the colour, "cornerRadius" and, for lines,
// "lineWidth", "start" and "end" (points as [x, y]). The line keys are written
// only when present and read as absent when missing or null; the others are
// required. No defaults, no range checks; unknown keys are ignored. Writing
// refuses a number that is not finite, naming its key.

#include "model/LayerShape.h"
#include "platform/base/StoredJson.h"

#include <string>

namespace lv {

StoredJson toJson(const LayerShapeStyle& style);
Expected<LayerShapeStyle, std::string> layerShapeStyleFromJson(const nlohmann::json& json);

} // namespace lv
