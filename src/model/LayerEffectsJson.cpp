#include "model/LayerEffectsJson.h"

#include "model/ModelJson.h"

namespace lv {

namespace {

constexpr auto strokeFields = json::table<StrokeEffect>("the stroke",
    json::field("enabled", &StrokeEffect::enabled),
    json::field("size", &StrokeEffect::size),
    json::field("red", &StrokeEffect::red),
    json::field("green", &StrokeEffect::green),
    json::field("blue", &StrokeEffect::blue),
    json::field("opacity", &StrokeEffect::opacity),
    json::field("inside", &StrokeEffect::inside));

// The drop shadow and the inner shadow.
constexpr auto shadowFields = json::table<ShadowParameters>("the shadow",
    json::field("enabled", &ShadowParameters::enabled),
    json::field("angle", &ShadowParameters::angle),
    json::field("distance", &ShadowParameters::distance),
    json::field("blur", &ShadowParameters::blur),
    json::field("red", &ShadowParameters::red),
    json::field("green", &ShadowParameters::green),
    json::field("blue", &ShadowParameters::blue),
    json::field("opacity", &ShadowParameters::opacity));

constexpr auto colorOverlayFields = json::table<ColorOverlayEffect>("the colour overlay",
    json::field("enabled", &ColorOverlayEffect::enabled),
    json::field("red", &ColorOverlayEffect::red),
    json::field("green", &ColorOverlayEffect::green),
    json::field("blue", &ColorOverlayEffect::blue),
    json::field("opacity", &ColorOverlayEffect::opacity));

// The outer glow and the inner glow.
constexpr auto glowFields = json::table<GlowParameters>("the glow",
    json::field("enabled", &GlowParameters::enabled),
    json::field("size", &GlowParameters::size),
    json::field("red", &GlowParameters::red),
    json::field("green", &GlowParameters::green),
    json::field("blue", &GlowParameters::blue),
    json::field("opacity", &GlowParameters::opacity));

constexpr auto effectsFields = json::table<LayerEffects>("the layer effects",
    json::field("stroke", &LayerEffects::stroke, json::object(strokeFields)),
    json::field("shadow", &LayerEffects::shadow, json::object<ShadowEffect>(shadowFields)),
    json::field("colorOverlay", &LayerEffects::colorOverlay, json::object(colorOverlayFields)),
    json::field("innerShadow", &LayerEffects::innerShadow, json::object<InnerShadowEffect>(shadowFields)),
    json::field("outerGlow", &LayerEffects::outerGlow, json::object<OuterGlowEffect>(glowFields)),
    json::field("innerGlow", &LayerEffects::innerGlow, json::object<InnerGlowEffect>(glowFields)));

} // namespace

StoredJson toJson(const LayerEffects& effects) { return json::encode(effects, effectsFields); }

Expected<LayerEffects, std::string> layerEffectsFromJson(const nlohmann::json& j) { return json::decode(j, effectsFields); }

} // namespace lv
