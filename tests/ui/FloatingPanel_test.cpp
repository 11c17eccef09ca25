#include "ui/FloatingPanel.h"

#include "session/EditorSession.h"
#include "support/SessionFixtures.h"
#include "ui/EditorView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>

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

} // namespace
} // namespace lv::ui
