/*
 * Checks a whole window for consistency: that menus and tool palette share the actions of one
 * table, and that the project's QObject classes carry their own meta-objects. Both tests start
 * from the same small fixture, which builds a workspace and shows a window on it. The first walks
 * the table's rows, then the menus, then clicks palette buttons and reads the tool from the
 * sessions. The second opens a sheet so that its objects are present too, then compares each
 * object's C++ type with the name its meta-object reports.
 */
#include "MenuWindowFixture.h"
#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "support/SessionFixtures.h"
#include "ui/widgets/ActionTable.h"
#include "ui/window/EditorView.h"
#include "ui/guides/GridSettingsSheet.h"
#include "ui/widgets/ToolActions.h"
#include "ui/window/ToolPalette.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <typeinfo>

namespace lv {
namespace {

// Members are destroyed in reverse order, so the window goes first and the clock, which the
// workspace was made with, goes last. session() looks up the selected tab on every call, so its
// result changes after newTab.
struct Window {
    ManualScheduler clock;
    std::shared_ptr<ProjectWorkspace> workspace;
    std::unique_ptr<MainWindow> window;

    Window()
    {
        workspace = test::makeTestWorkspace(clock);
        window = std::make_unique<MainWindow>(workspace, [] {});
        window->show();
        QApplication::processEvents();
    }
    EditorSession& session() { return *workspace->selectedTab()->session; }
};

// Descends into submenus and keeps only the leaves: an action that opens a submenu is not listed
// itself.
void collectMenuActions(const QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* item : menu->actions()) {
        if (item->menu()) collectMenuActions(item->menu(), out);
        else if (!item->isSeparator()) out.push_back(item);
    }
}

// One table: each id once, each window-wide chord once; the menus' commands
// and the palette's buttons are its actions.
TEST(ActionTable, TheMenusAndThePaletteReadOneTable)
{
    Window w;
    const ui::ActionTable& table = w.window->actionTable();
    std::set<QString> ids;
    std::set<std::pair<QString, unsigned>> chords;
    for (const ui::ActionRow* row : table.rows()) {
        EXPECT_TRUE(ids.insert(row->id()).second) << "twice: " << row->id().toStdString();
        // Rows without a chord would otherwise count as duplicates of each other.
        if (row->chord.isEmpty()) continue;
        EXPECT_TRUE(chords.insert({row->chord.key, row->chord.modifiers}).second)
            << "a chord twice, at " << row->id().toStdString();
    }

    std::vector<QAction*> items;
    for (QAction* menu : w.window->menuBar()->actions()) collectMenuActions(menu->menu(), items);
    for (QAction* item : items) {
        if (item->shortcut().isEmpty()) continue;
        // Compares pointers, with the action's object name as its table id: a separate action with
        // the same text and shortcut would fail.
        EXPECT_EQ(table.action(item->objectName()), item) << item->text().toStdString() << " is not from the table";
    }
    EXPECT_EQ(table.action("Menus:Save As")->shortcut(), QKeySequence("Ctrl+Shift+S"));
    EXPECT_EQ(table.action("Menus:Export JPEG")->shortcut(), QKeySequence("Ctrl+Alt+Shift+S"));
    EXPECT_TRUE(table.action("Canvas & Layers:Brush tool")->shortcut().isEmpty())
        << "the canvas reads tool keys itself";
    EXPECT_EQ(table.row("Canvas & Layers:Brush tool")->chord, (ui::ShortcutChord{"b", 0}));

    // The palette's buttons show the table's tool actions and act on the selected tab.
    ui::ToolPalette* palette = w.window->editorView()->toolPalette();
    auto* brush = reinterpret_cast<QToolButton*>(palette->buttonFor(NavigationTool::brush));
    EXPECT_EQ(brush->defaultAction(), table.action(ui::toolActionID(NavigationTool::brush)));
    w.workspace->newTab();
    QApplication::processEvents();
    // Asked for again after the tab change, so that the click reaches the palette the window holds
    // now. The zoom tool must then be set in the new tab alone, with the first still on move.
    palette = w.window->editorView()->toolPalette();
    reinterpret_cast<QToolButton*>(palette->buttonFor(NavigationTool::zoom))->click();
    EXPECT_EQ(w.session().target.tool.get(), NavigationTool::zoom);
    EXPECT_EQ(w.workspace->tabs().front()->session->target.tool.get(), NavigationTool::move);
}

// Turns a mangled name such as "N2lv10MainWindowE" into "lv::MainWindow", or returns it unchanged
// on failure. The demangler allocates its result with malloc, so it is copied and then freed; on
// failure the pointer is null, which free accepts.
std::string demangled(const char* name)
{
    int status = 0;
    char* text = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 ? text : name;
    std::free(text);
    return out;
}

// qobject_cast and findChild by type need every QObject class of ours to
// declare Q_OBJECT: a class of ours whose meta-object is Qt's lacks it.
TEST(WindowWidgets, EveryObjectOfOursDeclaresItsMetaObject)
{
    Window w;
    w.session().project.document.set(test::makeDocument());
    w.window->actionTable().action("Commands:Grid Settings")->trigger();
    QApplication::processEvents();
    ASSERT_NE(w.window->findChild<ui::GridSettingsSheet*>(), nullptr);
    ASSERT_NE(w.window->findChild<ui::EditorView*>(), nullptr);
    EXPECT_EQ(qobject_cast<ui::EditorView*>(w.window->findChild<ui::EditorView*>()), w.window->editorView());

    // findChildren searches all levels below the window but leaves out the window itself.
    std::vector<QObject*> objects = {w.window.get()};
    for (QObject* child : w.window->findChildren<QObject*>()) objects.push_back(child);
    // A set, so a class with many instances is reported once.
    std::set<std::string> missing;
    for (QObject* object : objects) {
        const std::string type = demangled(typeid(*object).name());
        const std::string meta = object->metaObject()->className();
        const auto last = [](const std::string& name) { return name.substr(name.rfind("::") + 2); };
        // Only types whose name starts with "lv::" count, which passes over Qt's own widgets. A
        // class without Q_OBJECT inherits className() from its nearest base that has it, so the
        // last parts of the names differ.
        if (type.rfind("lv::", 0) == 0 && last(meta) != last(type))
            missing.insert(type + " (meta-object " + meta + ")");
    }
    // ADD_FAILURE does not end the test, so every class is listed and the sheet is still
    // cancelled.
    for (const std::string& type : missing) ADD_FAILURE() << type;
    w.window->findChild<ui::GridSettingsSheet*>()->cancel();
}

} // namespace
} // namespace lv
