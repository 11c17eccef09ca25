#include "history/HistoryCommands.h"
#include "layers/LayerSelection.h"
#include "layers/LayerState.h"
#include "support/SessionFixtures.h"
#include "transform/DuplicateDrag.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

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

TEST(DuplicateDrag, OneStepCopiesAndMovesAndUndoTakesBothBack)
{
    SessionFixture f;
    FolderDoc d;
    f.open(d.layers());
    EditorSession& s = f.s();
    const CanvasDocument before = *s.document();
    selectLayers(s, {d.folder.id, d.child.id}, d.folder.id);
    beginDuplicateDrag(s);
    ASSERT_TRUE(transformState(s).transformEdit.get());
    EXPECT_EQ(s.document()->layers.size(), 7u) << "a child selected with its folder is copied once";
    transformState(s).transformEdit.modify([](std::optional<TransformEdit>& e) { e->draft.origin.x += 5; });
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Duplicate Layer"}));
    for (const ImageLayer& layer : s.document()->layers) {
        if (layer.name != "child") continue;
        EXPECT_EQ(layer.transform.origin.x, layer.id == d.child.id ? 0 : 5)
            << (layer.id == d.child.id ? "the original stays" : "the copy moved");
    }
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
    layerState(s).collapsedGroupIDs.set({d.folder.id});
    selectLayers(s, {d.folder.id}, d.folder.id);
    const CanvasDocument before = *s.document();
    const UuidSet selected = s.target.selectedLayerIDs.get();
    beginDuplicateDrag(s);
    cancelTransformEdit(s);
    EXPECT_EQ(*s.document(), before);
    EXPECT_EQ(s.target.selectedLayerIDs.get(), selected);
    EXPECT_EQ(s.activeLayerID(), d.folder.id);
    EXPECT_EQ(layerState(s).collapsedGroupIDs.get(), (UuidSet{d.folder.id}));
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
    transformState(s).transformEdit.modify([](std::optional<TransformEdit>& e) { e->draft.origin.x = 3; });
    beginDuplicateDrag(s);
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Transform Layer", "Duplicate Layer"}));

    s.setActiveLayerID(hidden.id);
    const size_t count = s.document()->layers.size();
    beginDuplicateDrag(s);
    EXPECT_EQ(s.document()->layers.size(), count);
    EXPECT_FALSE(transformState(s).transformDuplicate.get());
}

} // namespace
} // namespace lv
