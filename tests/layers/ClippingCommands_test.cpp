#include "layers/ClippingCommands.h"
#include "layers/LayerState.h"
#include "support/LayerCommandFixture.h"

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

class ClippingCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        ImageLayer adjustment = ImageLayer::blank("Adj", 100, 80);
        adjustment.adjustment = LayerAdjustment{};
        ImageLayer folder = folderLayer("F");
        ImageLayer inner = pixelLayer("lowest in F");
        inner.parentID = folder.id;
        open({pixelLayer("Base"), pixelLayer("A"), pixelLayer("B"), folder, pixelLayer("above F"), inner, adjustment,
              pixelLayer("above Adj")});
    }
};

TEST_F(ClippingCommands, Availability)
{
    struct Case {
        const char* layer;
        bool available;
    } cases[] = {
        {"Base", false},          // lowest of the top level
        {"A", true},
        {"F", false},             // a folder
        {"above F", false},       // its lower neighbour is a folder
        {"lowest in F", false},   // lowest of its folder
        {"above Adj", false},     // an adjustment layer cannot be a source
    };
    for (const Case& c : cases) EXPECT_EQ(canToggleClippingMask(session, id(c.layer)), c.available) << c.layer;

    layerState(session).renamingLayerID.set(id("A")); // a modal edit
    EXPECT_FALSE(canToggleClippingMask(session, id("A")));
}

TEST_F(ClippingCommands, ToggleJoinsTheGroupAndReleasesUpward)
{
    toggleClippingMask(session, id("A"));
    toggleClippingMask(session, id("B"));
    EXPECT_EQ(nameOf(layer("A").maskSourceID), "Base");
    EXPECT_EQ(nameOf(layer("B").maskSourceID), "Base"); // the group's base, not the layer below
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Create Clipping Mask", "Create Clipping Mask"}));

    // An existing link reports success without a new step.
    EXPECT_TRUE(createClippingMask(session, id("Base"), id("A")));
    EXPECT_EQ(undoNames().size(), 2u);
    // A link that would close a loop is refused.
    EXPECT_FALSE(createClippingMask(session, id("A"), id("Base")));

    // Releasing the lowest member releases the members above it too.
    toggleClippingMask(session, id("A"));
    EXPECT_FALSE(layer("A").maskSourceID);
    EXPECT_FALSE(layer("B").maskSourceID);
    EXPECT_EQ(undoNames().back(), "Release Clipping Mask");
    undoAll();
    EXPECT_FALSE(layer("A").maskSourceID);
}

TEST_F(ClippingCommands, ReleasingAMiddleMemberKeepsTheLowerOneClipped)
{
    toggleClippingMask(session, id("A"));
    toggleClippingMask(session, id("B"));
    releaseClippingMask(session, id("B"));
    EXPECT_EQ(nameOf(layer("A").maskSourceID), "Base");
    EXPECT_FALSE(layer("B").maskSourceID);
}

} // namespace
} // namespace lv
