#include "model/LayerDeletion.h"
#include "LayerListHelpers.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

using Names = std::vector<std::string>;

TEST(LayerDeletion, DependentsOfARequest)
{
    const ImageLayer f = makeFolder("F");
    const ImageLayer inner = inFolder(makeLayer("inner"), f);
    const ImageLayer base = makeLayer("base");
    const std::vector<ImageLayer> layers = {f, inner, inFolder(clippedTo(makeLayer("sibling"), inner), f),
                                            clippedTo(makeLayer("outside"), inner), base,
                                            clippedTo(makeLayer("member"), base)};
    // A layer outside the folder that takes its mask from a descendant counts;
    // a dependent deleted along with its source does not.
    const auto doomed = doomedLayerIDs(layers, {f.id});
    EXPECT_EQ(doomed.size(), 3u);
    EXPECT_EQ(maskSourceDependents(layers, doomed), (std::vector<Uuid>{named(layers, "outside").id}));
    // Deleting a whole clipping group with its base leaves no dependent.
    EXPECT_TRUE(maskSourceDependents(layers, doomedLayerIDs(layers, {base.id, named(layers, "member").id})).empty());
}

TEST(LayerDeletion, RemovalUnlinksDependentsAndBakesThoseWithImages)
{
    const ImageLayer base = makeLayer("base");
    const std::vector<ImageLayer> layers = {base, clippedTo(makeLayer("baked"), base),
                                            clippedTo(makeLayer("unlinked"), base), makeLayer("top")};
    const ImportedImage bakedPixels = makeAsset(4, 4, "Baked");
    const auto removal = removeLayer(layers, base.id, {{named(layers, "baked").id, bakedPixels}});
    ASSERT_TRUE(removal);
    EXPECT_EQ(namesOf(removal->layers), (Names{"baked", "unlinked", "top"}));
    EXPECT_EQ(sourceName(removal->layers, "baked"), "");
    EXPECT_EQ(named(removal->layers, "baked").asset->image, bakedPixels.image);
    EXPECT_EQ(sourceName(removal->layers, "unlinked"), "");
    EXPECT_EQ(named(removal->layers, "unlinked").asset->image, named(layers, "unlinked").asset->image);
    EXPECT_FALSE(removeLayer(layers, Uuid::random(), {}));
}

TEST(LayerDeletion, ActiveLayerAfterRemoval)
{
    const std::vector<ImageLayer> layers = {makeLayer("A"), makeLayer("B"), makeLayer("C")};
    const Uuid a = layers[0].id, b = layers[1].id, c = layers[2].id;
    struct Case {
        Uuid removed;
        std::optional<Uuid> active, expected;
    } cases[] = {
        {c, c, b},               // the top goes: the new top
        {a, a, b},               // the layer now at the removed position
        {b, a, a},               // another layer stays active
        {b, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(activeLayerAfterRemoval(*removeLayer(layers, k.removed, {}), k.active), k.expected);

    const std::vector<ImageLayer> single = {makeLayer("only")};
    EXPECT_EQ(activeLayerAfterRemoval(*removeLayer(single, single[0].id, {}), single[0].id), std::nullopt);
}

} // namespace
} // namespace lv
