#include "model/LayerBlendMode.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace lv {
namespace {

TEST(LayerBlendMode, TwentyFourStoredNamesInMenuOrder)
{
    const char* expected[] = {"Normal",      "Darken",       "Multiply",   "Color Burn", "Linear Burn",
                              "Lighten",     "Screen",       "Color Dodge", "Linear Dodge (Add)",
                              "Overlay",     "Soft Light",   "Hard Light", "Vivid Light", "Linear Light",
                              "Pin Light",   "Hard Mix",     "Difference", "Exclusion",   "Subtract",
                              "Divide",      "Hue",          "Saturation", "Color",       "Luminosity"};
    ASSERT_EQ(std::size(expected), allLayerBlendModes.size());
    for (size_t i = 0; i < allLayerBlendModes.size(); ++i) {
        EXPECT_EQ(rawValue(allLayerBlendModes[i]), expected[i]);
        EXPECT_EQ(parseLayerBlendMode(expected[i]), allLayerBlendModes[i]);
    }
    EXPECT_EQ(allLayerBlendModes.front(), LayerBlendMode::normal);
    EXPECT_EQ(allLayerBlendModes[8], LayerBlendMode::linearDodge);
    EXPECT_EQ(allLayerBlendModes.back(), LayerBlendMode::luminosity);
}

TEST(LayerBlendMode, ParsingIsExactAndCaseSensitive)
{
    for (const char* raw : {"multiply", "Linear Dodge", "Linear Dodge (add)", " Normal", "Normal ", ""})
        EXPECT_FALSE(parseLayerBlendMode(raw)) << raw;
}

TEST(LayerBlendMode, JsonRoundTripAndErrors)
{
    for (LayerBlendMode mode : allLayerBlendModes) {
        const auto back = layerBlendModeFromJson(nlohmann::json::parse(toJson(mode).dump()));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, mode);
    }
    for (const nlohmann::json& bad : {nlohmann::json("Plus Lighter"), nlohmann::json(2), nlohmann::json(nullptr)})
        EXPECT_FALSE(layerBlendModeFromJson(bad)) << bad.dump();
}

} // namespace
} // namespace lv
