#include "model/ClippingGroups.h"
#include "model/LayerTreeEdits.h"
#include "LayerListHelpers.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

using Names = std::vector<std::string>;

Names runNames(const std::vector<ImageLayer>& layers, const std::vector<Uuid>& run)
{
    Names out;
    for (const Uuid& id : run) out.push_back(nameOf(layers, id));
    return out;
}

TEST(ClippingGroups, BaseForALayer)
{
    const ImageLayer base = makeLayer("B");
    const ImageLayer f = makeFolder("F");
    ImageLayer adjustment = ImageLayer::blank("Adj", 4, 4);
    adjustment.adjustment = LayerAdjustment{};
    const std::vector<ImageLayer> layers = {base, clippedTo(makeLayer("m1"), base), makeLayer("above member"),
                                            f, makeLayer("above folder"), inFolder(makeLayer("lowest in F"), f),
                                            adjustment, makeLayer("above adjustment")};
    struct Case {
        const char* layer;
        const char* base; // "" for none
    } cases[] = {
        {"B", ""},                      // lowest of the top level
        {"m1", "B"},                    // directly above its base
        {"above member", "B"},          // joins the group, not the member
        {"above folder", ""},           // a folder is never a base
        {"lowest in F", ""},            // lowest in its folder
        {"above adjustment", "Adj"},    // chosen here, refused by the link rules
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(layers, clippingBaseFor(layers, named(layers, c.layer).id)), c.base) << c.layer;
}

TEST(ClippingGroups, ReleaseRunGoesUpFromTheReleasedMember)
{
    const ImageLayer base = makeLayer("B");
    const std::vector<ImageLayer> layers = {base, clippedTo(makeLayer("m1"), base), clippedTo(makeLayer("m2"), base),
                                            clippedTo(makeLayer("m3"), base), makeLayer("top")};
    EXPECT_EQ(runNames(layers, clippingReleaseRun(layers, named(layers, "m1").id)), (Names{"m1", "m2", "m3"}));
    EXPECT_EQ(runNames(layers, clippingReleaseRun(layers, named(layers, "m2").id)), (Names{"m2", "m3"}));
    EXPECT_TRUE(clippingReleaseRun(layers, base.id).empty());
}

// Moves within the top level: B, m1, m2 form a group; O is an unrelated
// layer and C2 the base of a second group with member n1.
class ClippingAfterMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ImageLayer b = makeLayer("B");
        const ImageLayer c2 = makeLayer("C2");
        layers = {b, clippedTo(makeLayer("m1"), b), clippedTo(makeLayer("m2"), b), makeLayer("O"), c2,
                  clippedTo(makeLayer("n1"), c2)};
    }
    std::vector<ImageLayer> move(const std::string& name, const std::string& above)
    {
        auto moved = moveLayer(layers, named(layers, name).id, std::nullopt,
                               above.empty() ? std::nullopt : std::optional<Uuid>(named(layers, above).id),
                               above.empty());
        EXPECT_TRUE(moved);
        return moved.value_or(layers);
    }
    std::vector<ImageLayer> layers;
};

TEST_F(ClippingAfterMove, ALayerDroppedInsideAGroupJoinsIt)
{
    const auto moved = move("O", "m1");
    EXPECT_EQ(namesOf(moved), (Names{"B", "m1", "O", "m2", "C2", "n1"}));
    EXPECT_EQ(sourceName(moved, "O"), "B");
    EXPECT_EQ(sourceName(moved, "m2"), "B");
}

TEST_F(ClippingAfterMove, MovingTheBaseAwayReleasesTheMembersLeftBehind)
{
    const auto moved = move("B", "n1");
    EXPECT_EQ(sourceName(moved, "m1"), "");
    EXPECT_EQ(sourceName(moved, "m2"), "");
    EXPECT_EQ(sourceName(moved, "B"), ""); // landed on top of the other group: no layer above it
}

TEST_F(ClippingAfterMove, AMemberMovedOutIsReleasedUnlessItLandsInAnotherGroup)
{
    const auto alone = move("m2", "O");
    EXPECT_EQ(sourceName(alone, "m2"), "");

    // Between C2 and n1: the member joins the other group.
    const auto joined = move("m2", "C2");
    EXPECT_EQ(sourceName(joined, "m2"), "C2");
    EXPECT_EQ(sourceName(joined, "n1"), "C2");
}

TEST(ClippingGroups, ReleaseBrokenLinksKeepsOnlyLinksToTheGroupBase)
{
    const ImageLayer b = makeLayer("B");
    const ImageLayer f = makeFolder("F");
    ImageLayer chained = makeLayer("chained");
    std::vector<ImageLayer> layers = {b, clippedTo(makeLayer("m1"), b), f, clippedTo(makeLayer("above folder"), b)};
    chained.maskSourceID = layers[1].id; // names a member instead of the base
    layers.push_back(chained);
    releaseBrokenClipLinks(layers);
    EXPECT_EQ(sourceName(layers, "m1"), "B");
    EXPECT_EQ(sourceName(layers, "above folder"), "");
    EXPECT_EQ(sourceName(layers, "chained"), "");
}

} // namespace
} // namespace lv
