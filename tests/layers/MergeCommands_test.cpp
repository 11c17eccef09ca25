// The merge command: one undo step named by its form, the merged layer made
// active, nothing changed when the picture cannot be drawn.
#include "layers/MergeCommands.h"

#include "support/LayerCommandFixture.h"

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

class MergeCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        ImageLayer folder = folderLayer("F");
        ImageLayer inside = pixelLayer("inside", 5, 5);
        inside.parentID = folder.id;
        open({pixelLayer("Bottom"), pixelLayer("Middle", 20, 20), folder, inside, pixelLayer("Top", 40, 40)});
    }
};

TEST_F(MergeCommands, EachFormIsOneUndoStepWithItsName)
{
    struct Case {
        std::vector<std::string> selection;
        std::string action;
        std::vector<std::string> after;
        std::string merged; // the merged layer, made active
    };
    const Case cases[] = {
        {{"Middle"}, "Merge Down", {"Bottom", "F", "inside", "Top"}, "Bottom"},
        {{"F"}, "Merge Group", {"Bottom", "Middle", "F", "Top"}, "F"},
        {{"Top", "Bottom", "F"}, "Merge Layers", {"Middle", "Top"}, "Top"},
    };
    for (const Case& c : cases) {
        SetUp();
        select(c.selection);
        ASSERT_TRUE(mergePlan(session)) << c.action;
        EXPECT_EQ(mergePlan(session)->action, c.action);
        EXPECT_EQ(mergeLayers(session), CommandOutcome::done());
        EXPECT_EQ(undoNames(), (std::vector<std::string>{c.action}));
        EXPECT_EQ(layerNames(), c.after) << c.action;
        const ImageLayer* merged = session.activeLayer();
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->name, c.merged);
        EXPECT_FALSE(merged->isGroup);
        EXPECT_EQ(merged->blendMode, LayerBlendMode::normal);
        undoAll();
        EXPECT_EQ(layerNames(), (std::vector<std::string>{"Bottom", "Middle", "F", "inside", "Top"}));
    }
}

// A picture that cannot be drawn (here a blur adjustment whose settings are
// out of range) leaves the layers as they were and records nothing; the menu shows why.
TEST_F(MergeCommands, AFailedPictureChangesNothing)
{
    ImageLayer blur = ImageLayer::blank("Blur", 1, 1);
    blur.adjustment = LayerAdjustment{};
    blur.adjustment->kind = AdjustmentKind::motionBlur;
    blur.adjustment->motionDistance = -5;
    open({pixelLayer("Bottom"), blur});
    select({"Blur", "Bottom"});
    const CanvasDocument before = *session.document();
    EXPECT_EQ(mergeLayers(session).kind(), CommandOutcome::Kind::refused);
    EXPECT_EQ(*session.document(), before);
    EXPECT_TRUE(undoNames().empty());
    select({"Bottom"});
    EXPECT_EQ(mergeLayers(session), CommandOutcome::ignored()); // the lowest layer
}

} // namespace
} // namespace lv
