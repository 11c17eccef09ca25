#include "ui/widgets/FloatingPanel.h"

#include "session/EditorSession.h"
#include "support/SessionFixtures.h"
#include "ui/window/EditorView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

TEST(FloatingPanel, DockedAlongTheRightEdgeAndFollowingTheWindow)
{
    QWidget window;
    window.setGeometry(100, 100, 1200, 800);
    window.show();
    FloatingPanelController panel("filterPanel");
    const auto expected = [&] {
        const QRect frame = window.frameGeometry();
        return QRect(frame.right() + 1 - 440, frame.top(), 440, frame.height());
    };
    panel.show("Camera Raw Filter", new QLabel("content"), PanelPlacement::dockedToMainWindowRight, &window);
    QApplication::processEvents();
    EXPECT_EQ(panel.panel()->frameGeometry(), expected());
    window.setGeometry(200, 150, 1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(panel.panel()->frameGeometry(), expected());
}

TEST(FloatingPanel, OpensWhereTheUserLeftItAndTellsOnlyOfTheUsersClose)
{
    FloatingPanelController panel("levelsPanel");
    int closes = 0;
    panel.onClose = [&] { ++closes; };
    panel.show("Levels", new QLabel("content"), PanelPlacement::automatic, nullptr);
    panel.panel()->move(321, 123);
    QApplication::processEvents();
    panel.panel()->close();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(panel.isShown());

    FloatingPanelController again("levelsPanel");
    again.onClose = [&] { ++closes; };
    again.show("Levels", new QLabel("content"), PanelPlacement::automatic, nullptr);
    EXPECT_EQ(again.panel()->pos(), QPoint(321, 123));
    again.dismiss();
    EXPECT_EQ(closes, 1) << "hiding it from the program is no close";
    EXPECT_FALSE(again.panel()->isVisible());
}

// A panel opens centred on the canvas of the window's editor, found by its
// type among the window's widgets (a label before it is no editor).
TEST(FloatingPanel, OpensCentredOnTheCanvasOfTheEditor)
{
    test::SessionFixture f;
    f.open({test::makeLayer()});
    QWidget window;
    window.setGeometry(50, 60, 1200, 800);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(new QLabel("before the editor", &window));
    auto* editor = new EditorView(f.session, {}, &window);
    row->addWidget(editor, 1);
    window.show();
    QApplication::processEvents();

    FloatingPanelController panel("canvasCentredPanel");
    panel.show("Panel", new QLabel("content"), PanelPlacement::automatic, &window);
    QWidget* slot = editor->canvasSlot();
    const QPoint centre = slot->mapToGlobal(slot->rect().center());
    EXPECT_LE((panel.panel()->geometry().center() - centre).manhattanLength(), 8);
}

// However a panel goes away, the window the keyboard was in before it opened
// gets it back, focus widget and all, so a key pressed next reaches it
// without a click first; a panel in the background leaves the active window alone.
TEST(FloatingPanel, GivesTheKeyboardBackWhenItGoes)
{
    enum class Ending { dismissed, closedByTheUser, dismissedInTheBackground };
    for (const Ending ending : {Ending::dismissed, Ending::closedByTheUser, Ending::dismissedInTheBackground}) {
        SCOPED_TRACE(static_cast<int>(ending));
        QWidget window;
        window.setGeometry(50, 60, 800, 600);
        auto* canvas = new QLineEdit(&window); // any widget that takes the keyboard
        window.show();
        window.activateWindow();
        canvas->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        FloatingPanelController panel("keyboardPanel");
        panel.show("Panel", new QLineEdit, PanelPlacement::automatic, &window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel.panel()));

        QWidget other;
        other.setGeometry(900, 60, 200, 200);
        if (ending == Ending::dismissedInTheBackground) {
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        }
        if (ending == Ending::closedByTheUser) panel.panel()->close();
        else panel.dismiss();

        if (ending == Ending::dismissedInTheBackground) {
            QTest::qWait(50);
            EXPECT_EQ(QApplication::activeWindow(), &other);
            continue;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 2000));
        EXPECT_EQ(QApplication::focusWidget(), canvas);
    }
}

} // namespace
} // namespace lv::ui
