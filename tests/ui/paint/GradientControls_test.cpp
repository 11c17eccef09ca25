// The gradient tool's options bar, clicked and typed into.

#include "ui/paint/GradientControls.h"

#include "paint/PaintState.h"
#include "paint/PaintTools.h"
#include "platform/system/MainThread.h"
#include "session/EditorSession.h"
#include "support/GradientEditFixture.h"
#include "support/SessionFixtures.h"
#include "ui/widgets/SegmentedPicker.h"
#include "ui/widgets/ValueRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

class GradientBar : public ::testing::Test {
protected:
    GradientBar()
    {
        f.open({test::makeLayer("A")});
        f.s().target.tool.set(NavigationTool::gradient);
        bar = std::make_unique<GradientControls>(f.s());
        bar->resize(1400, 42);
        bar->show();
        QApplication::processEvents();
    }
    const GradientSettings& settings() { return paintState(f.s()).gradientSettings.get(); }
    void typeOpacity(const QString& text)
    {
        QLineEdit* field = bar->opacityRow()->field();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QApplication::processEvents();
    }

    test::SessionFixture f;
    std::unique_ptr<GradientControls> bar;
};

TEST_F(GradientBar, ControlsWriteTheSettings)
{
    QTest::mouseClick(bar->shape()->segment(1), Qt::LeftButton);
    EXPECT_EQ(settings().shape, GradientShape::radial);
    QTest::mouseClick(bar->reverse(), Qt::LeftButton);
    EXPECT_TRUE(settings().reversed);
    bar->colors()->setFocus();
    QTest::keyClick(bar->colors(), Qt::Key_Up);
    EXPECT_EQ(settings().style, GradientStyle::foregroundToBackground);

    for (const auto& [text, stored] : {std::pair{"0.4", 0.01}, std::pair{"250", 1.0}, std::pair{"35", 0.35}}) {
        typeOpacity(text);
        EXPECT_DOUBLE_EQ(settings().opacity, stored) << text;
    }
    typeOpacity("5");
    QTest::keyClick(bar->opacityRow()->field(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(settings().opacity, 0.01);
}

TEST_F(GradientBar, CancelAndApplyShowWhileAGradientWaits)
{
    EXPECT_FALSE(bar->applyButton()->isVisibleTo(bar.get()));
    EXPECT_FALSE(bar->maskHint()->isVisibleTo(bar.get()));
    f.s().setActiveLayerID(f.layer(0).id);
    beginGradientDrag(f.s(), {2, 2});
    test::moveGradientEnd(f.s(), {40, 30});
    QApplication::processEvents();
    ASSERT_TRUE(bar->applyButton()->isVisibleTo(bar.get()));
    QTest::mouseClick(bar->applyButton(), Qt::LeftButton);
    while (paintState(f.s()).gradientEdit.get() || f.s().busy.isProjectBusy.get()) drainMainThreadQueue();
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Gradient"});
    QApplication::processEvents();
    EXPECT_FALSE(bar->applyButton()->isVisibleTo(bar.get()));
}

} // namespace
} // namespace lv::ui
