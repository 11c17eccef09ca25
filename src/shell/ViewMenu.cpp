/*
 * Builds the View menu by registering each command in the shared action table and adding the
 * resulting action to the menu or a submenu. The handlers and the enabled and checked tests are
 * closures that call session() each time they run, so they follow whichever session it returns
 * then, not the one present when the menu was built. Toggles read their check mark from the guide
 * or transform state and write through a setter, so the menu keeps no copy of a setting.
 */
#include "canvas/TextFieldFocus.h"
#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "project/ProjectController.h"
#include "session/EditorSession.h"
#include "shell/WindowMenus.h"
#include "transform/TransformState.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"
#include "viewport/ViewportCommands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace lv {

using namespace ui;

QMenu* addViewMenu(const WindowMenuContext& c)
{
    ActionTable& table = c.actions;
    const auto session = c.session;
    // Here the entries in the menus group have a key and those in the commands group have an empty
    // key list.
    const auto menus = shortcutGroups::menus;
    const auto commands = shortcutGroups::commands;
    const auto hasDocument = [session] { return session().document().has_value(); };
    // A toggle of a guide setting, shown from the tab's guide state.
    const auto guideToggle = [&](QMenu* menu, ActionRow row, void (*set)(EditorSession&, bool),
                                 bool (*shown)(const GuideState&), bool needsDocument = true) {
        ActionState state{.checked = [session, shown] { return shown(guideState(session())); }};
        if (needsDocument) state.enabled = hasDocument;
        menu->addAction(table.addToggle(std::move(row), [session, set](bool on) { set(session(), on); }, std::move(state)));
    };

    QMenu* view = c.bar.addMenu(QObject::tr("&View"));
    view->addAction(table.add({menus, "Fit Canvas", QObject::tr("Fit Canvas"), {"0", command}},
                              [session] { fitViewportToDocument(session()); }, {.enabled = hasDocument}));
    view->addAction(table.add({menus, "Actual Pixels", QObject::tr("Actual Pixels"), {"1", command}},
                              [session] { zoomViewport(session(), 1.0); }, {.enabled = hasDocument}));
    // The zoom keys belong to a text field while it has the keyboard.
    view->addAction(table.add({menus, "Zoom In", QObject::tr("Zoom In"), {"=", command}},
                              [session] {
                                  // The check sits in the handler and not in the enabled test, so
                                  // the entry stays enabled with a document open and simply does
                                  // nothing while a text field has the keyboard.
                                  if (!focusedTextField()) stepZoom(session(), 1);
                              },
                              {.enabled = hasDocument}));
    view->addAction(table.add({menus, "Zoom Out", QObject::tr("Zoom Out"), {"-", command}},
                              [session] {
                                  if (!focusedTextField()) stepZoom(session(), -1);
                              },
                              {.enabled = hasDocument}));
    // The one guide toggle here that doesn't ask for an open document.
    guideToggle(view, {commands, "Pixel Grid", QObject::tr("Pixel Grid (800% and above)"), {}}, &setShowsPixelGrid,
                [](const GuideState& g) { return g.showsPixelGrid.get(); }, false);
    // This entry and a later one both read "Snap" in the menu but switch different settings: this
    // one snappingEnabled in the transform state, the later one snapEnabled in the guide state.
    // Their untranslated names, "Snapping" and "Snap", tell them apart in the table.
    view->addAction(table.addToggle(
        {commands, "Snapping", QObject::tr("Snap"), {}}, [session](bool on) { setSnappingEnabled(session(), on); },
        {.checked = [session] { return transformState(session()).snappingEnabled.get(); }}));
    // Needs both an open document and the move tool; the check mark still shows the stored setting
    // while the entry is disabled.
    view->addAction(table.addToggle(
        {menus, "Show Transform Controls", QObject::tr("Show Transform Controls"), {"h", command}},
        [session](bool on) { setShowsTransformControls(session(), on); },
        {.enabled = [session] { return session().document() && session().target.tool.get() == NavigationTool::move; },
         .checked = [session] { return transformState(session()).showsTransformControls.get(); }}));
    view->addSeparator();
    QMenu* show = view->addMenu(QObject::tr("Show"));
    guideToggle(show, {menus, "Show Grid", QObject::tr("Grid"), {"'", command}}, &setShowsGrid,
                [](const GuideState& g) { return g.showsGrid.get(); });
    guideToggle(show, {menus, "Show Guides", QObject::tr("Guides"), {";", command}}, &setShowsGuides,
                [](const GuideState& g) { return g.showsGuides.get(); });
    // Goes through the controller, not the session, and fetches it only when the entry is chosen.
    view->addAction(table.add({commands, "Grid Settings", QObject::tr("Grid Settings\u2026"), {}},
                              [controller = c.controller] { controller()->gridSettings(); }, {.enabled = hasDocument}));
    guideToggle(view, {menus, "Show Rulers", QObject::tr("Rulers"), {"r", command}}, &setShowsRulers,
                [](const GuideState& g) { return g.showsRulers.get(); });
    view->addSeparator();
    // The semicolon key serves three entries that differ only in modifiers: command alone shows
    // guides, with shift it switches snapping, with option it locks guides. A change to one must
    // stay distinct from the other two.
    guideToggle(view, {menus, "Snap", QObject::tr("Snap"), {";", command | shift}}, &setSnapEnabled,
                [](const GuideState& g) { return g.snapEnabled.get(); });
    // These four switches are separate from snapEnabled and depend only on an open document, so
    // the targets can be chosen while snapping is off.
    QMenu* snapTo = view->addMenu(QObject::tr("Snap To"));
    guideToggle(snapTo, {commands, "Snap To Guides", QObject::tr("Guides"), {}}, &setSnapToGuides,
                [](const GuideState& g) { return g.snapToGuides.get(); });
    guideToggle(snapTo, {commands, "Snap To Grid", QObject::tr("Grid"), {}}, &setSnapToGrid,
                [](const GuideState& g) { return g.snapToGrid.get(); });
    guideToggle(snapTo, {commands, "Snap To Layers", QObject::tr("Layers"), {}}, &setSnapToLayers,
                [](const GuideState& g) { return g.snapToLayers.get(); });
    guideToggle(snapTo, {commands, "Snap To Document Bounds", QObject::tr("Document Bounds"), {}},
                &setSnapToDocumentBounds, [](const GuideState& g) { return g.snapToDocumentBounds.get(); });
    view->addSeparator();
    guideToggle(view, {menus, "Lock Guides", QObject::tr("Lock Guides"), {";", command | option}}, &setLocksGuides,
                [](const GuideState& g) { return g.locksGuides.get(); });
    // The document is tested before it is dereferenced, since it may be absent; with a document
    // but no guides the entry is disabled too.
    view->addAction(table.add({commands, "Clear Guides", QObject::tr("Clear Guides"), {}},
                              [session] { clearGuides(session()); },
                              {.enabled = [session] { return session().document() && !session().document()->guides.empty(); }}));
    // The menu bar owns the menu, so the caller may add to it but must not delete it.
    return view;
}

} // namespace lv
