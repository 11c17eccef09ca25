#include "layers/DuplicateLayers.h"
#include "layers/LayerState.h"
#include "model/LayerHierarchy.h"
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

    // The copied subtree lies as one block right after the folder it copies.
    EXPECT_EQ(f.layerNames(),
              (std::vector<std::string>{"F", "F copy", "child", "clipped", "child", "clipped", "outside"}));
    const ImageLayer& folderCopy = f.layer(1);
    const ImageLayer& childCopy = f.layer(2);
    const ImageLayer& clippedCopy = f.layer(3);
    EXPECT_EQ(childCopy.parentID, folderCopy.id);
    EXPECT_EQ(clippedCopy.maskSourceID, childCopy.id);
    EXPECT_EQ(f.layer(6).maskSourceID, d.child.id) << "links from outside keep the original";
    EXPECT_TRUE(layerState(s).collapsedGroupIDs->contains(folderCopy.id));
    EXPECT_EQ(s.target.selectedLayerIDs.get(), (UuidSet{folderCopy.id}));
    EXPECT_EQ(s.activeLayerID(), folderCopy.id) << "the active layer was not given: the given folder's copy is active";
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Duplicate Layer"}));
}

// The copies of several layers gather as one block in the folder of the
// topmost of them, directly above it and in the order of the layers they
// copy; the copy of the active layer becomes active when the active layer
// was one of those given, else the copy of the first given layer.
TEST(DuplicateLayers, CopiesGatherAboveTheTopmostAndTheRightOneIsActive)
{
    // Bottom to top: Folder A holding A, then Folder B holding B and C.
    ImageLayer folderA = makeFolder("Folder A"), a = makeBoxLayer("A", 0, 0, 4, 4);
    ImageLayer folderB = makeFolder("Folder B"), b = makeBoxLayer("B", 0, 0, 4, 4), c = makeBoxLayer("C", 0, 0, 4, 4);
    a.parentID = folderA.id;
    b.parentID = c.parentID = folderB.id;
    const std::vector<ImageLayer> layers = {folderA, a, folderB, b, c};
    const auto name = [&](const Uuid& id) {
        for (const ImageLayer& l : layers)
            if (l.id == id) return l.name;
        return std::string("?");
    };

    const struct Case {
        const char* name;
        std::vector<Uuid> given;
        Uuid active;
        // Top to bottom, each row its depth and name.
        std::vector<std::string> panel;
        std::string activeCopy;
    } cases[] = {
        {"two layers in two folders", {a.id, b.id}, b.id,
         {"Folder B", "  C", "  B copy", "  A copy", "  B", "Folder A", "  A"}, "B copy"},
        {"the lower one active", {a.id, b.id}, a.id,
         {"Folder B", "  C", "  B copy", "  A copy", "  B", "Folder A", "  A"}, "A copy"},
        {"an active layer not given", {b.id, c.id}, a.id,
         {"Folder B", "  C copy", "  B copy", "  C", "  B", "Folder A", "  A"}, "B copy"},
        {"a folder and the layer in it", {folderA.id}, a.id,
         {"Folder B", "  C", "  B", "Folder A copy", "  A", "Folder A", "  A"}, "Folder A copy"},
        {"one layer in a folder", {b.id}, b.id, {"Folder B", "  C", "  B copy", "  B", "Folder A", "  A"}, "B copy"},
    };
    for (const Case& k : cases) {
        SessionFixture f;
        f.open(layers);
        EditorSession& s = f.s();
        s.setActiveLayerID(k.active);
        duplicateLayers(s, k.given, "Duplicate Layer");

        std::vector<std::string> panel;
        for (const auto& row : LayerHierarchy::layerRows(s.document()->layers, {}))
            panel.push_back(std::string(size_t(2 * row.depth), ' ') + row.layer->name);
        EXPECT_EQ(panel, k.panel) << k.name;
        ASSERT_TRUE(s.activeLayer()) << k.name;
        EXPECT_EQ(s.activeLayer()->name, k.activeCopy) << k.name;
        UuidSet copies;
        for (const ImageLayer& l : s.document()->layers)
            for (const Uuid& given : k.given)
                if (l.name == name(given) + " copy") copies.insert(l.id);
        EXPECT_EQ(s.target.selectedLayerIDs.get(), copies) << k.name << ": the copies are selected";
        EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Duplicate Layer"})) << k.name;
    }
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
