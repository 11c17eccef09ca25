#include "ui/transform/CropToolBar.h"

#include "support/SessionFixtures.h"
#include "transform/CropTool.h"
#include "transform/TransformState.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

TEST(CropRatio, TheFrameKeepsItsLeftEdgeWidthAndCentre)
{
    struct Case {
        gfx::Rect frame;
        double ratio;
        std::optional<gfx::Rect> fitted;
    };
    const Case cases[] = {
        {{0, 0, 4000, 3000}, 1, gfx::Rect(0, -500, 4000, 4000)},
        {{0, 0, 1000, 1000}, 16.0 / 9.0, gfx::Rect(0, 219, 1000, 562)},
        {{0, 0, 20000, 1000}, 0.5625, std::nullopt}, // over 30,000 pixels high
    };
    for (const Case& c : cases) EXPECT_EQ(cropRectFittedToRatio(c.frame, c.ratio), c.fitted);
}

// Choosing a ratio fits the frame; the read-out drops fractions; Cancel and
// Apply Crop follow the frame.
TEST(CropToolBar, RatioSizeAndButtonsFollowTheFrame)
{
    test::SessionFixture f;
    f.open({test::makeLayer("Layer 1")});
    f.s().target.tool.set(NavigationTool::crop);
    TransformState& state = transformState(f.s());
    state.cropRect.set(std::nullopt);
    CropToolBar bar(f.s());
    bar.show();
    EXPECT_FALSE(bar.size()->isVisibleTo(&bar));
    EXPECT_FALSE(bar.applyButton()->isEnabled());
    EXPECT_FALSE(bar.cancelButton()->isEnabled());

    state.cropRect.set(gfx::Rect(2, 3, 40.6, 30));
    QApplication::processEvents();
    EXPECT_EQ(bar.size()->text(), QStringLiteral("40 × 30 px"));
    EXPECT_TRUE(bar.applyButton()->isEnabled());

    bar.ratio()->setCurrentIndex(bar.ratio()->findData("1:1"));
    Q_EMIT bar.ratio()->activated(bar.ratio()->currentIndex());
    EXPECT_EQ(state.cropRatioChoice.get(), "1:1");
    EXPECT_EQ(state.cropRect.get(), gfx::Rect(2, -2, 41, 40)); // (2, -2.3, 40.6, 40.6) snapped edge by edge

    QTest::mouseClick(bar.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(state.cropRect.get());
}

} // namespace
} // namespace lv::ui
