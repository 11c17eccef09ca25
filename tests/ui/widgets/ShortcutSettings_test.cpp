#include "session/SettingsStore.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/ShortcutSettings.h"

#include <QAction>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lv::ui {
namespace {

const QString left = QString(QChar(0xF702));

ShortcutChord chord(const char* key, unsigned modifiers) { return {QString::fromUtf8(key), modifiers}; }

// The fixed list: its size, its order where lookups depend on it, and that
// the built-in chords form a valid set.
TEST(ShortcutDefinitions, TheBuiltInTable)
{
    const auto& rows = shortcutDefinitions();
    ASSERT_EQ(rows.size(), 113u);
    QSet<QString> ids;
    for (const auto& row : rows) ids.insert(row.id());
    EXPECT_EQ(ids.size(), 113);
    struct Case {
        size_t row; // 1-based
        const char* id;
        ShortcutChord original;
    };
    const Case cases[] = {
        {1, "Menus:Undo", chord("z", 1)},
        {8, "Menus:Export JPEG", chord("s", 11)},
        {15, "Menus:Hide Lithovanta", chord("h", 3)},
        {20, "Menus:Fill with Foreground", chord("\x7f", 2)},
        {46, "Menus:Lock Guides", chord(";", 3)},
        {47, "Canvas & Layers:Select tool", chord("a", 0)},
        {66, "Canvas & Layers:Cycle tool mode", chord("\t", 0)},
        {72, "Canvas & Layers:Increase brush size", chord("]", 0)},
        {77, "Canvas & Layers:Cycle shape kind", chord("u", 8)},
        {78, "Canvas & Layers:Opacity digit 0 (type two for exact %)", chord("0", 0)},
        {87, "Canvas & Layers:Opacity digit 9 (type two for exact %)", chord("9", 0)},
        {91, "Canvas & Layers:Move selected pixels Left 10 px", {left, 9}},
        {103, "Canvas & Layers:Move selected pixels Down 10 px", {QString(QChar(0xF701)), 9}},
        {104, "Text Editing:Finish editing text", chord("\r", 1)},
        {106, "Text Editing:Decrease tracking by 10", {left, 10}},
        {113, "Canvas & Layers:Toggle Levels preview", chord("p", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(rows[c.row - 1].id(), QString::fromUtf8(c.id));
        EXPECT_EQ(rows[c.row - 1].original, c.original);
    }
    EXPECT_FALSE(ShortcutSettings::validationMessage({}));
}

// The row that drives Hide Others is listed as such and still reads the
// assignments stored under its old title.
TEST(ShortcutDefinitions, TheHideRowIsTitledAfterTheItemItControls)
{
    const ShortcutDefinition* row = shortcutDefinition(QStringLiteral("Menus:Hide Lithovanta"));
    ASSERT_TRUE(row);
    EXPECT_EQ(shortcutListTitle(*row), QStringLiteral("Hide Others"));
    EXPECT_EQ(ShortcutSettings::validationMessage({{row->id(), chord("z", 1)}}).value_or(QString()),
              QStringLiteral("Ctrl+Z is assigned to both Undo and Hide Others."));
}

TEST(ShortcutSettings, ValidationNamesTheFirstProblemInTableOrder)
{
    struct Case {
        const char* name;
        ShortcutAssignments assignments;
        const char* message; // nullptr: valid
    };
    const Case cases[] = {
        {"a free chord", {{"Canvas & Layers:Brush tool", chord("y", 0)}}, nullptr},
        {"an entry of no row", {{"Menus:No such command", chord("z", 1)}}, nullptr},
        {"the same chord as before, explicitly", {{"Menus:Undo", chord("z", 1)}}, nullptr},
        {"taken by an earlier row", {{"Canvas & Layers:Brush tool", chord("z", 1)}},
         "Ctrl+Z is assigned to both Undo and Brush tool."},
        {"Ctrl+M is held by Curves", {{"Canvas & Layers:Brush tool", chord("m", 1)}},
         "Ctrl+M is assigned to both Curves and Brush tool."},
        {"escape, named in table order", {{"Canvas & Layers:Brush tool", chord("\x1b", 0)}},
         "Esc is assigned to both Brush tool and Cancel current canvas operation."},
        {"reserved", {{"Menus:Save", chord("q", 1)}}, "Ctrl+Q is reserved by the system."},
        {"two keys", {{"Menus:Save", chord("ab", 1)}}, "Choose a single key with optional modifiers."},
        {"no key", {{"Menus:Save", chord("", 1)}}, "Choose a single key with optional modifiers."},
        {"modifier bits beyond 15", {{"Menus:Save", chord("k", 16)}}, "Choose a single key with optional modifiers."},
        {"text editing on Shift alone", {{"Text Editing:Decrease tracking", {left, 8}}},
         "Text-editing shortcuts need Ctrl, Alt, or Meta so they do not replace normal typing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = ShortcutSettings::validationMessage(c.assignments);
        if (c.message) {
            EXPECT_EQ(message.value_or(QString()), QString::fromUtf8(c.message));
        } else {
            EXPECT_FALSE(message) << message->toStdString();
        }
    }
}

// Stored in one instance, read back by a new one on the same file; damaged,
// foreign and contradictory stored sets leave every command at its default.
TEST(ShortcutSettings, StoredAssignmentsComeBackOrAreIgnoredAsAWhole)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + QStringLiteral("/settings.json")).toStdString();
    {
        ShortcutSettings settings(settingsFile(path));
        EXPECT_TRUE(settings.overrides().isEmpty());
        EXPECT_FALSE(settings.save({{"Canvas & Layers:Brush tool", chord("z", 1)}})); // invalid: nothing changes
        EXPECT_TRUE(settings.overrides().isEmpty());
        ASSERT_TRUE(settings.save({{"Canvas & Layers:Brush tool", chord("y", 0)}, {"Menus:Undo", chord("k", 1)}}));
    }
    {
        ShortcutSettings settings(settingsFile(path));
        EXPECT_EQ(settings.overrides().size(), 2);
        EXPECT_EQ(settings.effectiveChord(*shortcutDefinition("Canvas & Layers:Brush tool")), chord("y", 0));
        EXPECT_EQ(settings.effectiveChord(*shortcutDefinition("Menus:Redo")), chord("z", 9));
        ASSERT_TRUE(settings.save({}));
    }
    EXPECT_EQ(settingsFile(path)->readString(shortcutSettingsKey).value_or("?"), "{}");

    const char* const damaged[] = {
        "not json",
        "[1,2]",
        R"({"Menus:Undo": {"key": "k"}})",
        R"({"Menus:Undo": {"key": "k", "modifiers": "1"}})",
        R"({"Menus:Undo": {"key": "k", "modifiers": 1.5}})",
        R"({"Menus:Undo": {"key": "k", "modifiers": 99}})",
        R"({"Menus:Undo": {"key": "k", "modifiers": 1}, "Menus:Redo": {"key": "k", "modifiers": 1}})",
        R"({"Text Editing:Decrease tracking": {"key": "\uf702", "modifiers": 8}})",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        settingsFile(path)->writeString(shortcutSettingsKey, text);
        ShortcutSettings settings(settingsFile(path));
        EXPECT_TRUE(settings.overrides().isEmpty());
    }
    // Members besides "key" and "modifiers" are ignored.
    settingsFile(path)->writeString(shortcutSettingsKey,
                                    R"({"Menus:Undo": {"modifiers": 1, "key": "k", "later": true}})");
    EXPECT_EQ(ShortcutSettings(settingsFile(path)).overrides().value("Menus:Undo"), chord("k", 1));
}

TEST(ShortcutSettings, MenuItemsAndDialogKeysFollowTheAssignments)
{
    ShortcutSettings settings(nullptr);
    ASSERT_TRUE(settings.save({{"Menus:Redo", chord("y", 1)},
                               {"Canvas & Layers:Apply current canvas operation", chord("\r", 1 | 8)},
                               {"Text Editing:Finish editing text", chord("\r", 4)}}));
    EXPECT_EQ(settings.remappedMenuChord(chord("z", 9)), chord("y", 1));
    EXPECT_EQ(settings.remappedMenuChord(chord("k", 1)), chord("k", 1));
    EXPECT_EQ(settings.remappedChord(chord("\r", 0)), chord("\r", 9));
    EXPECT_EQ(settings.remappedChord(chord("\x1b", 0)), chord("\x1b", 0));

    // The window's shortcuts are the table's rows with their new chords.
    ActionTable table;
    QAction* redo = table.add({shortcutGroups::menus, "Redo", {}, chord("z", 9)}, [] {});
    QAction* quit = table.add({shortcutGroups::commands, "Quit", {}, chord("q", 1)}, [] {});
    settings.apply(table);
    EXPECT_EQ(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    ASSERT_TRUE(settings.save({}));
    EXPECT_EQ(redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
}

TEST(ShortcutSettings, KeyPressesAreTranslatedForTheCanvasAndTheTextEditor)
{
    using K = RemappedChord::Kind;
    struct Case {
        const char* name;
        ShortcutAssignments assignments;
        bool textEditor;
        ShortcutChord pressed;
        K kind;
        ShortcutChord result = {};
    };
    const ShortcutAssignments brushOnY = {{"Canvas & Layers:Brush tool", chord("y", 0)}};
    const Case cases[] = {
        {"nothing assigned", {}, false, chord("b", 0), K::unchanged},
        {"the new key", brushOnY, false, chord("y", 0), K::replaced, chord("b", 0)},
        {"the old key", brushOnY, false, chord("b", 0), K::dropped},
        {"the new key with Shift", brushOnY, false, chord("y", 8), K::replaced, chord("b", 8)},
        {"the old key with Shift", brushOnY, false, chord("b", 8), K::dropped},
        {"a chord no row has", brushOnY, false, chord("b", 1), K::unchanged},
        {"an empty key", brushOnY, false, chord("", 0), K::unchanged},
        {"a menu chord given up", {{"Menus:Undo", chord("k", 1)}}, false, chord("z", 1), K::dropped},
        {"a menu's new chord is the menu's", {{"Menus:Undo", chord("k", 1)}}, false, chord("k", 1), K::unchanged},
        {"tracking on Meta", {{"Text Editing:Decrease tracking", {left, 4}}}, true, {left, 4}, K::replaced, {left, 2}},
        {"tracking's old chord", {{"Text Editing:Decrease tracking", {left, 4}}}, true, {left, 2}, K::dropped},
        {"cancel moved, in the text editor", {{"Canvas & Layers:Cancel current canvas operation", chord(".", 1)}},
         true, chord(".", 1), K::replaced, chord("\x1b", 0)},
        {"escape given up, in the text editor",
         {{"Canvas & Layers:Cancel current canvas operation", chord(".", 1)}}, true, chord("\x1b", 0), K::dropped},
        {"no Shift rule in the text editor", brushOnY, true, chord("y", 8), K::unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutSettings settings(nullptr);
        ASSERT_TRUE(settings.save(c.assignments));
        const RemappedChord out = c.textEditor ? settings.remapTextEditing(c.pressed) : settings.remapCanvas(c.pressed);
        EXPECT_EQ(out.kind, c.kind);
        if (c.kind == K::replaced) {
            EXPECT_EQ(out.chord, c.result);
        }
    }
}

TEST(ShortcutSettings, ToolHelpTextsNameTheAssignedKeys)
{
    const QString brush = QString::fromUtf8("Brush (B) \u00B7 Eraser (E)");
    const QString shape = QString::fromUtf8("Shape (U) \u00B7 Shift-U switches Rectangle/Ellipse");
    struct Case {
        const char* name;
        ShortcutAssignments assignments;
        QString help, shown;
    };
    const Case cases[] = {
        {"nothing assigned", {}, brush, brush},
        {"a letter moved", {{"Canvas & Layers:Brush tool", chord("y", 0)}}, brush,
         QString::fromUtf8("Brush (Y) \u00B7 Eraser (E)")},
        {"a chord with Alt", {{"Canvas & Layers:Eraser", chord("k", 2)}}, brush,
         QString::fromUtf8("Brush (B) \u00B7 Eraser (Alt+K)")},
        {"the Shift form follows", {{"Canvas & Layers:Shape tool", chord("k", 0)}}, shape,
         QString::fromUtf8("Shape (K) \u00B7 Shift-K switches Rectangle/Ellipse")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutSettings settings(nullptr);
        ASSERT_TRUE(settings.save(c.assignments));
        EXPECT_EQ(settings.withAssignedKeys(c.help), c.shown);
    }
}

// Key events of every modifier combination read as chords; keys a chord
// cannot hold (dead keys, function keys, modifiers alone) read as none.
TEST(ShortcutChords, KeyEventsReadAsChordsAndBack)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        ShortcutChord expected;
    };
    const Case cases[] = {
        {Qt::Key_B, Qt::NoModifier, chord("b", 0)},
        {Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, chord("j", 3)},
        {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier, chord("a", 15)},
        {Qt::Key_BraceLeft, Qt::ShiftModifier, chord("[", 8)},
        {Qt::Key_Plus, Qt::ShiftModifier, chord("=", 8)},
        {Qt::Key_Underscore, Qt::ShiftModifier | Qt::ControlModifier, chord("-", 9)},
        {Qt::Key_Enter, Qt::KeypadModifier, chord("\r", 0)},
        {Qt::Key_Delete, Qt::NoModifier, chord("\x7f", 0)},
        {Qt::Key_Backtab, Qt::ShiftModifier, chord("\t", 8)},
        {Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, {left, 10}},
        {Qt::Key_Dead_Acute, Qt::NoModifier, chord("", 0)},
        {Qt::Key_F5, Qt::ControlModifier, chord("", 1)},
        {Qt::Key_Shift, Qt::ShiftModifier, chord("", 0)}, // a modifier alone (Qt reports it released)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        const ShortcutChord read = chordOfKeyEvent(event);
        EXPECT_EQ(read, c.expected);
        if (read.isEmpty()) continue;
        // Pressing the chord again gives the same chord.
        const KeyPress press = keyPressOfChord(read);
        EXPECT_EQ(chordOfKeyEvent(QKeyEvent(QEvent::KeyPress, press.key, press.modifiers, press.text)), read);
    }
    EXPECT_EQ(chord("a", 15).displayText(), QStringLiteral("\u2303\u2325\u21E7\u2318A"));
    EXPECT_EQ(ShortcutChord({left, 10}).displayText(), QStringLiteral("\u2325\u21E7\u2190"));
}

} // namespace
} // namespace lv::ui
