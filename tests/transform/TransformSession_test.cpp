#include "filters/FilterState.h"
#include "history/HistoryCommands.h"
#include "layers/LayerSelection.h"
#include "support/SessionFixtures.h"
#include "tools/ToolSwitching.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::makeBoxLayer;
using test::SessionFixture;

void setDraft(EditorSession& s, const std::function<void(LayerTransform&)>& change)
{
    transformState(s).transformEdit.modify([&](std::optional<TransformEdit>& e) { change(e->draft); });
}

TEST(TransformSession, OpeningTwiceKeepsTheFirstEdit)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    s.target.tool.set(NavigationTool::brush);
    beginTransformEdit(s, true);
    ASSERT_TRUE(transformState(s).transformEdit.get());
    EXPECT_EQ(s.target.tool.get(), NavigationTool::move);
    setDraft(s, [](LayerTransform& t) { t.origin.x = 4; });
    beginTransformEdit(s, false);
    EXPECT_TRUE(transformState(s).transformEdit.get()->persistent);
    EXPECT_EQ(transformState(s).transformEdit.get()->draft.origin.x, 4);
}

TEST(TransformSession, AGroupTurnsEveryMemberInOneStep)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10), makeBoxLayer("b", 20, 0, 10, 10)});
    EditorSession& s = f.s();
    selectLayers(s, {f.layer(0).id, f.layer(1).id}, f.layer(0).id);
    beginTransformEdit(s, true);
    const gfx::Size startSize = *transformTargetSize(s);
    setDraft(s, [](LayerTransform& t) {
        t.rotation = 90;
        t.size.width *= 2;
    });
    EXPECT_EQ(*transformTargetSize(s), startSize) << "the reference size stays that of the start";
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Transform Layers"}));
    EXPECT_EQ(f.layer(0).transform.rotation, 90);
    EXPECT_EQ(f.layer(1).transform.rotation, 90);
}

TEST(TransformSession, AnUntouchedEditRecordsNothing)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    beginTransformEdit(f.s(), true);
    commitTransformEdit(f.s());
    EXPECT_TRUE(f.undoNames().empty());
}

TEST(TransformSession, NudgesOutsideAnEditAreOneStepEachInsideNone)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    for (int i = 0; i < 4; ++i) nudgeLayers(s, 1, 0);
    EXPECT_EQ(f.undoNames().size(), 4u);
    EXPECT_EQ(f.layer(0).transform.origin.x, 4);

    beginTransformEdit(s, true);
    for (int i = 0; i < 4; ++i) nudgeLayers(s, 0, 10);
    EXPECT_EQ(f.undoNames().size(), 4u);
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames().size(), 5u);
    EXPECT_EQ(f.layer(0).transform.origin.y, 40);
}

TEST(TransformSession, ANudgeBeyondTheLimitKeepsTheDraftButMovesCorners)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 999'999, 0, 10, 10)});
    EditorSession& s = f.s();
    beginTransformEdit(s, true);
    transformState(s).transformEdit.modify([](std::optional<TransformEdit>& e) {
        e->corners = std::array<gfx::Point, 4>{gfx::Point{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    });
    nudgeLayers(s, 10, 0);
    EXPECT_EQ(transformState(s).transformEdit.get()->draft.origin.x, 999'999);
    EXPECT_EQ((*transformState(s).transformEdit.get()->corners)[0].x, 10);
}

TEST(TransformSession, MaskTargetsFollowTheLink)
{
    SessionFixture f;
    ImageLayer linked = makeBoxLayer("linked", 0, 0, 10, 10);
    linked.mask = LayerMask{test::makeAsset(), true, std::nullopt, true};
    ImageLayer unlinked = makeBoxLayer("unlinked", 0, 0, 10, 10);
    unlinked.mask = LayerMask{test::makeAsset(), true, std::nullopt, false};
    f.open({linked, unlinked});
    EditorSession& s = f.s();

    s.setIsMaskSelected(true);
    beginTransformEdit(s, true);
    EXPECT_FALSE(transformState(s).transformEdit.get()->mask);
    setDraft(s, [](LayerTransform& t) { t.origin.x = 5; });
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames().back(), "Transform Layer");
    EXPECT_FALSE(f.layer(0).mask->placement) << "a linked mask without placement keeps following";

    s.setActiveLayerID(unlinked.id);
    s.setIsMaskSelected(true);
    beginTransformEdit(s, true);
    ASSERT_TRUE(transformState(s).transformEdit.get()->mask);
    EXPECT_EQ(transformState(s).transformEdit.get()->draft, unlinked.transform);
    EXPECT_FALSE(liveTransform(s, unlinked.id)) << "the layer itself does not move";
    setDraft(s, [](LayerTransform& t) { t.origin.y = 7; });
    commitTransformEdit(s);
    EXPECT_EQ(f.undoNames().back(), "Transform Layer Mask");
    EXPECT_EQ(f.layer(1).mask->placement->origin.y, 7);
    EXPECT_EQ(f.layer(1).transform, unlinked.transform);
}

TEST(TransformSession, AnUnlinkedMaskStaysWhenItsLayerMoves)
{
    SessionFixture f;
    ImageLayer layer = makeBoxLayer("a", 0, 0, 10, 10);
    layer.mask = LayerMask{test::makeAsset(), true, std::nullopt, false};
    f.open({layer});
    nudgeLayers(f.s(), 3, 0);
    ASSERT_TRUE(f.layer(0).mask->placement);
    EXPECT_EQ(f.layer(0).mask->placement->origin.x, 0);
}

TEST(TransformSession, ToolAndLayerChangesApplyTheTransform)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10), makeBoxLayer("b", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    beginTransformEdit(s, true);
    setDraft(s, [](LayerTransform& t) { t.origin.x = 2; });
    activateLayer(s, f.layer(0).id);
    EXPECT_TRUE(transformState(s).transformEdit.get()) << "activating the active layer keeps it open";
    activateLayer(s, f.layer(1).id);
    EXPECT_FALSE(transformState(s).transformEdit.get());
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Transform Layer"}));

    beginTransformEdit(s, true);
    setDraft(s, [](LayerTransform& t) { t.origin.x = 9; });
    selectTool(s, NavigationTool::brush);
    EXPECT_EQ(f.layer(1).transform.origin.x, 9);
    EXPECT_EQ(f.undoNames().size(), 2u);

    beginTransformEdit(s, true);
    setDraft(s, [](LayerTransform& t) { t.origin.x = 30; });
    cancelTransformEdit(s);
    EXPECT_EQ(f.layer(1).transform.origin.x, 9);
}

TEST(TransformSession, DisplayTransformPrefersTheLiveEditThenAFilterPreview)
{
    SessionFixture f;
    f.open({makeBoxLayer("a", 0, 0, 10, 10)});
    EditorSession& s = f.s();
    const ImageLayer layer = f.layer(0);
    auto filter = std::make_shared<FilterEdit>();
    filter->layerID = layer.id;
    filter->preparedPreview = test::makeImage();
    filter->preparedTransform = makeBoxLayer("grown", -5, -5, 20, 20).transform;
    filterState(s).filterEdit.set(filter);
    EXPECT_EQ(displayTransform(s, layer), *filter->preparedTransform);
    filter->preview = false;
    EXPECT_EQ(displayTransform(s, layer), layer.transform);
    TransformEdit edit;
    edit.layerID = layer.id;
    edit.draft = makeBoxLayer("x", 1, 1, 2, 2).transform;
    transformState(s).transformEdit.set(edit);
    EXPECT_EQ(displayTransform(s, layer).origin, (gfx::Point{1, 1}));
}

} // namespace
} // namespace lv
