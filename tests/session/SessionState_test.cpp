#include "SessionFixtures.h"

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
    EXPECT_EQ(s.view.tool.get(), NavigationTool::move);
    EXPECT_EQ(s.transform.cropRatioChoice.get(), "Free");
    const BrushSettings& brush = s.paint.brushSettings.get();
    EXPECT_EQ((PaletteColor{brush.red, brush.green, brush.blue}), PaletteColor::black());
    EXPECT_EQ(brush.diameter, 40);
    EXPECT_EQ(brush.hardness, 1);
    EXPECT_EQ(s.paint.backgroundColor.get(), PaletteColor::white());
    EXPECT_EQ(s.text.textDefaults->content, "Text");
    EXPECT_EQ(s.text.textDefaults->fontName, "DejaVu Sans");
    EXPECT_EQ(s.text.textDefaults->fontSize, 72);
    EXPECT_EQ(s.text.shapeLineWidth.get(), 4);
    EXPECT_EQ(s.selection.wandSettings->tolerance, 32);
    EXPECT_EQ(s.selection.selectionFeatherAmount.get(), 2);
    EXPECT_EQ(s.selection.selectionExpandAmount.get(), 1);
    EXPECT_EQ(s.selection.selectionContractAmount.get(), 1);
    EXPECT_EQ(s.adjust.effectsPreviews.get()->sideLimit, 1536);
    EXPECT_EQ(s.project.history.entryLimit(), 100);
    EXPECT_EQ(s.project.history.retainedByteLimit(), 268'435'456);
    EXPECT_EQ(s.paint.parkedBrushTips->size(), 2u);
    EXPECT_TRUE(f.defaults->writes.empty()) << "creating a session writes nothing";
}

TEST(SessionState, AssigningTheActiveLayerResetsTheSelectionAndTheMask)
{
    SessionFixture f;
    f.open({makeLayer("a"), makeLayer("b"), makeLayer("c")});
    EditorSession& s = f.s();
    const Uuid a = f.layer(0).id, b = f.layer(1).id, c = f.layer(2).id;

    s.view.selectedLayerIDs.set({a, b, c});
    s.setActiveLayerID(a);
    EXPECT_EQ(s.view.selectedLayerIDs.get(), (UuidSet{a})) << "the same id again still collapses the selection";

    s.setIsMaskSelected(true);
    s.view.viewsMaskAlone.set(true);
    s.setActiveLayerID(a);
    EXPECT_TRUE(s.view.isMaskSelected.get()) << "the same layer keeps its mask selected";
    s.setActiveLayerID(b);
    EXPECT_FALSE(s.view.isMaskSelected.get());
    EXPECT_FALSE(s.view.viewsMaskAlone.get());

    s.setActiveLayerID(std::nullopt);
    EXPECT_TRUE(s.view.selectedLayerIDs->empty());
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

TEST(SessionState, PersistedFieldsWriteOnEveryAssignment)
{
    SessionFixture f;
    EditorSession& s = f.s();
    NoticeCounter notices(s.guides.showsGrid.changed());
    s.setShowsGrid(false);
    EXPECT_EQ(notices.count, 0);
    EXPECT_EQ(f.defaults->writes, (std::vector<std::string>{"tool.grid"}));

    GridAppearance appearance = s.guides.gridAppearance.get();
    appearance.opacity = 80;
    s.setGridAppearance(appearance);
    EXPECT_EQ(f.defaults->writes, (std::vector<std::string>{"tool.grid", "tool.gridColor", "tool.gridCustomColor",
                                                             "tool.gridStyle", "tool.gridOpacity"}));
}

TEST(SessionState, TurningSnappingOffClearsTheSnapLinesEvenWhenAlreadyOff)
{
    SessionFixture f;
    EditorSession& s = f.s();
    int refreshes = 0;
    s.view.refreshCanvasPreview.set([&] { ++refreshes; });
    s.setSnappingEnabled(false);
    s.transform.snapGuides.set(SnapLines{{1}, {2}});
    s.setSnappingEnabled(false);
    EXPECT_TRUE(s.transform.snapGuides->xs.empty());
    EXPECT_TRUE(s.transform.snapGuides->ys.empty());
    EXPECT_EQ(refreshes, 2);
}

TEST(SessionState, MaskAloneNeedsTheMaskSelectedAndPresent)
{
    SessionFixture f;
    ImageLayer masked = makeLayer("masked");
    masked.mask = LayerMask{test::makeAsset(), true, std::nullopt, true};
    f.open({masked});
    EditorSession& s = f.s();
    s.view.viewsMaskAlone.set(true);
    EXPECT_EQ(s.maskAloneLayer(), nullptr);
    s.setIsMaskSelected(true);
    s.view.viewsMaskAlone.set(true);
    ASSERT_NE(s.maskAloneLayer(), nullptr);
    EXPECT_EQ(s.maskAloneLayer()->id, masked.id);
}

} // namespace
} // namespace lv
