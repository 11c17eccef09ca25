#include "layers/DuplicateLayers.h"
#include "layers/LayerState.h"
#include "model/LayerOrder.h"
#include "support/SessionFixtures.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::makeFolder;
using test::SessionFixture;

struct FolderDoc {
    ImageLayer folder = makeFolder("F");
    ImageLayer child = makeBoxLayer("child", 0, 0, 10, 10);
    ImageLayer clipped = makeBoxLayer("clipped", 0, 0, 10, 10);
    ImageLayer outside = makeBoxLayer("outside", 0, 0, 10, 10);
    FolderDoc()
    {
        child.parentID = folder.id;
        clipped.parentID = folder.id;
        clipped.maskSourceID = child.id;
        outside.maskSourceID = child.id;
    }
    std::vector<ImageLayer> layers() const { return {folder, child, clipped, outside}; }
};

TEST(DuplicateLayers, CopiesSubtreesAndRedirectsLinksInsideTheCopy)
{
    SessionFixture f;
    FolderDoc d;
    f.open(d.layers());
    EditorSession& s = f.s();
    layerState(s).collapsedGroupIDs.set({d.folder.id});
    s.setActiveLayerID(d.child.id);
    duplicateLayers(s, {d.folder.id}, "Duplicate Layer");

    EXPECT_EQ(f.layerNames(),
              (std::vector<std::string>{"F", "F copy", "child", "child", "clipped", "clipped", "outside"}));
    const ImageLayer& folderCopy = f.layer(1);
    const ImageLayer& childCopy = f.layer(3);
    const ImageLayer& clippedCopy = f.layer(5);
    EXPECT_EQ(childCopy.parentID, folderCopy.id);
    EXPECT_EQ(clippedCopy.maskSourceID, childCopy.id);
    EXPECT_EQ(f.layer(6).maskSourceID, d.child.id) << "links from outside keep the original";
    EXPECT_TRUE(layerState(s).collapsedGroupIDs->contains(folderCopy.id));
    EXPECT_EQ(s.target.selectedLayerIDs.get(), (UuidSet{folderCopy.id}));
    EXPECT_EQ(s.activeLayerID(), childCopy.id) << "the copy of the active layer becomes active";
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Duplicate Layer"}));
}

TEST(DuplicateLayers, NeverGrowsBeyondTheLayerLimit)
{
    SessionFixture f;
    std::vector<ImageLayer> layers(maxDocumentLayers - 1, makeBoxLayer("l", 0, 0, 4, 4));
    for (ImageLayer& l : layers) l.id = Uuid::random();
    f.open(layers);
    duplicateLayers(f.s(), {f.layer(0).id, f.layer(1).id}, "Duplicate Layer");
    EXPECT_EQ(f.s().document()->layers.size(), maxDocumentLayers);
}

} // namespace
} // namespace lv
