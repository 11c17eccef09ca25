#include "model/LayerShapeJson.h"

#include "model/ModelJson.h"

namespace lv {

using namespace modeljson;

namespace {

std::optional<gfx::Point> optionalPoint(const Json& o, std::string_view key)
{
    const Json* value = json::optional(o, key);
    if (!value) return std::nullopt;
    const auto [x, y] = asPair(*value, key);
    return gfx::Point{x, y};
}

} // namespace

nlohmann::json toJson(const LayerShapeStyle& s)
{
    Json o{{"kind", std::string(rawValue(s.kind))},
           {"red", s.red},
           {"green", s.green},
           {"blue", s.blue},
           {"cornerRadius", s.cornerRadius}};
    if (s.lineWidth) o["lineWidth"] = *s.lineWidth;
    if (s.start) o["start"] = Json::array({s.start->x, s.start->y});
    if (s.end) o["end"] = Json::array({s.end->x, s.end->y});
    return o;
}

Expected<LayerShapeStyle, std::string> layerShapeStyleFromJson(const nlohmann::json& j)
{
    return decode<LayerShapeStyle>([&] {
        json::requireObject(j, "the shape style");
        LayerShapeStyle s;
        s.kind = json::requireEnum(j, "kind", parseShapeKind);
        s.red = json::requireDouble(j, "red");
        s.green = json::requireDouble(j, "green");
        s.blue = json::requireDouble(j, "blue");
        s.cornerRadius = json::requireDouble(j, "cornerRadius");
        s.lineWidth = optionalDouble(j, "lineWidth");
        s.start = optionalPoint(j, "start");
        s.end = optionalPoint(j, "end");
        return s;
    });
}

} // namespace lv
