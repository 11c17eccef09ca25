#pragma once
// Stored form of a shape layer's style (the picture is the layer's image
// file): "kind" by raw value, the colour, "cornerRadius" and, for lines,
// "lineWidth", "start" and "end" (points as [x, y]). The line keys are written
// only when present and read as absent when missing or null; the others are
// required. No defaults, no range checks; unknown keys are ignored.

#include "model/LayerShape.h"
#include "platform/base/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace lv {

nlohmann::json toJson(const LayerShapeStyle& style);
Expected<LayerShapeStyle, std::string> layerShapeStyleFromJson(const nlohmann::json& json);

} // namespace lv
