/*
 * Drives the shortcut sheet with real clicks and key events over a session, a window that has its
 * own Ctrl+S, and a settings file in a temporary folder. One recorder goes through a key without
 * modifiers, a chord already taken and a free chord, and the outcome is read both from the
 * settings in memory and from the file. The steps build on each other: the second sheet starts
 * from the override the first one saved.
 */
#include "ui/KeyboardShortcutsSheet.h"

#include "session/SettingsStore.h"
#include "support/SessionFixtures.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

const QString brush = QStringLiteral("Canvas & Layers:Brush tool");

// Recording a chord another command holds names both and blocks Save; a free
// chord clears it; the recorder takes the chord ahead of the window's menu
// shortcut; Save stores and applies; Restore Defaults then Save stores "{}".
TEST(KeyboardShortcutsSheet, RecordsChecksAndSaves)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + QStringLiteral("/settings.json")).toStdString();
    ShortcutSettings settings(settingsFile(path));
    test::SessionFixture session;
    QMainWindow window;
    int saves = 0;
    auto* save = new QAction(&window);
    // A live rival for the chord recorded below; saves counts how often it fires, so a leaked key
    // press shows up as 1.
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });
    window.show();

    auto* sheet = new KeyboardShortcutsSheet(session.session, settings, &window);
    sheet->show();
    // The key clicks below go to QApplication::focusWidget(), which is null unless a window is
    // active.
    QApplication::setActiveWindow(sheet);
    ShortcutRecorder* recorder = sheet->recorder(brush);
    ASSERT_TRUE(recorder);
    QTest::mouseClick(recorder, Qt::LeftButton);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(QApplication::focusWidget(), recorder);
    EXPECT_FALSE(sheet->confirmButton()->isEnabled()) << "no Save while recording";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5); // no chord: keeps recording
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 0) << "the menu's shortcut fired while recording";
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(sheet->message().value_or(QString()), QStringLiteral("Ctrl+S is assigned to both Save and Brush tool."));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());

    QTest::mouseClick(recorder, Qt::LeftButton);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(sheet->message());
    EXPECT_EQ(recorder->text(), QStringLiteral("Alt+Ctrl+J"));
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_TRUE(settings.overrides().isEmpty()) << "nothing is kept before Save";
    sheet->confirmButton()->click();
    // Ctrl+Alt+J is kept as the lower-case letter and the modifier bits 3.
    EXPECT_EQ(settings.overrides().value(brush), (ShortcutChord{QStringLiteral("j"), 3}));
    // A second settings object built on the same path checks that the override was written, not
    // just held in memory.
    EXPECT_EQ(ShortcutSettings(settingsFile(path)).overrides().size(), 1);

    auto* again = new KeyboardShortcutsSheet(session.session, settings, &window);
    again->setSearch(QStringLiteral("brush"));
    EXPECT_EQ(again->shownRows(),
              (QStringList{brush, "Canvas & Layers:Decrease brush size", "Canvas & Layers:Increase brush size",
                           "Canvas & Layers:Decrease brush hardness", "Canvas & Layers:Increase brush hardness"}));
    again->restoreDefaults();
    again->confirmButton()->click();
    // The "?" fallback tells a missing key apart from a stored empty set.
    EXPECT_EQ(settingsFile(path)->readString(shortcutSettingsKey).value_or("?"), "{}");
    delete sheet;
    delete again;
}

} // namespace
} // namespace lv::ui
