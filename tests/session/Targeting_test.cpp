#include "SessionFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::makeFolder;
using test::SessionFixture;

TEST(Gates, IdleAndEditGatesDifferWhereTheyShould)
{
    struct Case {
        const char* name;
        std::function<void(EditorSession&)> set;
        bool idle;
        bool canEdit;
    };
    const std::vector<Case> cases = {
        {"nothing", [](EditorSession&) {}, true, true},
        {"no document", [](EditorSession& s) { s.project.document.set(std::nullopt); }, true, false},
        {"import error", [](EditorSession& s) { s.setImportError("bad file"); }, false, true},
        {"conversion sheet", [](EditorSession& s) { s.setShowsConversionSheet(true); }, false, true},
        {"transform", [](EditorSession& s) { s.transform.transformEdit.set(TransformEdit{}); }, true, false},
        {"crop", [](EditorSession& s) { s.transform.cropRect.set(gfx::Rect(0, 0, 5, 5)); }, true, false},
        {"gradient", [](EditorSession& s) { s.paint.gradientEdit.set(std::make_shared<GradientEdit>()); }, true, false},
        {"pixel move", [](EditorSession& s) { s.selection.pixelMove.set(std::make_shared<PixelMove>()); }, true, false},
        {"hue/saturation", [](EditorSession& s) { s.adjust.hueSaturation.set(std::make_shared<HueSaturationEdit>()); }, true, false},
        {"filter", [](EditorSession& s) { s.adjust.filterEdit.set(std::make_shared<FilterEdit>()); }, true, false},
        {"busy", [](EditorSession& s) { s.setIsProjectBusy(true); }, false, false},
        {"levels", [](EditorSession& s) { s.setLevels(std::make_shared<LevelsEdit>()); }, false, false},
        {"renaming", [](EditorSession& s) { s.setRenamingLayerID(Uuid::random()); }, false, false},
        {"adjustment editing", [](EditorSession& s) { s.setAdjustmentEditingID(Uuid::random()); }, false, false},
        {"amount sheet", [](EditorSession& s) { s.setSelectionAmountOperation(SelectionAmountOperation::feather); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture f;
        f.open({makeBoxLayer("a", 0, 0, 10, 10)});
        c.set(f.s());
        EXPECT_EQ(f.s().isIdle(), c.idle);
        EXPECT_EQ(f.s().canEditDocument(), c.canEdit);
    }
}

TEST(Targeting, AStaleActiveLayerIsNoLayer)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    f.s().setActiveLayerID(Uuid::random());
    EXPECT_EQ(f.s().activeLayer(), nullptr);
    EXPECT_FALSE(f.s().canTransformLayers());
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
    const auto layers = s.selectedPixelLayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].id, rotated.id);

    const auto box = s.selectedLayersBounds();
    ASSERT_TRUE(box);
    const double half = 5 * std::sqrt(2.0);
    EXPECT_NEAR(box->origin.x, 5 - half, 1e-9);
    EXPECT_NEAR(box->size.width, 2 * half, 1e-9);
    EXPECT_EQ(box->rotation, 0);
    EXPECT_TRUE(s.canTransformLayers());

    s.setActiveLayerID(hiddenFolder.id);
    EXPECT_TRUE(s.selectedPixelLayers().empty()) << "a hidden folder contributes nothing";
    EXPECT_FALSE(s.canTransformLayers());
}

TEST(Targeting, BoundsOfLayersOnOneLineAreAtLeastOnePixel)
{
    SessionFixture f;
    // Two layers whose corners all share one x coordinate.
    f.open({makeBoxLayer("thin", 7, 0, 0, 10), makeBoxLayer("b", 7, 20, 0, 4)});
    f.s().view.selectedLayerIDs.set({f.layer(0).id, f.layer(1).id});
    const auto box = f.s().selectedLayersBounds();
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
    EXPECT_TRUE(s.selectedPixelLayers().empty());
    s.setActiveLayerID(layers[1].id);
    EXPECT_EQ(s.selectedPixelLayers().size(), 1u);
}

} // namespace
} // namespace lv
