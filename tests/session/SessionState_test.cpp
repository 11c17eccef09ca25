#include "effects/EffectsState.h"
#include "paint/PaintState.h"
#include "selection/SelectionState.h"
#include "support/SessionFixtures.h"
#include "text/ShapeState.h"
#include "text/TextState.h"
#include "transform/TransformState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lv {
namespace {

using test::makeLayer;
using test::NoticeCounter;
using test::SessionFixture;

TEST(SessionState, NewSessionStartsFromTheBuiltInValues)
{
    SessionFixture f;
    EditorSession& s = f.s();
    EXPECT_FALSE(s.document());
    EXPECT_EQ(s.target.tool.get(), NavigationTool::move);
    EXPECT_EQ(transformState(s).cropRatioChoice.get(), "Free");
    const BrushSettings& brush = paintState(s).brushSettings.get();
    EXPECT_EQ((PaletteColor{brush.red, brush.green, brush.blue}), PaletteColor::black());
    EXPECT_EQ(brush.diameter, 40);
    EXPECT_EQ(brush.hardness, 1);
    EXPECT_EQ(paintState(s).backgroundColor.get(), PaletteColor::white());
    EXPECT_EQ(textState(s).textDefaults->content, "Text");
    EXPECT_EQ(textState(s).textDefaults->fontName, "DejaVu Sans");
    EXPECT_EQ(textState(s).textDefaults->fontSize, 72);
    EXPECT_EQ(shapeState(s).shapeLineWidth.get(), 4);
    EXPECT_EQ(selectionState(s).wandSettings->tolerance, 32);
    EXPECT_EQ(selectionState(s).selectionFeatherAmount.get(), 2);
    EXPECT_EQ(selectionState(s).selectionExpandAmount.get(), 1);
    EXPECT_EQ(selectionState(s).selectionContractAmount.get(), 1);
    EXPECT_EQ(effectsState(s).effectsPreviews.get()->sideLimit, 1536);
    EXPECT_EQ(s.project.history.entryLimit(), 100);
    EXPECT_EQ(s.project.history.retainedByteLimit(), 268'435'456);
    EXPECT_EQ(paintState(s).parkedBrushTips->size(), 2u);
    EXPECT_TRUE(f.defaults->writes.empty()) << "creating a session writes nothing";
}

TEST(SessionState, AssigningTheActiveLayerResetsTheSelectionAndTheMask)
{
    SessionFixture f;
    f.open({makeLayer("a"), makeLayer("b"), makeLayer("c")});
    EditorSession& s = f.s();
    const Uuid a = f.layer(0).id, b = f.layer(1).id, c = f.layer(2).id;

    s.target.selectedLayerIDs.set({a, b, c});
    s.setActiveLayerID(a);
    EXPECT_EQ(s.target.selectedLayerIDs.get(), (UuidSet{a})) << "the same id again still collapses the selection";

    s.setIsMaskSelected(true);
    s.target.viewsMaskAlone.set(true);
    s.setActiveLayerID(a);
    EXPECT_TRUE(s.target.isMaskSelected.get()) << "the same layer keeps its mask selected";
    s.setActiveLayerID(b);
    EXPECT_FALSE(s.target.isMaskSelected.get());
    EXPECT_FALSE(s.target.viewsMaskAlone.get());

    s.setActiveLayerID(std::nullopt);
    EXPECT_TRUE(s.target.selectedLayerIDs->empty());
}

TEST(SessionState, DocumentNoticesFollowEqualityAndInPlaceChanges)
{
    SessionFixture f;
    f.open({makeLayer("a")});
    EditorSession& s = f.s();
    NoticeCounter notices(s.project.document.changed());
    s.project.document.set(*s.document());
    EXPECT_EQ(notices.count, 0) << "an equal document is no change";
    s.project.document.modify([](std::optional<CanvasDocument>& d) { d->layers[0].name = "renamed"; });
    EXPECT_EQ(notices.count, 1);
}

TEST(SessionState, MaskAloneNeedsTheMaskSelectedAndPresent)
{
    SessionFixture f;
    ImageLayer masked = makeLayer("masked");
    masked.mask = LayerMask{test::makeAsset(), true, std::nullopt, true};
    f.open({masked});
    EditorSession& s = f.s();
    s.target.viewsMaskAlone.set(true);
    EXPECT_EQ(s.maskAloneLayer(), nullptr);
    s.setIsMaskSelected(true);
    s.target.viewsMaskAlone.set(true);
    ASSERT_NE(s.maskAloneLayer(), nullptr);
    EXPECT_EQ(s.maskAloneLayer()->id, masked.id);
}

} // namespace
} // namespace lv
