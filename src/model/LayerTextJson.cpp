#include "model/LayerTextJson.h"

#include "model/ModelJson.h"

namespace lv {

using namespace modeljson;

namespace {

template <class Run, class ReadRun>
std::optional<std::vector<Run>> readRuns(const Json& o, std::string_view key, ReadRun readRun)
{
    const Json* array = optionalArrayAt(o, key);
    if (!array) return std::nullopt;
    std::vector<Run> runs;
    runs.reserve(array->size());
    for (size_t i = 0; i < array->size(); ++i) {
        const Json& run = (*array)[i];
        if (!run.is_object()) failAt(indexed(key, i), "is not an object");
        runs.push_back(nested(indexed(key, i), [&] { return readRun(run); }));
    }
    return runs;
}

LayerTextStyle readStyle(const Json& o)
{
    json::requireObject(o, "the text style");
    LayerTextStyle s;
    s.content = json::requireString(o, "content");
    s.fontName = json::requireString(o, "fontName");
    s.fontSize = json::requireDouble(o, "fontSize");
    s.red = json::requireDouble(o, "red");
    s.green = json::requireDouble(o, "green");
    s.blue = json::requireDouble(o, "blue");
    s.alignment = json::requireEnum(o, "alignment", parseTextAlignment);
    s.tracking = json::requireDouble(o, "tracking");
    s.leading = json::requireDouble(o, "leading");
    if (const Json* box = json::optional(o, "boxSize")) {
        const auto [width, height] = asPair(*box, "boxSize");
        s.boxSize = gfx::Size{width, height};
    }
    s.colorRuns = readRuns<LayerTextColorRun>(o, "colorRuns", [](const Json& run) {
        return LayerTextColorRun{requireInt64(run, "location"), requireInt64(run, "length"),
                                 json::requireDouble(run, "red"), json::requireDouble(run, "green"),
                                 json::requireDouble(run, "blue")};
    });
    s.fontRuns = readRuns<LayerTextFontRun>(o, "fontRuns", [](const Json& run) {
        return LayerTextFontRun{requireInt64(run, "location"), requireInt64(run, "length"),
                                json::requireString(run, "fontName")};
    });
    return s;
}

} // namespace

nlohmann::json toJson(const LayerTextStyle& s)
{
    Json o{{"content", s.content},     {"fontName", s.fontName},
           {"fontSize", s.fontSize},   {"red", s.red},
           {"green", s.green},         {"blue", s.blue},
           {"alignment", std::string(rawValue(s.alignment))},
           {"tracking", s.tracking},   {"leading", s.leading}};
    if (s.boxSize) o["boxSize"] = Json::array({s.boxSize->width, s.boxSize->height});
    if (s.colorRuns) {
        Json runs = Json::array();
        for (const LayerTextColorRun& r : *s.colorRuns)
            runs.push_back(Json{{"location", r.location}, {"length", r.length}, {"red", r.red},
                                {"green", r.green}, {"blue", r.blue}});
        o["colorRuns"] = std::move(runs);
    }
    if (s.fontRuns) {
        Json runs = Json::array();
        for (const LayerTextFontRun& r : *s.fontRuns)
            runs.push_back(Json{{"location", r.location}, {"length", r.length}, {"fontName", r.fontName}});
        o["fontRuns"] = std::move(runs);
    }
    return o;
}

Expected<LayerTextStyle, std::string> layerTextStyleFromJson(const nlohmann::json& j)
{
    return decode<LayerTextStyle>([&] { return readStyle(j); });
}

} // namespace lv
