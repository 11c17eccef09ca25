#include "model/LayerAdjustmentJson.h"

#include "model/ModelJson.h"

namespace lv {

using namespace modeljson;

namespace {

// ---- readers that throw JsonReadError; the public functions catch it ----

AdjustmentColor readColor(const Json& o)
{
    json::requireObject(o, "the colour");
    return {json::requireDouble(o, "red"), json::requireDouble(o, "green"), json::requireDouble(o, "blue")};
}

AdjustmentColor readColorAt(const Json& o, std::string_view key)
{
    const Json& value = requireObjectAt(o, key);
    return nested(quoted(key), [&] { return readColor(value); });
}

ExposureSettings readExposure(const Json& o)
{
    json::requireObject(o, "the exposure settings");
    return {json::requireDouble(o, "exposure"), json::requireDouble(o, "offset"), json::requireDouble(o, "gamma")};
}

GradientMapSettings readGradientMap(const Json& o)
{
    json::requireObject(o, "the gradient map settings");
    GradientMapSettings s;
    s.shadows = readColorAt(o, "shadows");
    s.highlights = readColorAt(o, "highlights");
    s.reversed = json::requireBool(o, "reversed");
    return s;
}

GrainSettings readGrain(const Json& o)
{
    json::requireObject(o, "the grain settings");
    GrainSettings s;
    s.amount = json::requireDouble(o, "amount");
    s.size = json::requireDouble(o, "size");
    s.roughness = json::requireDouble(o, "roughness");
    s.seed = asUInt32(json::require(o, "seed"), "seed");
    return s;
}

BlackWhiteSettings readBlackWhite(const Json& o)
{
    json::requireObject(o, "the black & white settings");
    BlackWhiteSettings s;
    s.reds = json::requireDouble(o, "reds");
    s.yellows = json::requireDouble(o, "yellows");
    s.greens = json::requireDouble(o, "greens");
    s.cyans = json::requireDouble(o, "cyans");
    s.blues = json::requireDouble(o, "blues");
    s.magentas = json::requireDouble(o, "magentas");
    s.tint = json::requireBool(o, "tint");
    s.tintHue = json::requireDouble(o, "tintHue");
    s.tintSaturation = json::requireDouble(o, "tintSaturation");
    return s;
}

ColorBalanceSettings readColorBalance(const Json& o)
{
    json::requireObject(o, "the color balance settings");
    ColorBalanceSettings s;
    s.shadowCyanRed = json::requireDouble(o, "shadowCyanRed");
    s.shadowMagentaGreen = json::requireDouble(o, "shadowMagentaGreen");
    s.shadowYellowBlue = json::requireDouble(o, "shadowYellowBlue");
    s.midCyanRed = json::requireDouble(o, "midCyanRed");
    s.midMagentaGreen = json::requireDouble(o, "midMagentaGreen");
    s.midYellowBlue = json::requireDouble(o, "midYellowBlue");
    s.highlightCyanRed = json::requireDouble(o, "highlightCyanRed");
    s.highlightMagentaGreen = json::requireDouble(o, "highlightMagentaGreen");
    s.highlightYellowBlue = json::requireDouble(o, "highlightYellowBlue");
    s.preserveLuminosity = json::requireBool(o, "preserveLuminosity");
    return s;
}

LevelsSettings readLevels(const Json& o)
{
    json::requireObject(o, "the levels settings");
    LevelsSettings s;
    s.channel = json::requireEnum(o, "channel", parseLevelsChannel);
    const Json& ranges = requireArrayAt(o, "ranges");
    s.ranges.clear();
    s.ranges.reserve(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        const Json& r = ranges[i];
        if (!r.is_object()) failAt(indexed("ranges", i), "is not an object");
        s.ranges.push_back(nested(indexed("ranges", i), [&] {
            return LevelRange{json::requireDouble(r, "black"), json::requireDouble(r, "gamma"),
                              json::requireDouble(r, "white"), json::requireDouble(r, "outputBlack"),
                              json::requireDouble(r, "outputWhite")};
        }));
    }
    return s;
}

CurvesSettings readCurves(const Json& o)
{
    json::requireObject(o, "the curves settings");
    CurvesSettings s;
    s.channel = json::requireEnum(o, "channel", parseLevelsChannel);
    const Json& channels = requireArrayAt(o, "channels");
    s.channels.clear();
    s.channels.reserve(channels.size());
    for (size_t c = 0; c < channels.size(); ++c) {
        const Json& points = channels[c];
        if (!points.is_array()) failAt(indexed("channels", c), "is not an array");
        Curve curve;
        curve.reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            const std::string where = indexed("channels", c) + "[" + std::to_string(i) + "]";
            const Json& p = points[i];
            if (!p.is_object()) failAt(where, "is not an object");
            curve.push_back(nested(where, [&] { return CurvePoint{json::requireDouble(p, "x"), json::requireDouble(p, "y")}; }));
        }
        s.channels.push_back(std::move(curve));
    }
    return s;
}

// A map stored as [name, object, name, object, ...].
template <class T, class ReadValue>
ColorRangeMap<T> readRangeMap(const Json& o, std::string_view key, ReadValue readValue)
{
    const Json& array = requireArrayAt(o, key);
    if (array.size() % 2 != 0) json::fail(key, "does not hold pairs of a range name and a value");
    ColorRangeMap<T> map;
    for (size_t i = 0; i < array.size(); i += 2) {
        const Json& name = array[i];
        if (!name.is_string()) failAt(indexed(key, i), "is not a range name");
        const auto range = parseColorRange(name.get_ref<const std::string&>());
        if (!range) failAt(indexed(key, i), "has the unknown range \"" + name.get<std::string>() + "\"");
        const Json& value = array[i + 1];
        if (!value.is_object()) failAt(indexed(key, i + 1), "is not an object");
        map.set(*range, nested(indexed(key, i + 1), [&] { return readValue(value); }));
    }
    return map;
}

HueSaturationSettings readHueSaturation(const Json& o)
{
    json::requireObject(o, "the hue/saturation settings");
    HueSaturationSettings s;
    s.range = json::requireEnum(o, "range", parseColorRange);
    s.colorize = json::requireBool(o, "colorize");
    s.invertRange = json::requireBool(o, "invertRange");
    s.adjustments = readRangeMap<RangeAdjustment>(o, "adjustments", [](const Json& v) {
        return RangeAdjustment{json::requireDouble(v, "hue"), json::requireDouble(v, "saturation"),
                               json::requireDouble(v, "lightness")};
    });
    s.bands = readRangeMap<HueBand>(o, "bands", [](const Json& v) {
        return HueBand{json::requireDouble(v, "falloffStart"), json::requireDouble(v, "rangeStart"),
                       json::requireDouble(v, "rangeEnd"), json::requireDouble(v, "falloffEnd")};
    });
    return s;
}

// An optional settings object: absent when the key is missing or null.
template <class Read>
auto readOptionalObject(const Json& o, std::string_view key, Read read) -> std::optional<decltype(read(o))>
{
    const Json* value = optionalObjectAt(o, key);
    if (!value) return std::nullopt;
    return nested(quoted(key), [&] { return read(*value); });
}

LayerAdjustment readAdjustment(const Json& o)
{
    json::requireObject(o, "the adjustment");
    LayerAdjustment a;
    a.kind = json::requireEnum(o, "kind", parseAdjustmentKind);
    a.hue = json::requireDouble(o, "hue");
    a.saturation = json::requireDouble(o, "saturation");
    a.lightness = json::requireDouble(o, "lightness");
    a.colorize = json::requireBool(o, "colorize");
    a.hsvSettings = readOptionalObject(o, "hsvSettings", readHueSaturation);
    a.levels = nested(quoted("levels"), [&] { return readLevels(requireObjectAt(o, "levels")); });
    a.curves = nested(quoted("curves"), [&] { return readCurves(requireObjectAt(o, "curves")); });
    a.exposureSettings = readOptionalObject(o, "exposureSettings", readExposure);
    a.gradientMapSettings = readOptionalObject(o, "gradientMapSettings", readGradientMap);
    a.grainSettings = readOptionalObject(o, "grainSettings", readGrain);
    a.blackWhiteSettings = readOptionalObject(o, "blackWhiteSettings", readBlackWhite);
    a.colorBalanceSettings = readOptionalObject(o, "colorBalanceSettings", readColorBalance);
    a.blurRadius = optionalDouble(o, "blurRadius");
    a.motionAngle = optionalDouble(o, "motionAngle");
    a.motionDistance = optionalDouble(o, "motionDistance");
    a.noiseAmount = optionalDouble(o, "noiseAmount");
    a.noiseGaussian = optionalBool(o, "noiseGaussian");
    a.noiseMonochromatic = optionalBool(o, "noiseMonochromatic");
    if (const Json* seed = json::optional(o, "noiseSeed")) a.noiseSeed = asUInt32(*seed, "noiseSeed");
    return a;
}

Json toJsonValue(const RangeAdjustment& a)
{
    return Json{{"hue", a.hue}, {"saturation", a.saturation}, {"lightness", a.lightness}};
}

Json toJsonValue(const HueBand& b)
{
    return Json{{"falloffStart", b.falloffStart}, {"rangeStart", b.rangeStart}, {"rangeEnd", b.rangeEnd},
                {"falloffEnd", b.falloffEnd}};
}

template <class T>
Json rangeMapToJson(const ColorRangeMap<T>& map)
{
    Json array = Json::array();
    map.forEach([&](ColorRange range, const T& value) {
        array.push_back(std::string(rawValue(range)));
        array.push_back(toJsonValue(value));
    });
    return array;
}

} // namespace

// ---- writers ----

nlohmann::json adjustmentColorToJson(const AdjustmentColor& c)
{
    return Json{{"red", c.red}, {"green", c.green}, {"blue", c.blue}};
}

nlohmann::json toJson(const ExposureSettings& s)
{
    return Json{{"exposure", s.exposure}, {"offset", s.offset}, {"gamma", s.gamma}};
}

nlohmann::json toJson(const GradientMapSettings& s)
{
    return Json{{"shadows", adjustmentColorToJson(s.shadows)},
                {"highlights", adjustmentColorToJson(s.highlights)},
                {"reversed", s.reversed}};
}

nlohmann::json toJson(const GrainSettings& s)
{
    return Json{{"amount", s.amount}, {"size", s.size}, {"roughness", s.roughness}, {"seed", s.seed}};
}

nlohmann::json toJson(const BlackWhiteSettings& s)
{
    return Json{{"reds", s.reds},       {"yellows", s.yellows},   {"greens", s.greens},
                {"cyans", s.cyans},     {"blues", s.blues},       {"magentas", s.magentas},
                {"tint", s.tint},       {"tintHue", s.tintHue},   {"tintSaturation", s.tintSaturation}};
}

nlohmann::json toJson(const ColorBalanceSettings& s)
{
    return Json{{"shadowCyanRed", s.shadowCyanRed},
                {"shadowMagentaGreen", s.shadowMagentaGreen},
                {"shadowYellowBlue", s.shadowYellowBlue},
                {"midCyanRed", s.midCyanRed},
                {"midMagentaGreen", s.midMagentaGreen},
                {"midYellowBlue", s.midYellowBlue},
                {"highlightCyanRed", s.highlightCyanRed},
                {"highlightMagentaGreen", s.highlightMagentaGreen},
                {"highlightYellowBlue", s.highlightYellowBlue},
                {"preserveLuminosity", s.preserveLuminosity}};
}

nlohmann::json toJson(const LevelsSettings& s)
{
    Json ranges = Json::array();
    for (const LevelRange& r : s.ranges)
        ranges.push_back(Json{{"black", r.black}, {"gamma", r.gamma}, {"white", r.white},
                              {"outputBlack", r.outputBlack}, {"outputWhite", r.outputWhite}});
    return Json{{"channel", std::string(rawValue(s.channel))}, {"ranges", std::move(ranges)}};
}

nlohmann::json toJson(const CurvesSettings& s)
{
    Json channels = Json::array();
    for (const Curve& curve : s.channels) {
        Json points = Json::array();
        for (const CurvePoint& p : curve) points.push_back(Json{{"x", p.x}, {"y", p.y}});
        channels.push_back(std::move(points));
    }
    return Json{{"channel", std::string(rawValue(s.channel))}, {"channels", std::move(channels)}};
}

nlohmann::json toJson(const HueSaturationSettings& s)
{
    return Json{{"range", std::string(rawValue(s.range))},
                {"colorize", s.colorize},
                {"invertRange", s.invertRange},
                {"adjustments", rangeMapToJson(s.adjustments)},
                {"bands", rangeMapToJson(s.bands)}};
}

nlohmann::json toJson(const LayerAdjustment& a)
{
    Json o{{"kind", std::string(rawValue(a.kind))},
           {"hue", a.hue},
           {"saturation", a.saturation},
           {"lightness", a.lightness},
           {"colorize", a.colorize},
           {"levels", toJson(a.levels)},
           {"curves", toJson(a.curves)}};
    // Absent optional fields write no key, never null.
    if (a.hsvSettings) o["hsvSettings"] = toJson(*a.hsvSettings);
    if (a.exposureSettings) o["exposureSettings"] = toJson(*a.exposureSettings);
    if (a.gradientMapSettings) o["gradientMapSettings"] = toJson(*a.gradientMapSettings);
    if (a.grainSettings) o["grainSettings"] = toJson(*a.grainSettings);
    if (a.blackWhiteSettings) o["blackWhiteSettings"] = toJson(*a.blackWhiteSettings);
    if (a.colorBalanceSettings) o["colorBalanceSettings"] = toJson(*a.colorBalanceSettings);
    if (a.blurRadius) o["blurRadius"] = *a.blurRadius;
    if (a.motionAngle) o["motionAngle"] = *a.motionAngle;
    if (a.motionDistance) o["motionDistance"] = *a.motionDistance;
    if (a.noiseAmount) o["noiseAmount"] = *a.noiseAmount;
    if (a.noiseGaussian) o["noiseGaussian"] = *a.noiseGaussian;
    if (a.noiseMonochromatic) o["noiseMonochromatic"] = *a.noiseMonochromatic;
    if (a.noiseSeed) o["noiseSeed"] = *a.noiseSeed;
    return o;
}

// ---- readers at the module border ----

Expected<LayerAdjustment, std::string> layerAdjustmentFromJson(const nlohmann::json& j)
{
    return decode<LayerAdjustment>([&] { return readAdjustment(j); });
}

Expected<LevelsSettings, std::string> levelsSettingsFromJson(const nlohmann::json& j)
{
    return decode<LevelsSettings>([&] { return readLevels(j); });
}

Expected<CurvesSettings, std::string> curvesSettingsFromJson(const nlohmann::json& j)
{
    return decode<CurvesSettings>([&] { return readCurves(j); });
}

Expected<HueSaturationSettings, std::string> hueSaturationSettingsFromJson(const nlohmann::json& j)
{
    return decode<HueSaturationSettings>([&] { return readHueSaturation(j); });
}

Expected<AdjustmentColor, std::string> adjustmentColorFromJson(const nlohmann::json& j)
{
    return decode<AdjustmentColor>([&] { return readColor(j); });
}

Expected<ExposureSettings, std::string> exposureSettingsFromJson(const nlohmann::json& j)
{
    return decode<ExposureSettings>([&] { return readExposure(j); });
}

Expected<GradientMapSettings, std::string> gradientMapSettingsFromJson(const nlohmann::json& j)
{
    return decode<GradientMapSettings>([&] { return readGradientMap(j); });
}

Expected<GrainSettings, std::string> grainSettingsFromJson(const nlohmann::json& j)
{
    return decode<GrainSettings>([&] { return readGrain(j); });
}

Expected<BlackWhiteSettings, std::string> blackWhiteSettingsFromJson(const nlohmann::json& j)
{
    return decode<BlackWhiteSettings>([&] { return readBlackWhite(j); });
}

Expected<ColorBalanceSettings, std::string> colorBalanceSettingsFromJson(const nlohmann::json& j)
{
    return decode<ColorBalanceSettings>([&] { return readColorBalance(j); });
}

} // namespace lv
