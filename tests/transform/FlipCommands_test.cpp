#include "support/LayerCommandFixture.h"
#include "transform/FlipCommands.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

class FlipCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        ImageLayer folder = folderLayer("F");
        ImageLayer hidden = pixelLayer("Hidden", 200, 0, 50, 50);
        hidden.isVisible = false;
        ImageLayer inner = pixelLayer("Inner", 300, 0, 100, 40);
        inner.parentID = folder.id;
        open({pixelLayer("A", 0, 0, 100, 40), hidden, folder, inner});
        CanvasDocument document = *session.document();
        document.width = 1000;
        document.height = 600;
        document.guides = {{Uuid::random(), CanvasGuide::Axis::vertical, 250},
                           {Uuid::random(), CanvasGuide::Axis::horizontal, 100}};
        gfx::Path path;
        path.addRect(gfx::Rect(10, 5, 10, 10));
        document.selection = DocumentSelection{path, true, 0};
        session.project.document.set(document);
        session.history().reset();
    }
};

TEST_F(FlipCommands, SeveralLayersMirrorAboutTheirCommonBoxHiddenOnesStay)
{
    select({"A", "Hidden", "F"});
    flipLayers(session, true);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Flip Horizontal"}));
    // The visible pixel layers span x = 0 ... 400.
    EXPECT_EQ(layer("A").transform.origin.x, 300);
    EXPECT_TRUE(layer("A").transform.flipX);
    EXPECT_EQ(layer("Inner").transform.origin.x, 0);
    EXPECT_EQ(layer("Hidden").transform.origin.x, 200);
    EXPECT_FALSE(layer("Hidden").transform.flipX);
}

TEST_F(FlipCommands, OneLayerMirrorsInPlaceAndNothingTransformableRecordsNothing)
{
    select({"A"});
    flipLayers(session, false);
    EXPECT_EQ(layer("A").transform.origin, (gfx::Point{0, 0}));
    EXPECT_TRUE(layer("A").transform.flipY);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Flip Vertical"}));

    select({"Hidden"});
    flipLayers(session, true);
    EXPECT_EQ(undoNames().size(), 1u);
}

TEST_F(FlipCommands, CanvasFlipDiscardsTheCropFrameAndMovesEverything)
{
    const CanvasDocument before = *session.document();
    transformState(session).cropRect.set(gfx::Rect(0, 0, 50, 50));
    flipCanvas(session, true);
    EXPECT_FALSE(transformState(session).cropRect.get());
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Flip Canvas Horizontal"}));
    EXPECT_EQ(layer("A").transform.origin.x, 900);
    EXPECT_EQ(layer("Hidden").transform.origin.x, 750);
    EXPECT_TRUE(layer("F").transform.flipX);
    EXPECT_EQ(session.document()->guides[0].position, 750);
    EXPECT_EQ(session.document()->guides[1].position, 100);
    EXPECT_EQ(session.document()->selection->path.boundingBox(), gfx::Rect(980, 5, 10, 10));
    undoAll();
    EXPECT_EQ(*session.document(), before);
}

TEST_F(FlipCommands, AnOpenFreeTransformIsCommittedFirst)
{
    select({"A"});
    beginTransformEdit(session, true);
    transformState(session).transformEdit.modify([](std::optional<TransformEdit>& edit) { edit->draft.origin.x = 20; });
    flipLayers(session, true);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Transform Layer", "Flip Horizontal"}));
    EXPECT_EQ(layer("A").transform.origin.x, 20);
    EXPECT_TRUE(layer("A").transform.flipX);
}

} // namespace
} // namespace lv
