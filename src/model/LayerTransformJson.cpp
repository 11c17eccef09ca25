#include "model/LayerTransform.h"

#include "model/ModelJson.h"

namespace lv {

namespace {

constexpr auto transformFields = json::table<LayerTransform>("the layer transform",
    json::field("origin", &LayerTransform::origin, modeljson::pointCodec),
    json::field("size", &LayerTransform::size, modeljson::sizeCodec),
    json::field("rotation", &LayerTransform::rotation),
    json::field("flipX", &LayerTransform::flipX),
    json::field("flipY", &LayerTransform::flipY),
    json::field("sampling", &LayerTransform::sampling, json::enumeration(parseLayerSampling)));

} // namespace

nlohmann::json toJson(LayerSampling sampling) { return std::string(rawValue(sampling)); }

Expected<LayerSampling, std::string> layerSamplingFromJson(const nlohmann::json& value)
{
    if (!value.is_string()) return unexpected(std::string("the sampling is not a string"));
    const auto parsed = parseLayerSampling(value.get_ref<const std::string&>());
    if (!parsed) return unexpected("the sampling \"" + value.get<std::string>() + "\" is unknown");
    return *parsed;
}

StoredJson toJson(const LayerTransform& transform) { return json::encode(transform, transformFields); }

Expected<LayerTransform, std::string> layerTransformFromJson(const nlohmann::json& value)
{
    return json::decode(value, transformFields);
}

} // namespace lv
