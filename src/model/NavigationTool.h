#pragma once
// The tool the user works with. Each raw value is the tool's name and the
// form in which it is compared and stored. Erasing, object selection and
// smudge or liquify are modes of the brush, wand and blur tools, not tools.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lv {

enum class NavigationTool : uint8_t {
    move,
    marquee,
    lasso,
    wand,
    crop,
    brush,
    spotHealing,
    cloneStamp,
    blur,
    gradient,
    shape,
    type,
    eyedropper,
    hand,
    zoom,
    idle,
};

inline constexpr int navigationToolCount = 16;

inline constexpr std::array<NavigationTool, navigationToolCount> allNavigationTools = [] {
    std::array<NavigationTool, navigationToolCount> all{};
    for (int i = 0; i < navigationToolCount; ++i) all[i] = static_cast<NavigationTool>(i);
    return all;
}();

std::string_view rawValue(NavigationTool tool);
// Exact, case-sensitive match; nothing for any other text.
std::optional<NavigationTool> parseNavigationTool(std::string_view raw);

// Brush, spot healing, clone stamp and blur: tools that paint with a brush tip.
bool isPainting(NavigationTool tool);
// Marquee, lasso and wand.
bool isSelection(NavigationTool tool);

// The name of the symbol image on the tool's button (idle shows zoom's).
std::string_view symbolName(NavigationTool tool);
// The button's help tag: the tool's name, its key and any second function.
std::string_view helpText(NavigationTool tool);

} // namespace lv
