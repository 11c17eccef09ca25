#include "adjustments/AdjustmentState.h"
#include "adjustments/DialogEdits.h"
#include "filters/FilterCommands.h"
#include "project/ProjectController.h"
#include "selection/SelectionPixels.h"
#include "session/EditorSession.h"
#include "shell/WindowMenus.h"
#include "transform/FlipCommands.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/KeyText.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace lv {

using namespace ui;

QMenu* addImageMenu(const WindowMenuContext& c)
{
    ActionTable& table = c.actions;
    const auto menus = shortcutGroups::menus;
    const auto commands = shortcutGroups::commands;
    const auto session = c.session;
    const auto controller = c.controller;
    const auto canAdjust = [session] { return canAdjustActiveLayer(session(), false); };
    // The canvas-wide commands wait for a document and for the tab to be free.
    const auto canRunOnDocument = [session, controller] {
        return session().document().has_value() && controller()->canRunProjectCommand();
    };
    const auto canEdit = [session] { return session().canEditDocument(); };

    QMenu* image = c.bar.addMenu(QObject::tr("&Image"));
    image->setObjectName("imageMenu");
    image->addAction(table.add({menus, "Curves", QObject::tr("Curves\u2026"), {"m", command}},
                               [session] {
                                   if (beginFilter(session(), FilterKind::curves) == FilterStart::refused)
                                       QApplication::beep();
                               },
                               {.enabled = [session, canAdjust] {
                                    return canAdjust() && !adjustmentState(session()).hueSaturation.get();
                                }}));
    image->addAction(table.add({menus, "Levels", QObject::tr("Levels\u2026"), {"l", command}},
                               [session] { beginLevels(session()); },
                               {.enabled = [session, canAdjust] {
                                    return canAdjust() && !adjustmentState(session()).hueSaturation.get();
                                }}));
    image->addAction(table.add({menus, "Hue/Saturation", QObject::tr("Hue/Saturation\u2026"), {"u", command}},
                               [session] { beginHueSaturation(session()); }, {.enabled = canAdjust}));
    // The tone and colour adjustments that open the filter panel, in this order.
    for (FilterKind kind : {FilterKind::blackWhite, FilterKind::colorBalance, FilterKind::exposure,
                            FilterKind::gradientMap, FilterKind::grain}) {
        const QString title = QString::fromUtf8(rawValue(kind).data(), qsizetype(rawValue(kind).size()));
        image->addAction(table.add({commands, title, title + QStringLiteral("\u2026"), {}},
                                   [session, kind] {
                                       if (beginFilter(session(), kind) == FilterStart::refused) QApplication::beep();
                                   },
                                   {.enabled = [session, canAdjust] {
                                        return canAdjust() && !adjustmentState(session()).hueSaturation.get();
                                    }}));
    }
    image->addAction(table.add({menus, "Invert Pixels / Mask", QObject::tr("Invert"), {"i", command}},
                               [session] { invertTarget(session()); },
                               {.enabled = [session] { return canInvert(session()); },
                                .text = [session] {
                                    return session().target.isMaskSelected.get() ? QObject::tr("Invert Mask")
                                                                                 : QObject::tr("Invert");
                                }}));
    image->addSeparator();
    image->addAction(table.add({menus, "Canvas Size", QObject::tr("Canvas Size\u2026"), {"c", command | option}},
                               [controller, canRunOnDocument] {
                                   if (canRunOnDocument()) controller()->canvasSize();
                               },
                               {.enabled = canRunOnDocument}));
    image->addAction(table.add({menus, "Image Size", QObject::tr("Image Size\u2026"), {"i", command | option}},
                               [controller, canRunOnDocument] {
                                   if (canRunOnDocument()) controller()->imageSize();
                               },
                               {.enabled = canRunOnDocument}));
    image->addAction(table.add({commands, "Trim", QObject::tr("Trim\u2026"), {}},
                               [controller, canRunOnDocument] {
                                   if (canRunOnDocument()) controller()->trim();
                               },
                               {.enabled = canRunOnDocument}));
    image->addSeparator();
    image->addAction(table.add({commands, "Flip Canvas Horizontal", QObject::tr("Flip Canvas Horizontal"), {}},
                               [session, canEdit] {
                                   if (canEdit()) flipCanvas(session(), true);
                               },
                               {.enabled = canEdit}));
    image->addAction(table.add({commands, "Flip Canvas Vertical", QObject::tr("Flip Canvas Vertical"), {}},
                               [session, canEdit] {
                                   if (canEdit()) flipCanvas(session(), false);
                               },
                               {.enabled = canEdit}));
    return image;
}

} // namespace lv
