#include "model/LayerTransform.h"

#include "platform/base/JsonRead.h"

namespace lv {

namespace {

using Json = nlohmann::json;

// A point or a size: an array of exactly two numbers.
std::array<double, 2> readPair(const Json& object, std::string_view key)
{
    const Json& value = json::require(object, key);
    if (!value.is_array() || value.size() != 2) json::fail(key, "is not an array of two numbers");
    return {json::asDouble(value[0], key), json::asDouble(value[1], key)};
}

} // namespace

nlohmann::json toJson(LayerSampling sampling) { return std::string(rawValue(sampling)); }

Expected<LayerSampling, std::string> layerSamplingFromJson(const nlohmann::json& value)
{
    if (!value.is_string()) return unexpected(std::string("the sampling is not a string"));
    const auto parsed = parseLayerSampling(value.get_ref<const std::string&>());
    if (!parsed) return unexpected("the sampling \"" + value.get<std::string>() + "\" is unknown");
    return *parsed;
}

nlohmann::json toJson(const LayerTransform& t)
{
    return Json{{"origin", {t.origin.x, t.origin.y}},
                {"size", {t.size.width, t.size.height}},
                {"rotation", t.rotation},
                {"flipX", t.flipX},
                {"flipY", t.flipY},
                {"sampling", toJson(t.sampling)}};
}

Expected<LayerTransform, std::string> layerTransformFromJson(const nlohmann::json& value)
{
    try {
        json::requireObject(value, "the layer transform");
        LayerTransform t;
        const auto origin = readPair(value, "origin");
        const auto size = readPair(value, "size");
        t.origin = {origin[0], origin[1]};
        t.size = {size[0], size[1]};
        t.rotation = json::requireDouble(value, "rotation");
        t.flipX = json::requireBool(value, "flipX");
        t.flipY = json::requireBool(value, "flipY");
        t.sampling = json::requireEnum(value, "sampling", parseLayerSampling);
        return t;
    } catch (const json::JsonReadError& e) {
        return unexpected(std::string(e.what()));
    }
}

} // namespace lv
