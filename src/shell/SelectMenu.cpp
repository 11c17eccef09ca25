/*
 * Builds the Select menu and returns it. Its entries go through the action table, which gets a
 * name, a title, a handler and, for every entry but All, a test for being enabled. Handlers and
 * tests keep a copy of the session getter and call it when they run, so they work on whatever
 * session it returns then, not on the one at build time. Loading a selection and finding the
 * subject are coroutines that the handlers start without waiting for them.
 */
#include "canvas/TextFieldFocus.h"
#include "selection/ColorRange.h"
#include "selection/ObjectSelection.h"
#include "selection/SelectionCommands.h"
#include "selection/SelectionState.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"
#include "shell/WindowMenus.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace lv {

namespace {

using namespace ui;

// The document is tested first because the selection is read through it; with no document the test
// ends there.
bool hasSelectionToChange(const EditorSession& s)
{
    return s.document() && s.document()->selection && s.canEditDocument();
}

// A load that finds nothing to load beeps.
QCoro::Task<> loadSelection(std::function<EditorSession&()> session, bool mask)
{
    EditorSession& s = session();
    // With no active layer this ends silently; the beep is kept for a load that ran and returned
    // true.
    const auto id = s.activeLayerID();
    if (!id) co_return;
    auto loading = mask ? loadMaskSelection(s, *id, SelectionMode::replace) : loadLayerSelection(s, *id, SelectionMode::replace);
    const bool beep = co_await loading;
    if (beep) QApplication::beep();
}

// Select Subject beeps when the subject it found has no outline.
QCoro::Task<> selectSubjectAndBeep(std::function<EditorSession&()> session)
{
    auto selecting = selectSubject(session(), SelectionMode::replace);
    const bool beep = co_await selecting;
    if (beep) QApplication::beep();
}

} // namespace

QMenu* addSelectMenu(const WindowMenuContext& c)
{
    ActionTable& table = c.actions;
    // Copied, because the lambdas below run long after this call, when the context may be gone.
    const auto session = c.session;
    QMenu* menu = c.bar.addMenu(QObject::tr("&Select"));
    // All gets no enabled test; its handler looks for a document itself, after a focused text
    // field has had its turn.
    menu->addAction(table.add({shortcutGroups::menus, "Select All", QObject::tr("All"), {"a", command}}, [session] {
        // A text field selects its own text.
        if (QWidget* field = focusedTextField()) {
            // Called by name because the field is known here only as a QWidget, which has no
            // selectAll. The return leaves the document's selection as it is.
            QMetaObject::invokeMethod(field, "selectAll");
            return;
        }
        if (session().document()) selectAll(session());
    }));
    menu->addAction(table.add({shortcutGroups::menus, "Deselect", {}, {"d", command}},
                              [session] {
                                  if (session().document() && session().document()->selection) deselect(session());
                              },
                              {.enabled = [session] { return hasSelectionToChange(session()); }}));
    menu->addAction(table.add({shortcutGroups::menus, "Inverse Selection", QObject::tr("Inverse"), {"i", command | shift}},
                              [session] { selectInverse(session()); },
                              {.enabled = [session] { return hasSelectionToChange(session()); }}));
    menu->addAction(table.add({shortcutGroups::commands, "Layer's Pixels", QObject::tr("Layer's Pixels")},
                              [session] { loadSelection(session, false); },
                              {.enabled = [session] {
                                  const EditorSession& s = session();
                                  const ImageLayer* layer = s.activeLayer();
                                  return layer && layer->asset && s.canEditDocument();
                              }}));
    menu->addAction(table.add({shortcutGroups::menus, "Select Subject", QObject::tr("Subject"), {"a", command | option}},
                              [session] { selectSubjectAndBeep(session); },
                              {.enabled = [session] { return canSelectSubject(session()); }}));
    menu->addAction(table.add({shortcutGroups::commands, "Color Range…", QObject::tr("Color Range…")},
                              [session] { beginColorRange(session()); },
                              {.enabled = [session] { return canBeginColorRange(session()); }}));
    // Runs the same coroutine as Layer's Pixels, with true for the mask, so its test asks for a
    // mask where that one asks for an asset.
    menu->addAction(table.add({shortcutGroups::commands, "Mask's Black Areas", QObject::tr("Mask's Black Areas")},
                              [session] { loadSelection(session, true); },
                              {.enabled = [session] {
                                  const EditorSession& s = session();
                                  const ImageLayer* layer = s.activeLayer();
                                  return layer && layer->mask && s.canEditDocument();
                              }}));
    menu->addSeparator();
    // The handler captures the operation by value: the parameter is gone once amountItem returns,
    // while the handler runs at a later click.
    const auto amountItem = [&](const char* title, SelectionAmountOperation operation) {
        menu->addAction(table.add({shortcutGroups::commands, title, QObject::tr(title)},
                                  [session, operation] { openSelectionAmountSheet(session(), operation); },
                                  {.enabled = [session] { return canEditSelection(session()); }}));
    };
    amountItem("Expand…", SelectionAmountOperation::expand);
    amountItem("Contract…", SelectionAmountOperation::contract);
    amountItem("Feather…", SelectionAmountOperation::feather);
    // The menu bar owns the menu, so the caller must not delete it.
    return menu;
}

} // namespace lv
