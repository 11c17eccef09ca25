#include "model/CanvasGuide.h"

#include "platform/base/JsonFields.h"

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

namespace {

constexpr auto guideFields = json::table<CanvasGuide>("the guide",
    json::field("id", &CanvasGuide::id),
    json::field("axis", &CanvasGuide::axis, json::enumeration(parseGuideAxis)),
    json::field("position", &CanvasGuide::position));

} // namespace

StoredJson toJson(const CanvasGuide& guide) { return json::encode(guide, guideFields); }

Expected<CanvasGuide, std::string> canvasGuideFromJson(const nlohmann::json& value) { return json::decode(value, guideFields); }

} // namespace lv
