// Opening Hue/Saturation or Levels while a gradient is being dragged records
// the gradient first and then opens the dialog (it used to refuse).

#include "adjustments/AdjustmentState.h"
#include "adjustments/DialogEdits.h"
#include "AdjustmentTestSession.h"
#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "support/GradientEditFixture.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

class GradientBeforeDialogs : public test::LayerCommandTest {
protected:
    void openWithGradient()
    {
        cancelGradientEdit(session);
        open({test::solidLayer("A", {255, 255, 255, 255}, 100, 80)});
        select({"A"});
        session.target.tool.set(NavigationTool::gradient);
        beginGradientDrag(session, {10, 10});
        test::moveGradientEnd(session, {90, 70});
    }
    void TearDown() override { test::settleBackgroundWork(); }
};

TEST_F(GradientBeforeDialogs, TheGradientIsRecordedAndTheDialogOpens)
{
    for (const bool levels : {false, true}) {
        openWithGradient();
        if (levels)
            beginLevels(session);
        else
            beginHueSaturation(session);
        const auto opened = [&] {
            return levels ? adjustmentState(session).levels.get() != nullptr
                          : adjustmentState(session).hueSaturation.get() != nullptr;
        };
        ASSERT_TRUE(test::runUntil(opened)) << (levels ? "Levels" : "Hue/Saturation");
        EXPECT_FALSE(paintState(session).gradientEdit.get());
        EXPECT_EQ(undoNames(), std::vector<std::string>{"Gradient"});
        if (levels)
            cancelLevels(session);
        else
            cancelHueSaturation(session);
        test::settleBackgroundWork();
    }
}

} // namespace
} // namespace lv
