#include "model/CanvasGuide.h"

#include "platform/base/JsonRead.h"

namespace lv {

std::string_view rawValue(CanvasGuide::Axis axis)
{
    return axis == CanvasGuide::Axis::vertical ? "vertical" : "horizontal";
}

std::optional<CanvasGuide::Axis> parseGuideAxis(std::string_view raw)
{
    if (raw == "horizontal") return CanvasGuide::Axis::horizontal;
    if (raw == "vertical") return CanvasGuide::Axis::vertical;
    return std::nullopt;
}

nlohmann::json toJson(const CanvasGuide& guide)
{
    return nlohmann::json{
        {"id", guide.id.toString()}, {"axis", std::string(rawValue(guide.axis))}, {"position", guide.position}};
}

Expected<CanvasGuide, std::string> canvasGuideFromJson(const nlohmann::json& value)
{
    try {
        json::requireObject(value, "the guide");
        CanvasGuide guide;
        guide.id = json::requireUuid(value, "id");
        guide.axis = json::requireEnum(value, "axis", parseGuideAxis);
        guide.position = json::requireDouble(value, "position");
        return guide;
    } catch (const json::JsonReadError& e) {
        return unexpected(std::string(e.what()));
    }
}

} // namespace lv
