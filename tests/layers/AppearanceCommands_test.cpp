#include "layers/AppearanceCommands.h"
#include "layers/LayerState.h"
#include "support/LayerCommandFixture.h"

#include <cmath>
#include <limits>

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

class AppearanceCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        open({pixelLayer("A"), pixelLayer("B"), folderLayer("F")});
        select({"A"});
    }
};

TEST_F(AppearanceCommands, AnOpacityDragIsOneStepAndADragBackIsNone)
{
    beginOpacityEdit(session);
    for (int step = 1; step <= 20; ++step) setActiveLayerOpacity(session, 1.0 - 0.03 * step);
    commitOpacityEdit(session);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Layer Opacity"}));
    EXPECT_DOUBLE_EQ(layer("A").opacity, 0.4);
    undoAll();
    EXPECT_EQ(layer("A").opacity, 1.0);

    open({pixelLayer("A")});
    select({"A"});
    beginOpacityEdit(session);
    for (int step = 1; step <= 20; ++step) setActiveLayerOpacity(session, 1.0 - 0.03 * step);
    for (int step = 19; step >= 0; --step) setActiveLayerOpacity(session, 1.0 - 0.03 * step);
    commitOpacityEdit(session);
    EXPECT_TRUE(undoNames().empty());
    EXPECT_EQ(session.history().depth(), 0);
}

TEST_F(AppearanceCommands, ASecondBeginKeepsTheFirstCapturedState)
{
    beginOpacityEdit(session);
    setActiveLayerOpacity(session, 0.5);
    beginOpacityEdit(session);
    setActiveLayerOpacity(session, 0.25);
    commitOpacityEdit(session);
    EXPECT_EQ(undoNames().size(), 1u);
    EXPECT_EQ(session.history().depth(), 0);
    undoAll();
    EXPECT_EQ(layer("A").opacity, 1.0);
}

TEST_F(AppearanceCommands, DirectOpacityIsClampedAndIgnoresNonFiniteValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value, stored;
    } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.5, 0.5}, {inf, 0.5}, {nan, 0.5}};
    for (const Case& c : cases) {
        setActiveLayerOpacity(session, c.value);
        EXPECT_EQ(layer("A").opacity, c.stored) << c.value;
    }
    // 1.7 stores 1, which the layer already had: no step for it.
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Layer Opacity", "Layer Opacity"}));
}

TEST_F(AppearanceCommands, DigitKeysChangeOnlyLayersThatDiffer)
{
    setActiveLayerOpacity(session, 0.5);
    select({"B"});
    setActiveLayerOpacity(session, 0.3);
    select({"A", "B"});
    const size_t before = undoNames().size();
    setSelectedLayersOpacity(session, 0.3);
    EXPECT_EQ(undoNames().size(), before + 1);
    EXPECT_EQ(layer("A").opacity, 0.3);
    undoAll();
    select({"A", "B"});
    setSelectedLayersOpacity(session, 1.0);
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(AppearanceCommands, CyclingBlendModesWrapsAndIsRefusedOnFoldersAndSeveralLayers)
{
    cycleBlendMode(session, false);
    EXPECT_EQ(layer("A").blendMode, LayerBlendMode::luminosity);
    cycleBlendMode(session, true);
    EXPECT_EQ(layer("A").blendMode, LayerBlendMode::normal);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Layer Blend Mode", "Layer Blend Mode"}));

    select({"F"});
    cycleBlendMode(session, true);
    EXPECT_EQ(layer("F").blendMode, LayerBlendMode::normal);
    select({"A", "B"});
    cycleBlendMode(session, true);
    EXPECT_EQ(layer("A").blendMode, LayerBlendMode::normal);
    EXPECT_EQ(undoNames().size(), 2u);
}

TEST_F(AppearanceCommands, PreviewShowsOnlyOnTheActiveLayerAndChoosingEndsIt)
{
    int refreshes = 0;
    session.notices.refreshCanvasPreview.set([&] { ++refreshes; });

    previewBlendMode(session, LayerBlendMode::multiply, id("A"));
    EXPECT_EQ(effectiveBlendMode(session, layer("A")), LayerBlendMode::multiply);
    EXPECT_EQ(layer("A").blendMode, LayerBlendMode::normal);
    EXPECT_TRUE(undoNames().empty());

    // A preview left for a layer that is no longer active draws nothing differently.
    select({"B"});
    EXPECT_EQ(effectiveBlendMode(session, layer("A")), LayerBlendMode::normal);
    previewBlendMode(session, LayerBlendMode::screen, id("A")); // not the active layer: cleared
    EXPECT_FALSE(layerState(session).blendPreview.get());
    EXPECT_EQ(refreshes, 2);

    // Choosing the current mode ends the preview and records nothing.
    previewBlendMode(session, LayerBlendMode::multiply, id("B"));
    setActiveLayerBlendMode(session, LayerBlendMode::normal);
    EXPECT_FALSE(layerState(session).blendPreview.get());
    EXPECT_TRUE(undoNames().empty());

    setActiveLayerBlendMode(session, LayerBlendMode::linearDodge);
    EXPECT_EQ(layer("B").blendMode, LayerBlendMode::linearDodge);
}

} // namespace
} // namespace lv
