#include "SessionFixtures.h"
#include "model/LayerOrder.h"
#include "session/DuplicateLayers.h"
#include "session/HistoryCommands.h"
#include "session/LayerSelection.h"
#include "session/TransformSession.h"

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
    s.project.collapsedGroupIDs.set({d.folder.id});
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
    EXPECT_TRUE(s.project.collapsedGroupIDs->contains(folderCopy.id));
    EXPECT_EQ(s.view.selectedLayerIDs.get(), (UuidSet{folderCopy.id}));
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

TEST(DuplicateDrag, OneStepCopiesAndMovesAndUndoTakesBothBack)
{
    SessionFixture f;
    FolderDoc d;
    f.open(d.layers());
    EditorSession& s = f.s();
    const CanvasDocument before = *s.document();
    selectLayers(s, {d.folder.id, d.child.id}, d.folder.id);
    beginDuplicateDrag(s);
    ASSERT_TRUE(s.transform.transformEdit.get());
    EXPECT_EQ(s.document()->layers.size(), 7u) << "a child selected with its folder is copied once";
    s.transform.transformEdit.modify([](std::optional<TransformEdit>& e) { e->draft.origin.x += 5; });
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Duplicate Layer"}));
    EXPECT_EQ(f.layer(2).transform.origin.x, 0) << "the original stays";
    EXPECT_EQ(f.layer(3).transform.origin.x, 5) << "the copy moved";
    undo(s);
    EXPECT_EQ(*s.document(), before);
}

TEST(DuplicateDrag, SeveralLayersAreNamedInThePlural)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 4, 4), makeBoxLayer("b", 0, 0, 4, 4)});
    selectLayers(f.s(), {f.layer(0).id, f.layer(1).id}, f.layer(0).id);
    beginDuplicateDrag(f.s());
    commitTransformEdit(f.s());
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Duplicate Layers"}));
}

TEST(DuplicateDrag, EscapeLeavesEverythingAsBefore)
{
    SessionFixture f;
    FolderDoc d;
    f.open(d.layers());
    EditorSession& s = f.s();
    s.project.collapsedGroupIDs.set({d.folder.id});
    selectLayers(s, {d.folder.id}, d.folder.id);
    const CanvasDocument before = *s.document();
    const UuidSet selected = s.view.selectedLayerIDs.get();
    beginDuplicateDrag(s);
    cancelTransformEdit(s);
    EXPECT_EQ(*s.document(), before);
    EXPECT_EQ(s.view.selectedLayerIDs.get(), selected);
    EXPECT_EQ(s.activeLayerID(), d.folder.id);
    EXPECT_EQ(s.project.collapsedGroupIDs.get(), (UuidSet{d.folder.id}));
    EXPECT_TRUE(f.undoNames().empty());
    EXPECT_EQ(s.project.history.depth(), 0);
}

TEST(DuplicateDrag, AnOpenTransformIsRecordedFirstAndHiddenLayersAreNotCopied)
{
    SessionFixture f;
    ImageLayer hidden = makeBoxLayer("hidden", 0, 0, 4, 4);
    hidden.isVisible = false;
    f.open({makeBoxLayer("a", 0, 0, 4, 4), hidden});
    EditorSession& s = f.s();
    beginTransformEdit(s, true);
    s.transform.transformEdit.modify([](std::optional<TransformEdit>& e) { e->draft.origin.x = 3; });
    beginDuplicateDrag(s);
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Transform Layer", "Duplicate Layer"}));

    s.setActiveLayerID(hidden.id);
    const size_t count = s.document()->layers.size();
    beginDuplicateDrag(s);
    EXPECT_EQ(s.document()->layers.size(), count);
    EXPECT_FALSE(s.transform.transformDuplicate.get());
}

} // namespace
} // namespace lv
