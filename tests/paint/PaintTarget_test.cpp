// Whether the paint target can be painted, and the message when it cannot.

#include "paint/PaintTarget.h"

#include "model/MaskPlacement.h"
#include "paint/PaintState.h"
#include "support/LayerCommandFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace lv {
namespace {

using test::folderLayer;
using test::pixelLayer;

class PaintTarget : public test::LayerCommandTest {
protected:
    void SetUp() override
    {
        ImageLayer folder = folderLayer("Folder");
        ImageLayer inside = pixelLayer("Inside");
        inside.parentID = folder.id;
        ImageLayer adjustment = pixelLayer("Levels");
        adjustment.asset.reset();
        adjustment.adjustment = LayerAdjustment{};
        adjustment.mask = *uniformLayerMask(true);
        ImageLayer masked = pixelLayer("Masked");
        masked.mask = *uniformLayerMask(true);
        open({pixelLayer("Plain"), folder, inside, adjustment, masked});
    }
};

TEST_F(PaintTarget, RefusalsNameTheirReasonInOrder)
{
    const std::string several = "Several layers are selected. Select just one to paint on it.";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::optional<std::string> problem;
    };
    const Case cases[] = {
        {"a plain layer", [&] { select({"Plain"}); }, std::nullopt},
        {"two layers, one a folder", [&] { select({"Folder", "Plain"}); }, several},
        {"a folder's pixels", [&] { select({"Folder"}); },
         "“Folder” is a folder, which has no pixels of its own. Paint on a layer inside it, or on the folder’s mask."},
        {"inside a hidden folder",
         [&] {
             session.project.document.modify([](auto& d) { d->layers[1].isVisible = false; });
             select({"Inside"});
         },
         "“Inside” is hidden, or inside a hidden folder. Show it to paint on it."},
        {"a disabled mask",
         [&] {
             session.project.document.modify([](auto& d) { d->layers[4].mask->isEnabled = false; });
             select({"Masked"});
             session.setIsMaskSelected(true);
         },
         "The layer mask is turned off. Shift-click its thumbnail to turn it on, then paint."},
        {"an adjustment layer's pixels", [&] { select({"Levels"}); },
         "“Levels” is an adjustment layer, with no pixels to paint. Paint on its mask instead."},
        {"an adjustment layer's mask",
         [&] {
             select({"Levels"});
             session.setIsMaskSelected(true);
         },
         std::nullopt},
        {"a selection contracted to nothing",
         [&] {
             select({"Plain"});
             session.project.document.modify([](auto& d) { d->selection = DocumentSelection{}; });
         },
         "Nothing is selected, so there’s nowhere to paint. Choose Select › Deselect (Ctrl+D) to paint anywhere."},
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        EXPECT_EQ(paintTargetProblem(session), c.problem) << c.what;
        EXPECT_EQ(canPaintTarget(session), !c.problem) << c.what;
    }
}

TEST_F(PaintTarget, AFolderIsPaintedThroughItsEnabledMask)
{
    session.project.document.modify([](auto& d) { d->layers[1].mask = *uniformLayerMask(true); });
    select({"Folder"});
    session.setIsMaskSelected(true);
    EXPECT_TRUE(canPaintTarget(session));
}

TEST_F(PaintTarget, WithoutAnActiveLayerOrWhileAnEditRunsThereIsNoMessage)
{
    select({});
    EXPECT_FALSE(canPaintTarget(session));
    EXPECT_EQ(paintTargetProblem(session), std::nullopt);

    select({"Folder", "Plain"});
    paintState(session).warpStroke.set(std::make_shared<WarpStroke>());
    EXPECT_FALSE(canPaintTarget(session));
    EXPECT_EQ(paintTargetProblem(session), std::nullopt);
}

} // namespace
} // namespace lv
