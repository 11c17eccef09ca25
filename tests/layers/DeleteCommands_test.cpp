#include "layers/DeleteCommands.h"
#include "support/LayerCommandFixture.h"

#include <deque>

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

// Answers each alert with the next scripted button and keeps what it was shown.
class ScriptedAlerts : public AlertPresenter {
public:
    size_t present(const Alert& alert) override
    {
        shown.push_back(alert);
        const std::string button = answers.empty() ? std::string(cancelButton) : answers.front();
        if (!answers.empty()) answers.pop_front();
        for (size_t i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i] == button) return i;
        ADD_FAILURE() << "no button " << button;
        return 1;
    }
    std::deque<std::string> answers;
    std::vector<Alert> shown;
};

class DeleteCommands : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        session.services.alerts = alerts;
        ImageLayer folder = folderLayer("F");
        ImageLayer base = pixelLayer("Base");
        base.parentID = folder.id;
        ImageLayer inner = pixelLayer("inner");
        inner.parentID = folder.id;
        inner.maskSourceID = base.id;
        ImageLayer outside = pixelLayer("outside");
        outside.maskSourceID = base.id;
        ImageLayer outside2 = pixelLayer("outside 2");
        outside2.maskSourceID = base.id;
        open({pixelLayer("Bottom"), folder, base, inner, outside, outside2, pixelLayer("Top")});
    }
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
};

TEST_F(DeleteCommands, NoDependentsNoQuestion)
{
    EXPECT_FALSE(confirmDeletingMaskSources(session, {id("Top")}));
    // A clipped layer deleted with its source is no dependent.
    EXPECT_FALSE(confirmDeletingMaskSources(session, {id("Base"), id("inner"), id("outside"), id("outside 2")}));
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(DeleteCommands, TheQuestionNamesOneOrSeveralSources)
{
    alerts->answers = {"Cancel", "Cancel"};
    EXPECT_TRUE(confirmDeletingMaskSources(session, {id("Base")}));
    EXPECT_TRUE(confirmDeletingMaskSources(session, {id("Base"), id("Top")}));
    ASSERT_EQ(alerts->shown.size(), 2u);
    EXPECT_EQ(alerts->shown[0].title, "This layer supplies a live mask");
    EXPECT_EQ(alerts->shown[1].title, "These layers supply live masks");
    EXPECT_EQ(alerts->shown[0].message,
              "Bake keeps the current masked appearance in the dependent layers\u2019 pixels. Remove Links reveals "
              "their pixels. You can undo either choice.");
    EXPECT_EQ(alerts->shown[0].buttons,
              (std::vector<std::string>{"Bake and Delete", "Cancel", "Remove Links and Delete"}));
    EXPECT_EQ(layers().size(), 7u); // Cancel changes nothing
    EXPECT_TRUE(undoNames().empty());
}

TEST_F(DeleteCommands, RemoveLinksAndDeleteIsOneUndoableStep)
{
    const CanvasDocument before = *session.document();
    select({"Base"});
    alerts->answers = {"Remove Links and Delete"};
    EXPECT_TRUE(confirmDeletingMaskSources(session, {id("F")}));
    EXPECT_EQ(layerNames(), (std::vector<std::string>{"Bottom", "outside", "outside 2", "Top"}));
    EXPECT_FALSE(layer("outside").maskSourceID);
    EXPECT_EQ(layer("outside").asset->image, before.layers[4].asset->image); // pixels untouched
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Layer"}));
    EXPECT_EQ(nameOf(session.activeLayerID()), "outside"); // now at the folder's old position
    undoAll();
    EXPECT_EQ(*session.document(), before);
}

TEST_F(DeleteCommands, SeveralRequestedLayersAreOneStepAndNestedOnesAreSkipped)
{
    deleteLayers(session, {id("F"), id("inner"), id("Top")}, {});
    EXPECT_EQ(layerNames(), (std::vector<std::string>{"Bottom", "outside", "outside 2"}));
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Layers"}));
}

TEST_F(DeleteCommands, TheActiveLayerMovesToItsNeighbourOrIsCleared)
{
    select({"Top"});
    deleteLayer(session, id("Top"), {});
    EXPECT_EQ(nameOf(session.activeLayerID()), "outside 2");

    open({pixelLayer("Only")});
    select({"Only"});
    deleteLayer(session, id("Only"), {});
    EXPECT_TRUE(layers().empty());
    EXPECT_FALSE(session.activeLayerID());
    EXPECT_TRUE(session.target.selectedLayerIDs->empty());

    deleteLayer(session, Uuid::random(), {}); // an id of no layer records nothing
    EXPECT_EQ(undoNames().size(), 1u);
}

} // namespace
} // namespace lv
