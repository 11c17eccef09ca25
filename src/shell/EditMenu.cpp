#include "adjustments/AdjustmentState.h"
#include "canvas/TextFieldFocus.h"
#include "history/HistoryCommands.h"
#include "import/ImportState.h"
#include "layers/LayerState.h"
#include "session/EditorSession.h"
#include "shell/WindowMenus.h"
#include "text/TextState.h"
#include "transform/TransformState.h"
#include "ui/ActionTable.h"
#include "ui/KeyText.h"
#include "ui/KeyboardShortcutsSheet.h"
#include "project/ProjectController.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace lv {

namespace {

using namespace ui;

// While text is typed or a modal edit owns the keyboard, Undo and Redo are
// the text field's, never the document's.
bool textEditingMode(const EditorSession& s)
{
    const ImportState& imports = importState(s);
    const auto& transform = transformState(s).transformEdit.get();
    return textState(s).textDraft.get() || adjustmentState(s).levels.get() || s.busy.isProjectBusy.get() ||
           imports.showsNewDocument.get() || imports.showsImporter.get() || layerState(s).renamingLayerID.get() ||
           (transform && transform->persistent);
}

void sendToTextField(const char* action)
{
    if (QWidget* field = focusedTextField()) QMetaObject::invokeMethod(field, action);
}

QString historyTitle(const EditorSession& s, bool undoing)
{
    const QString plain = undoing ? QObject::tr("Undo") : QObject::tr("Redo");
    if (textEditingMode(s)) return plain;
    const DocumentHistory& history = s.project.history;
    if (history.depth() != 0 || (undoing ? history.past().empty() : history.future().empty())) return plain;
    const QString name = QString::fromStdString(undoing ? history.undoActionName() : history.redoActionName());
    return undoing ? QObject::tr("Undo %1").arg(name) : QObject::tr("Redo %1").arg(name);
}

} // namespace

QMenu* addEditMenu(const WindowMenuContext& c)
{
    ActionTable& table = c.actions;
    const auto session = c.session;
    QMenu* edit = c.bar.addMenu(QObject::tr("&Edit"));
    edit->addAction(table.add({shortcutGroups::menus, "Undo", {}, {"z", command}},
                              [session] {
                                  if (textEditingMode(session())) sendToTextField("undo");
                                  else undo(session());
                              },
                              {.enabled = [session] { return textEditingMode(session()) || canUndo(session()); },
                               .text = [session] { return historyTitle(session(), true); }}));
    edit->addAction(table.add({shortcutGroups::menus, "Redo", {}, {"z", command | shift}},
                              [session] {
                                  if (textEditingMode(session())) sendToTextField("redo");
                                  else redo(session());
                              },
                              {.enabled = [session] { return textEditingMode(session()) || canRedo(session()); },
                               .text = [session] { return historyTitle(session(), false); }}));
    edit->addSeparator();
    edit->addAction(table.add({shortcutGroups::commands, "Keyboard Shortcuts", QObject::tr("Keyboard Shortcuts\u2026"), {}},
                              [controller = c.controller, window = QPointer<QWidget>(&c.window)] {
                                  runKeyboardShortcutsSheet(window, controller()->sharedSession());
                              }));
    return edit;
}

} // namespace lv
