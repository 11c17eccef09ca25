// The Layer menu: new adjustment layers and their editing, transforming,
// duplicating, clipping, folders, a new layer, renaming, showing and hiding,
// the stacking order, merging, flipping and deleting. Titles follow the
// session (they name what the command will do), and every item is dimmed
// while its command cannot run.

#include "adjustments/AdjustmentLayerCommands.h"
#include "layers/ClippingCommands.h"
#include "layers/FolderCommands.h"
#include "layers/LayerCommands.h"
#include "layers/LayerTargeting.h"
#include "layers/MergeCommands.h"
#include "selection/FloatingTransform.h"
#include "selection/SelectionTools.h"
#include "session/EditorSession.h"
#include "shell/WindowMenus.h"
#include "transform/FlipCommands.h"
#include "transform/TransformSession.h"
#include "ui/layers/LayerMenus.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"

#include <QAction>
#include <QApplication>
#include <QCoro/QCoroTask>
#include <QMenu>
#include <QMenuBar>

namespace lv {

namespace {

using namespace ui;

bool editable(const EditorSession& s) { return s.canEditDocument(); }

bool hasSelection(const EditorSession& s) { return s.document() && s.document()->selection; }

// Floats the selected pixels into a transform; beeps when nothing floats.
QCoro::Task<> floatSelection(EditorSession& session)
{
    auto floating = transformSelection(session);
    if (co_await floating) QApplication::beep();
}

} // namespace

QMenu* addLayerMenu(const WindowMenuContext& c)
{
    ActionTable& table = c.actions;
    const auto menus = shortcutGroups::menus;
    const auto commands = shortcutGroups::commands;
    const auto session = c.session;
    const auto withActive = [session](void (*command)(EditorSession&, const Uuid&)) {
        return [session, command] {
            EditorSession& s = session();
            if (const auto id = s.activeLayerID()) command(s, *id);
        };
    };

    QMenu* layer = c.bar.addMenu(QObject::tr("&Layer"));
    layer->setObjectName("layerMenu");

    QMenu* adjustments = layer->addMenu(QObject::tr("New Adjustment Layer"));
    adjustments->setObjectName("newAdjustmentLayerMenu");
    QObject::connect(layer, &QMenu::aboutToShow, adjustments, [adjustments, session] {
        const EditorSession& s = session();
        adjustments->setEnabled(editable(s) && s.document());
    });
    for (AdjustmentKind kind : allAdjustmentKinds) {
        const QString kindTitle = QString::fromUtf8(rawValue(kind));
        adjustments->addAction(table.add({commands, QStringLiteral("New %1 Adjustment Layer").arg(kindTitle),
                                          adjustmentItemTitle(kind), {}},
                                         [session, kind] { addAdjustmentLayer(session(), kind); },
                                         {.enabled = [session] { return editable(session()); }}));
    }
    layer->addAction(table.add({commands, "Edit Adjustment", QObject::tr("Edit Adjustment\u2026"), {}},
                               withActive(beginAdjustmentLayerEdit), {.enabled = [session] {
                                   const EditorSession& s = session();
                                   const ImageLayer* active = s.activeLayer();
                                   return editable(s) && active && active->adjustment;
                               }}));
    layer->addSeparator();

    layer->addAction(table.add({menus, "Transform Layer / Selection", QObject::tr("Transform Layer"), {"t", command}},
                               [session] {
                                   EditorSession& s = session();
                                   if (canTransformSelection(s)) floatSelection(s);
                                   else beginTransformEdit(s, true);
                               },
                               {.enabled = [session] {
                                    return canTransformLayers(session()) || canTransformSelection(session());
                                },
                                .text = [session] {
                                    return canTransformSelection(session()) ? QObject::tr("Transform Selection")
                                                                            : QObject::tr("Transform Layer");
                                }}));
    // "Layer via Copy" copies selected pixels; it comes with the selection
    // feature's pixel copies and stays dimmed until then.
    layer->addAction(table.add(
        {menus, "Duplicate / Layer via Copy", QObject::tr("Duplicate Layer"), {"j", command}},
        [session] {
            if (!hasSelection(session())) duplicateSelectedLayers(session());
        },
        {.enabled = [session] {
             const EditorSession& s = session();
             return !hasSelection(s) && editable(s) && s.activeLayer();
         },
         .text = [session] {
             return hasSelection(session()) ? QObject::tr("Layer via Copy") : QObject::tr("Duplicate Layer");
         }}));
    layer->addSeparator();
    layer->addAction(table.add({menus, "Toggle Clipping Mask", QObject::tr("Create Clipping Mask"),
                                {"g", command | option}},
                               withActive(toggleClippingMask),
                               {.enabled = [session] { return canToggleActiveClipping(session()); },
                                .text = [session] { return clippingTitle(session()); }}));
    layer->addSeparator();
    layer->addAction(table.add({menus, "Group Layers", QObject::tr("Group Selected Layers"), {"g", command}},
                               [session] { groupSelectedLayers(session()); },
                               {.enabled = [session] { return editable(session()); }}));
    layer->addAction(table.add({menus, "Ungroup Layers", QObject::tr("Ungroup Layers"), {"g", command | shift}},
                               [session] { ungroupActiveFolder(session()); }, {.enabled = [session] {
                                   const EditorSession& s = session();
                                   const ImageLayer* active = s.activeLayer();
                                   return editable(s) && active && active->isGroup;
                               }}));
    layer->addAction(table.add({commands, "Move Out of Folder", QObject::tr("Move Out of Folder"), {}},
                               [session] { moveLayerOutOfFolder(session()); }, {.enabled = [session] {
                                   const EditorSession& s = session();
                                   const ImageLayer* active = s.activeLayer();
                                   return editable(s) && active && active->parentID;
                               }}));
    layer->addAction(table.add({menus, "New Blank Layer", QObject::tr("New Blank Layer"), {"n", command | shift}},
                               [session] { addBlankLayer(session()); },
                               {.enabled = [session] { return editable(session()); }}));
    layer->addAction(table.add({commands, "Rename Layer", QObject::tr("Rename Layer\u2026"), {}},
                               withActive(beginLayerRename), {.enabled = [session] {
                                   const EditorSession& s = session();
                                   return editable(s) && s.activeLayer();
                               }}));
    layer->addAction(table.add({commands, "Hide / Show Layer", QObject::tr("Hide Layer"), {}},
                               withActive(toggleLayerVisibility),
                               {.enabled = [session] {
                                    const EditorSession& s = session();
                                    return editable(s) && s.activeLayer();
                                },
                                .text = [session] { return visibilityTitle(session()); }}));
    layer->addSeparator();
    layer->addAction(table.add({menus, "Move Layer Up", QObject::tr("Move Layer Up"), {"]", command}},
                               [session] { moveActiveLayer(session(), +1); },
                               {.enabled = [session] { return canMoveActiveLayer(session(), +1); }}));
    layer->addAction(table.add({menus, "Move Layer Down", QObject::tr("Move Layer Down"), {"[", command}},
                               [session] { moveActiveLayer(session(), -1); },
                               {.enabled = [session] { return canMoveActiveLayer(session(), -1); }}));
    layer->addAction(table.add({menus, "Merge Layers", QObject::tr("Merge Down"), {"e", command}},
                               [session] {
                                   if (mergeLayers(session()) == MergeOutcome::failed) QApplication::beep();
                               },
                               {.enabled = [session] { return mergePlan(session()).has_value(); },
                                .text = [session] { return mergeTitle(session()); }}));
    layer->addSeparator();
    layer->addAction(table.add({commands, "Flip Layer Horizontal", QObject::tr("Flip Layer Horizontal"), {}},
                               [session] { flipLayers(session(), true); },
                               {.enabled = [session] { return canTransformLayers(session()); }}));
    layer->addAction(table.add({commands, "Flip Layer Vertical", QObject::tr("Flip Layer Vertical"), {}},
                               [session] { flipLayers(session(), false); },
                               {.enabled = [session] { return canTransformLayers(session()); }}));
    layer->addSeparator();
    layer->addAction(table.add({commands, "Delete Layer", QObject::tr("Delete Layer"), {}},
                               [session] { deleteSelectedLayersOrMask(session()); },
                               {.enabled = [session] {
                                    const EditorSession& s = session();
                                    return editable(s) && s.activeLayer();
                                },
                                .text = [session] { return layerMenuDeleteTitle(session()); }}));
    // The submenu's items are read as it opens, like the menu's own.
    QObject::connect(adjustments, &QMenu::aboutToShow, &c.window, [&table = c.actions] { table.refreshStates(); });
    return layer;
}

} // namespace lv
