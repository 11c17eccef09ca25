#include "layers/FolderCommands.h"
#include "layers/LayerState.h"
#include "support/LayerCommandFixture.h"

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

using Names = std::vector<std::string>;

class FolderCommands : public test::LayerCommandTest {
protected:
    // Top level: A, Outer { X, Y }, B.
    void SetUp() override
    {
        ImageLayer outer = folderLayer("Outer");
        ImageLayer x = pixelLayer("X");
        ImageLayer y = pixelLayer("Y");
        x.parentID = y.parentID = outer.id;
        open({pixelLayer("A"), outer, x, y, pixelLayer("B")});
    }
    void collapse(const std::string& name)
    {
        UuidSet collapsed = layerState(session).collapsedGroupIDs.get();
        collapsed.insert(id(name));
        layerState(session).collapsedGroupIDs.set(collapsed);
    }
    bool isCollapsed(const std::string& name) const { return layerState(session).collapsedGroupIDs->contains(id(name)); }
};

TEST_F(FolderCommands, GroupingMakesTheFolderActiveAndUnfoldsItsContainer)
{
    collapse("Outer");
    select({"X", "Y"});
    groupSelectedLayers(session);
    EXPECT_EQ(undoNames(), (Names{"Group Layers"}));
    EXPECT_EQ(nameOf(session.activeLayerID()), "Folder 1");
    EXPECT_EQ(session.target.selectedLayerIDs.get(), (UuidSet{id("Folder 1")}));
    EXPECT_EQ(nameOf(layer("Folder 1").parentID), "Outer");
    EXPECT_FALSE(isCollapsed("Outer"));
    EXPECT_FALSE(isCollapsed("Folder 1"));
}

TEST_F(FolderCommands, UngroupingSelectsTheChildrenWithTheLowestActive)
{
    select({"Outer"});
    ungroupActiveFolder(session);
    EXPECT_EQ(layerNames(), (Names{"A", "X", "Y", "B"}));
    EXPECT_EQ(nameOf(session.activeLayerID()), "X");
    EXPECT_EQ(session.target.selectedLayerIDs.get(), (UuidSet{id("X"), id("Y")}));
    EXPECT_EQ(undoNames(), (Names{"Ungroup Layers"}));
}

TEST_F(FolderCommands, UngroupingAnEmptyFolderLeavesNothingSelected)
{
    open({pixelLayer("A"), folderLayer("E")});
    select({"E"});
    ungroupActiveFolder(session);
    EXPECT_EQ(layerNames(), (Names{"A"}));
    EXPECT_FALSE(session.activeLayerID());
    EXPECT_TRUE(session.target.selectedLayerIDs->empty());
}

TEST_F(FolderCommands, UngroupingNeedsAnActiveFolder)
{
    select({"A", "Outer"}); // a folder is selected, but the active layer is not one
    ungroupActiveFolder(session);
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(FolderCommands, MovingIntoAFoldedFolderUnfoldsItAndActivatesTheLayer)
{
    collapse("Outer");
    EXPECT_TRUE(moveLayer(session, id("B"), id("Outer"), std::nullopt, true));
    EXPECT_EQ(nameOf(layer("B").parentID), "Outer");
    EXPECT_EQ(nameOf(session.activeLayerID()), "B");
    EXPECT_FALSE(isCollapsed("Outer"));
    EXPECT_EQ(undoNames(), (Names{"Move Layer"}));
    // Back above A at the top level, then a move that changes nothing.
    EXPECT_TRUE(moveLayer(session, id("B"), std::nullopt, id("A"), false));
    EXPECT_TRUE(moveLayer(session, id("B"), std::nullopt, id("A"), false));
    EXPECT_EQ(undoNames().size(), 2u);
    EXPECT_FALSE(moveLayer(session, id("Outer"), id("X"), std::nullopt, false));
}

TEST_F(FolderCommands, MovingOutOfAFolderLandsDirectlyAboveIt)
{
    select({"X"});
    moveLayerOutOfFolder(session);
    EXPECT_EQ(layerNames(), (Names{"A", "Outer", "X", "Y", "B"}));
    EXPECT_EQ(nameOf(layer("X").parentID), "");
    EXPECT_EQ(undoNames(), (Names{"Move Layer"}));
}

TEST_F(FolderCommands, FoldingAFolderThatHoldsTheActiveLayerActivatesTheFolder)
{
    select({"X"});
    toggleFolderExpansion(session, id("Outer"));
    EXPECT_TRUE(isCollapsed("Outer"));
    EXPECT_EQ(nameOf(session.activeLayerID()), "Outer");
    select({"A"});
    toggleFolderExpansion(session, id("Outer"));
    EXPECT_FALSE(isCollapsed("Outer"));
    EXPECT_EQ(nameOf(session.activeLayerID()), "A");
    toggleFolderExpansion(session, id("A")); // not a folder
    EXPECT_TRUE(layerState(session).collapsedGroupIDs->empty());
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(FolderCommands, ToggleInSelection)
{
    select({"A"});
    toggleLayerInSelection(session, id("A")); // a single selected layer stays
    EXPECT_EQ(session.target.selectedLayerIDs.get(), (UuidSet{id("A")}));
    toggleLayerInSelection(session, id("B"));
    EXPECT_EQ(session.target.selectedLayerIDs.get(), (UuidSet{id("A"), id("B")}));
    EXPECT_EQ(nameOf(session.activeLayerID()), "B");
    toggleLayerInSelection(session, id("B"));
    EXPECT_EQ(session.target.selectedLayerIDs.get(), (UuidSet{id("A")}));
    EXPECT_EQ(nameOf(session.activeLayerID()), "A");
}

} // namespace
} // namespace lv
