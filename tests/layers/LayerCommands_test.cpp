#include "history/HistoryCommands.h"
#include "import/ImportState.h"
#include "layers/LayerCommands.h"
#include "layers/LayerState.h"
#include "support/SessionFixtures.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::makeFolder;
using test::makeLayer;
using test::SessionFixture;

TEST(AddBlankLayer, TakesTheFirstFreeNumber)
{
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, "Layer 1"},
        {{"Layer 1", "Layer 3"}, "Layer 2"},
        {{"Layer 1", "Layer 3", "Layer 2"}, "Layer 4"}, // the last one a folder
        {{"layer 1", "Layer 1 "}, "Layer 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        SessionFixture f;
        std::vector<ImageLayer> layers;
        for (const std::string& name : c.names) layers.push_back(makeLayer(name));
        if (c.names.size() == 3) layers.back().isGroup = true, layers.back().asset.reset();
        f.open(layers);
        f.s().setActiveLayerID(std::nullopt);
        addBlankLayer(f.s());
        EXPECT_EQ(f.s().activeLayer()->name, c.expected);
    }
}

TEST(AddBlankLayer, CoversTheCanvasAndLandsAboveTheActiveLayerOrAtTheTop)
{
    SessionFixture f;
    f.open({});
    addBlankLayer(f.s());
    ASSERT_EQ(f.s().document()->layers.size(), 1u);
    const ImageLayer& first = f.layer(0);
    EXPECT_FALSE(first.asset);
    EXPECT_EQ(first.transform.size, (gfx::Size{64, 48}));
    EXPECT_EQ(first.transform.sampling, LayerSampling::high);
    EXPECT_EQ(f.s().target.selectedLayerIDs.get(), (UuidSet{first.id}));

    addBlankLayer(f.s());
    f.s().setActiveLayerID(f.layer(0).id);
    addBlankLayer(f.s());
    EXPECT_EQ(f.layerNames(), (std::vector<std::string>{"Layer 1", "Layer 3", "Layer 2"}));
}

TEST(AddBlankLayer, GoesIntoAnActiveFolderAboveItsContentsAndExpandsIt)
{
    SessionFixture f;
    ImageLayer folder = makeFolder("F");
    ImageLayer child = makeLayer("child");
    child.parentID = folder.id;
    ImageLayer outside = makeLayer("outside");
    f.open({folder, child, outside});
    EditorSession& s = f.s();
    layerState(s).collapsedGroupIDs.set({folder.id});
    s.setActiveLayerID(folder.id);
    addBlankLayer(s);
    EXPECT_EQ(f.layerNames(), (std::vector<std::string>{"F", "child", "Layer 1", "outside"}));
    EXPECT_EQ(f.layer(2).parentID, folder.id);
    EXPECT_TRUE(layerState(s).collapsedGroupIDs->empty());

    s.setActiveLayerID(child.id);
    addBlankLayer(s);
    EXPECT_EQ(f.layer(2).name, "Layer 2");
    EXPECT_EQ(f.layer(2).parentID, folder.id);
}

// The rename opens in the layer's row; a row hidden in a folded folder would
// leave the rename open for good, and with it every gate of the session.
TEST(RenameLayer, OpensOnlyWithARowToEditIn)
{
    SessionFixture f;
    ImageLayer outer = makeFolder("Outer");
    ImageLayer inner = makeFolder("Inner");
    inner.parentID = outer.id;
    ImageLayer nested = makeLayer("Nested");
    nested.parentID = inner.id;
    ImageLayer other = makeFolder("Other");
    f.open({outer, inner, nested, other});
    layerState(f.s()).collapsedGroupIDs.set({outer.id, inner.id, other.id});

    beginLayerRename(f.s(), nested.id);
    EXPECT_EQ(layerState(f.s()).renamingLayerID.get(), nested.id);
    EXPECT_EQ(layerState(f.s()).collapsedGroupIDs.get(), UuidSet{other.id});

    layerState(f.s()).renamingLayerID.set(std::nullopt);
    beginLayerRename(f.s(), Uuid::random());
    EXPECT_FALSE(layerState(f.s()).renamingLayerID.get());
    EXPECT_TRUE(f.s().isIdle());
}

TEST(RenameLayer, TrimsAndIgnoresBlankNamesButNotModalEdits)
{
    SessionFixture f;
    f.open({makeLayer("old")});
    EditorSession& s = f.s();
    const Uuid id = f.layer(0).id;
    renameLayer(s, id, "  new name\n");
    EXPECT_EQ(f.layer(0).name, "new name");
    renameLayer(s, id, "\u00A0wide\u3000");  // a no-break space and an ideographic space
    EXPECT_EQ(f.layer(0).name, "wide");
    renameLayer(s, id, "new name");
    renameLayer(s, id, "   ");
    renameLayer(s, id, "new name");
    EXPECT_EQ(f.undoNames().size(), 3u) << "blank and unchanged names record nothing";

    transformState(s).transformEdit.set(TransformEdit{});
    renameLayer(s, id, "during transform");
    EXPECT_EQ(f.layer(0).name, "during transform");
    importState(s).isImporting.set(true);
    renameLayer(s, id, "during import");
    EXPECT_EQ(f.layer(0).name, "during transform");
}

TEST(Visibility, AnEyeColumnDragIsOneUndoStep)
{
    SessionFixture f;
    std::vector<ImageLayer> layers;
    for (const char* name : {"l0", "l1", "l2", "l3", "l4"}) layers.push_back(makeLayer(name));
    f.open(layers);
    EditorSession& s = f.s();
    const auto spread = beginVisibilityDrag(s, f.layer(0).id);
    ASSERT_EQ(spread, false);
    EXPECT_FALSE(canUndo(s)) << "the open change disables undo";
    for (size_t i = 1; i < 5; ++i) setLayerVisibility(s, f.layer(i).id, *spread);
    s.endChange();
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Hide Layer"}));
    undo(s);
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(f.layer(i).isVisible);

    toggleLayerVisibility(s, f.layer(2).id);
    toggleLayerVisibility(s, f.layer(2).id);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Hide Layer", "Show Layer"}));
}

TEST(MoveActiveLayer, SwapsWithASiblingAndLeavesFolderContentsInPlace)
{
    SessionFixture f;
    ImageLayer folder = makeFolder("F");
    ImageLayer child = makeLayer("child");
    child.parentID = folder.id;
    f.open({makeLayer("a"), folder, child, makeLayer("top")});
    EditorSession& s = f.s();
    s.setActiveLayerID(f.layer(0).id);
    ASSERT_TRUE(canMoveActiveLayer(s, +1));
    moveActiveLayer(s, +1);
    EXPECT_EQ(f.layerNames(), (std::vector<std::string>{"F", "a", "child", "top"}));
    moveActiveLayer(s, +1);
    EXPECT_EQ(f.layerNames(), (std::vector<std::string>{"F", "top", "child", "a"}));
    EXPECT_FALSE(canMoveActiveLayer(s, +1)) << "already the top-most sibling";
    EXPECT_TRUE(canMoveActiveLayer(s, -2));
    s.setActiveLayerID(child.id);
    EXPECT_FALSE(canMoveActiveLayer(s, +1)) << "an only child has nowhere to go";
}

} // namespace
} // namespace lv
