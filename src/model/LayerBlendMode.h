#pragma once
// The 24 blend modes of a layer. Each raw value is at once the title shown in
// menus and the name stored in project files; the case order is the order of
// the blend-mode menu and of stepping through the modes.

#include "platform/base/Expected.h"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lv {

enum class LayerBlendMode : uint8_t {
    normal,
    darken,
    multiply,
    colorBurn,
    linearBurn,
    lighten,
    screen,
    colorDodge,
    linearDodge,
    overlay,
    softLight,
    hardLight,
    vividLight,
    linearLight,
    pinLight,
    hardMix,
    difference,
    exclusion,
    subtract,
    divide,
    hue,
    saturation,
    color,
    luminosity,
};

inline constexpr int layerBlendModeCount = 24;

// Every mode in menu order.
inline constexpr std::array<LayerBlendMode, layerBlendModeCount> allLayerBlendModes = [] {
    std::array<LayerBlendMode, layerBlendModeCount> all{};
    for (int i = 0; i < layerBlendModeCount; ++i) all[i] = static_cast<LayerBlendMode>(i);
    return all;
}();

std::string_view rawValue(LayerBlendMode mode);
// Exact, case-sensitive match of one of the 24 raw values; nothing otherwise.
std::optional<LayerBlendMode> parseLayerBlendMode(std::string_view raw);

// Stored form: the raw value string.
nlohmann::json toJson(LayerBlendMode mode);
Expected<LayerBlendMode, std::string> layerBlendModeFromJson(const nlohmann::json& json);

} // namespace lv
