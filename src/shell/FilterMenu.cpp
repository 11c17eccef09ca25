#include "adjustments/AdjustmentState.h"
#include "filters/FilterCommands.h"
#include "session/EditorSession.h"
#include "shell/WindowMenus.h"
#include "ui/widgets/ActionTable.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace lv {

namespace {

// The kinds the Image and Edit menus offer instead.
bool inFilterMenu(FilterKind kind)
{
    switch (kind) {
    case FilterKind::contentAwareFill:
    case FilterKind::curves:
    case FilterKind::exposure:
    case FilterKind::gradientMap:
    case FilterKind::grain:
    case FilterKind::blackWhite:
    case FilterKind::colorBalance: return false;
    default: return true;
    }
}

} // namespace

QMenu* addFilterMenu(const WindowMenuContext& c)
{
    using namespace ui;
    ActionTable& table = c.actions;
    const auto session = c.session;
    QMenu* menu = c.bar.addMenu(QObject::tr("Fil&ter"));
    for (FilterKind kind : allFilterKinds) {
        if (!inFilterMenu(kind)) continue;
        const QString title = QString::fromUtf8(rawValue(kind).data(), qsizetype(rawValue(kind).size()));
        QAction* item = table.add(
            {shortcutGroups::menus, title, title + QStringLiteral("\u2026"), {}},
            [session, kind] {
                const FilterStart start = beginFilter(session(), kind);
                if (start == FilterStart::refused) QApplication::beep();
            },
            {.enabled = [session, kind] { return canBeginFilter(session(), kind); }});
        // A kind whose engine this version lacks says so when chosen.
        if (const auto missing = missingEngine(kind, *filterState(session()).services.engines))
            item->setStatusTip(QString::fromStdString(missing->message));
        menu->addAction(item);
    }
    return menu;
}

} // namespace lv
