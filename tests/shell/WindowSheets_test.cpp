/*
 * Drives the grid settings sheet through a real main window, from the menu item to the values in
 * the tab's session. The sheet writes its preview straight into the session's guide state, so the
 * tests read that state while the sheet is open and again after it has ended. Opening and closing
 * go through Qt's event queue, which is why events are processed after each trigger and each
 * ending, before anything is checked. Deferred deletions are delivered separately, so that the
 * sheet is really gone.
 */
#include "MenuWindowFixture.h"
#include "guides/GuideState.h"
#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "support/SessionFixtures.h"
#include "ui/guides/GridSettingsSheet.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>

#include <gtest/gtest.h>

namespace lv {
namespace {

// Menu titles are compared without their '&' mnemonic marks, item titles exactly as they stand.
// Only a menu's direct items are searched, not its submenus; with no match the result is null.
QAction* menuItem(MainWindow& window, const QString& menuTitle, const QString& title)
{
    for (QAction* menu : window.menuBar()->actions())
        if (menu->text().remove('&') == menuTitle)
            for (QAction* item : menu->menu()->actions())
                if (item->text() == title) return item;
    return nullptr;
}

// The grid command of the selected tab reaches its sheet through the
// window: the sheet previews on that tab's session, Cancel puts the old grid
// back and OK keeps the new one.
TEST(WindowSheets, GridSettingsFromTheViewMenu)
{
    ManualScheduler clock;
    const auto workspace = test::makeTestWorkspace(clock);
    MainWindow window(workspace, [] {});
    window.show();
    EditorSession& session = *workspace->selectedTab()->session;
    session.project.document.set(test::makeDocument());
    QApplication::processEvents();

    QAction* gridSettings = menuItem(window, "View", "Grid Settings\u2026");
    ASSERT_NE(gridSettings, nullptr);
    window.updateActions();
    EXPECT_TRUE(gridSettings->isEnabled());

    // Cancel has to run first: it leaves the spacing at 64 for the second pass. After an OK the
    // old grid would already be 32, and Cancel would bring back 32 instead.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "OK" : "Cancel");
        gridSettings->trigger();
        QApplication::processEvents();
        auto* sheet = window.findChild<ui::GridSettingsSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(guideState(session).showsGrid.get()) << "the grid shows while the sheet is open";
        sheet->setSpacing(32);
        EXPECT_EQ(guideState(session).layoutGrid.get().spacing, 32) << "previewed on the tab's session";
        if (confirm) sheet->confirm();
        else sheet->cancel();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(guideState(session).layoutGrid.get().spacing, confirm ? 32 : 64);
        EXPECT_FALSE(guideState(session).showsGrid.get());
        // processEvents does not deliver DeferredDelete events by itself. Without this the second
        // pass could find the first pass's sheet, and the final check could still see one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(window.findChild<ui::GridSettingsSheet*>(), nullptr);
}

// The tab of an open sheet closes underneath it: the sheet ends as
// cancelled (the old grid comes back), once, and nothing touches a session
// that is gone.
TEST(WindowSheets, ASheetWhoseTabClosesEndsAsCancelled)
{
    ManualScheduler clock;
    const auto workspace = test::makeTestWorkspace(clock);
    MainWindow window(workspace, [] {});
    window.show();
    // Held weakly, since a shared pointer here would keep the session alive and the expiry check
    // below could not pass.
    std::weak_ptr<EditorSession> session = workspace->selectedTab()->session;
    session.lock()->project.document.set(test::makeDocument());
    QApplication::processEvents();

    menuItem(window, "View", "Grid Settings\u2026")->trigger();
    QApplication::processEvents();
    // Becomes null when the sheet is destroyed, where a plain pointer would dangle.
    QPointer<ui::GridSettingsSheet> sheet = window.findChild<ui::GridSettingsSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->setSpacing(32);
    EXPECT_EQ(guideState(*session.lock()).layoutGrid.get().spacing, 32);

    workspace->removeTab(workspace->selectedTab()->id);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "the sheet ended";
    EXPECT_TRUE(session.expired()) << "nothing holds the closed tab's session any more";
    EXPECT_EQ(workspace->tabs().size(), 1u);
}

} // namespace
} // namespace lv
