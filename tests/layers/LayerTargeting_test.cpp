#include "layers/LayerTargeting.h"
#include "support/SessionFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::makeFolder;
using test::SessionFixture;

TEST(Targeting, AStaleActiveLayerIsNoLayer)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    f.s().setActiveLayerID(Uuid::random());
    EXPECT_EQ(f.s().activeLayer(), nullptr);
    EXPECT_FALSE(canTransformLayers(f.s()));
}

TEST(Targeting, AnActiveFolderSelectsItsVisiblePixelDescendants)
{
    SessionFixture f;
    ImageLayer folder = makeFolder("F");
    ImageLayer rotated = makeBoxLayer("rotated", 0, 0, 10, 10);
    rotated.parentID = folder.id;
    rotated.transform.rotation = 45;
    ImageLayer hiddenFolder = makeFolder("hidden");
    hiddenFolder.parentID = folder.id;
    hiddenFolder.isVisible = false;
    ImageLayer inHidden = makeBoxLayer("in hidden", 50, 50, 10, 10);
    inHidden.parentID = hiddenFolder.id;
    ImageLayer empty = ImageLayer::blank("empty", 10, 10);
    empty.parentID = folder.id;
    f.open({folder, rotated, hiddenFolder, inHidden, empty, makeBoxLayer("outside", 0, 0, 5, 5)});
    EditorSession& s = f.s();
    s.setActiveLayerID(folder.id);
    ASSERT_TRUE(s.isMultiLayerSelection());
    const auto layers = selectedPixelLayers(s);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].id, rotated.id);

    const auto box = selectedLayersBounds(s);
    ASSERT_TRUE(box);
    const double half = 5 * std::sqrt(2.0);
    EXPECT_NEAR(box->origin.x, 5 - half, 1e-9);
    EXPECT_NEAR(box->size.width, 2 * half, 1e-9);
    EXPECT_EQ(box->rotation, 0);
    EXPECT_TRUE(canTransformLayers(s));

    s.setActiveLayerID(hiddenFolder.id);
    EXPECT_TRUE(selectedPixelLayers(s).empty()) << "a hidden folder contributes nothing";
    EXPECT_FALSE(canTransformLayers(s));
}

TEST(Targeting, BoundsOfLayersOnOneLineAreAtLeastOnePixel)
{
    SessionFixture f;
    // Two layers whose corners all share one x coordinate.
    f.open({makeBoxLayer("thin", 7, 0, 0, 10), makeBoxLayer("b", 7, 20, 0, 4)});
    f.s().target.selectedLayerIDs.set({f.layer(0).id, f.layer(1).id});
    const auto box = selectedLayersBounds(f.s());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size.width, 1);
    EXPECT_EQ(box->size.height, 24);
}

TEST(Targeting, SelectionReachesAtMost63AncestorsUp)
{
    SessionFixture f;
    std::vector<ImageLayer> layers;
    std::optional<Uuid> parent;
    for (int depth = 0; depth < 64; ++depth) {
        ImageLayer folder = makeFolder("F");
        folder.parentID = parent;
        parent = folder.id;
        layers.push_back(folder);
    }
    ImageLayer deep = makeBoxLayer("deep", 0, 0, 4, 4);
    deep.parentID = parent; // 64 folders above it; the outermost is the 64th ancestor
    layers.push_back(deep);
    f.open(layers);
    EditorSession& s = f.s();
    s.setActiveLayerID(layers[0].id);
    EXPECT_TRUE(selectedPixelLayers(s).empty());
    s.setActiveLayerID(layers[1].id);
    EXPECT_EQ(selectedPixelLayers(s).size(), 1u);
}

} // namespace
} // namespace lv
