#include "canvas/CanvasRulers.h"
#include "canvas/CanvasView.h"
#include "session/EditorSession.h"
#include "support/SessionFixtures.h"
#include "ui/window/EditorView.h"
#include "ui/window/OptionsBar.h"
#include "ui/window/ToolPalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

struct EditorFixture : ::testing::Test {
    test::SessionFixture f;
    std::unique_ptr<EditorView> editor;

    void SetUp() override
    {
        f.open({test::makeLayer()});
        editor = std::make_unique<EditorView>(f.session, EditorViewHooks{});
        editor->resize(1200, 800);
        editor->show();
        QApplication::setActiveWindow(editor.get());
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    QWidget* canvas() const { return &editor->canvasArea()->canvas(); }
    void clickTool(NavigationTool tool)
    {
        QTest::mouseClick(reinterpret_cast<QWidget*>(editor->toolPalette()->buttonFor(tool)), Qt::LeftButton);
        settle();
    }
};

// Click a tool's icon, press 5: the layer drops to 50 %. The keyboard was
// in a text field of the options bar before the click.
TEST_F(EditorFixture, AClickOnAToolGivesTheKeyboardToTheCanvas)
{
    clickTool(NavigationTool::zoom);
    auto* field = editor->optionsBar()->findChild<QLineEdit*>("zoomField");
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    settle();
    ASSERT_EQ(QApplication::focusWidget(), field);

    clickTool(NavigationTool::move);
    EXPECT_EQ(QApplication::focusWidget(), canvas());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5);
    EXPECT_DOUBLE_EQ(f.s().activeLayer()->opacity, 0.5);
}

// A control of the options bar that is not a text field hands the keyboard back after its click.
TEST_F(EditorFixture, AClickOnAnOptionsBarControlGivesTheKeyboardToTheCanvas)
{
    clickTool(NavigationTool::eyedropper);
    auto* ring = editor->optionsBar()->findChild<QCheckBox*>();
    ASSERT_NE(ring, nullptr);
    ring->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), ring) << "keyboard navigation may still reach the control";
    QTest::mouseClick(ring, Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), canvas());
}

// A palette shorter than its column shows where more tools lie; its cues reach every tool.
TEST(ToolPalette, AShortPaletteReachesEveryToolThroughItsCues)
{
    test::SessionFixture f;
    ToolPalette palette(f.s());
    palette.resize(56, 300);
    palette.show();
    QApplication::processEvents();
    ASSERT_TRUE(palette.isScrollable());
    EXPECT_FALSE(palette.scrollUpCue()->isVisible());
    EXPECT_TRUE(palette.scrollDownCue()->isVisible());
    EXPECT_FALSE(palette.showsButtonWhole(NavigationTool::zoom));
    for (int i = 0; i < 10 && palette.scrollDownCue()->isVisible(); ++i)
        QTest::mouseClick(palette.scrollDownCue(), Qt::LeftButton);
    EXPECT_TRUE(palette.showsButtonWhole(NavigationTool::zoom));
    EXPECT_TRUE(palette.scrollUpCue()->isVisible());
    EXPECT_FALSE(palette.showsButtonWhole(NavigationTool::move));

    // A tool chosen by its key comes into sight.
    EXPECT_FALSE(palette.showsButtonWhole(NavigationTool::marquee));
    f.s().target.tool.set(NavigationTool::marquee);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_TRUE(palette.showsButtonWhole(NavigationTool::marquee));

    palette.resize(56, 900);
    QApplication::processEvents();
    EXPECT_FALSE(palette.isScrollable());
    EXPECT_FALSE(palette.scrollDownCue()->isVisible());
}

} // namespace
} // namespace lv::ui
