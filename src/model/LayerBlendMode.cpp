#include "model/LayerBlendMode.h"

#include "model/RawValueNames.h"

#include <nlohmann/json.hpp>

namespace lv {

namespace {

// Indexed by the enumeration's value; the order is the stored order.
constexpr std::array<std::string_view, layerBlendModeCount> rawValues = {
    "Normal",     "Darken",     "Multiply",           "Color Burn", "Linear Burn", "Lighten",
    "Screen",     "Color Dodge", "Linear Dodge (Add)", "Overlay",    "Soft Light",  "Hard Light",
    "Vivid Light", "Linear Light", "Pin Light",        "Hard Mix",   "Difference",  "Exclusion",
    "Subtract",   "Divide",     "Hue",                "Saturation", "Color",       "Luminosity",
};

} // namespace

std::string_view rawValue(LayerBlendMode mode)
{
    const auto index = static_cast<size_t>(mode);
    return index < rawValues.size() ? rawValues[index] : rawValues[0];
}

std::optional<LayerBlendMode> parseLayerBlendMode(std::string_view raw)
{
    return enumFromRawValue<LayerBlendMode>(rawValues, raw);
}

nlohmann::json toJson(LayerBlendMode mode) { return std::string(rawValue(mode)); }

Expected<LayerBlendMode, std::string> layerBlendModeFromJson(const nlohmann::json& value)
{
    if (!value.is_string()) return unexpected(std::string("the blend mode is not a string"));
    const auto parsed = parseLayerBlendMode(value.get_ref<const std::string&>());
    if (!parsed) return unexpected("the blend mode \"" + value.get<std::string>() + "\" is unknown");
    return *parsed;
}

} // namespace lv
