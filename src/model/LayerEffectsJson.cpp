#include "model/LayerEffectsJson.h"

#include "model/ModelJson.h"

namespace lv {

using namespace modeljson;

namespace {

template <class Effect>
void writeColor(Json& o, const Effect& e)
{
    o["red"] = e.red;
    o["green"] = e.green;
    o["blue"] = e.blue;
    o["opacity"] = e.opacity;
    if (e.enabled) o["enabled"] = *e.enabled;
}

template <class Effect>
void readColor(const Json& o, Effect& e)
{
    e.enabled = optionalBool(o, "enabled");
    e.red = json::requireDouble(o, "red");
    e.green = json::requireDouble(o, "green");
    e.blue = json::requireDouble(o, "blue");
    e.opacity = json::requireDouble(o, "opacity");
}

Json write(const StrokeEffect& e)
{
    Json o{{"size", e.size}, {"inside", e.inside}};
    writeColor(o, e);
    return o;
}

Json write(const ShadowParameters& e)
{
    Json o{{"angle", e.angle}, {"distance", e.distance}, {"blur", e.blur}};
    writeColor(o, e);
    return o;
}

Json write(const ColorOverlayEffect& e)
{
    Json o = Json::object();
    writeColor(o, e);
    return o;
}

Json write(const GlowParameters& e)
{
    Json o{{"size", e.size}};
    writeColor(o, e);
    return o;
}

void read(const Json& o, StrokeEffect& e)
{
    readColor(o, e);
    e.size = json::requireDouble(o, "size");
    e.inside = json::requireBool(o, "inside");
}

void read(const Json& o, ShadowParameters& e)
{
    readColor(o, e);
    e.angle = json::requireDouble(o, "angle");
    e.distance = json::requireDouble(o, "distance");
    e.blur = json::requireDouble(o, "blur");
}

void read(const Json& o, ColorOverlayEffect& e) { readColor(o, e); }

void read(const Json& o, GlowParameters& e)
{
    readColor(o, e);
    e.size = json::requireDouble(o, "size");
}

template <class Effect>
void readMember(const Json& o, std::string_view key, std::optional<Effect>& member)
{
    const Json* value = optionalObjectAt(o, key);
    if (!value) return;
    Effect effect;
    nested(quoted(key), [&] { read(*value, effect); });
    member = effect;
}

template <class Effect>
void writeMember(Json& o, std::string_view key, const std::optional<Effect>& member)
{
    if (member) o[std::string(key)] = write(*member);
}

} // namespace

nlohmann::json toJson(const LayerEffects& effects)
{
    Json o = Json::object();
    writeMember(o, "stroke", effects.stroke);
    writeMember(o, "shadow", effects.shadow);
    writeMember(o, "colorOverlay", effects.colorOverlay);
    writeMember(o, "innerShadow", effects.innerShadow);
    writeMember(o, "outerGlow", effects.outerGlow);
    writeMember(o, "innerGlow", effects.innerGlow);
    return o;
}

Expected<LayerEffects, std::string> layerEffectsFromJson(const nlohmann::json& j)
{
    return decode<LayerEffects>([&] {
        json::requireObject(j, "the layer effects");
        LayerEffects effects;
        readMember(j, "stroke", effects.stroke);
        readMember(j, "shadow", effects.shadow);
        readMember(j, "colorOverlay", effects.colorOverlay);
        readMember(j, "innerShadow", effects.innerShadow);
        readMember(j, "outerGlow", effects.outerGlow);
        readMember(j, "innerGlow", effects.innerGlow);
        return effects;
    });
}

} // namespace lv
