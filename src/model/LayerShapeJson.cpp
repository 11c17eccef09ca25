/*
 * Writes and reads a shape style through one table of fields, so both directions share the same
 * keys and codecs.
 */
#include "model/LayerShapeJson.h"

#include "model/ModelJson.h"

namespace lv {

namespace {

// The quoted keys are the stored format: renaming one would make styles already stored unreadable,
// as required keys would be missing.
constexpr auto styleFields = json::table<LayerShapeStyle>("the shape style",
    json::field("kind", &LayerShapeStyle::kind, json::enumeration(parseShapeKind)),
    json::field("red", &LayerShapeStyle::red),
    json::field("green", &LayerShapeStyle::green),
    json::field("blue", &LayerShapeStyle::blue),
    json::field("cornerRadius", &LayerShapeStyle::cornerRadius),
    json::field("lineWidth", &LayerShapeStyle::lineWidth),
    json::field("start", &LayerShapeStyle::start, modeljson::pointCodec),
    json::field("end", &LayerShapeStyle::end, modeljson::pointCodec));

} // namespace

StoredJson toJson(const LayerShapeStyle& style) { return json::encode(style, styleFields); }

Expected<LayerShapeStyle, std::string> layerShapeStyleFromJson(const nlohmann::json& j) { return json::decode(j, styleFields); }

} // namespace lv
