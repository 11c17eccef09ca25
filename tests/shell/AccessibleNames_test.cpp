#include "MenuWindowFixture.h"
#include "session/EditorSession.h"
#include "shell/MainWindow.h"
#include "shell/ProjectWorkspace.h"
#include "support/SessionFixtures.h"
#include "ui/widgets/ActionTable.h"
#include "ui/guides/GridSettingsSheet.h"
#include "ui/document/JPEGExportSheet.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <set>

namespace lv {
namespace {

// A control is anything a person clicks, drags or types into.
bool isControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           w->focusPolicy() != Qt::NoFocus;
}

// The visible controls under `root` that have no accessible name (a tooltip is no name).
std::set<std::string> namelessControls(QWidget* root, const std::string& where)
{
    std::set<std::string> nameless;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.push_back(root);
    for (QWidget* w : widgets) {
        if (!w->isVisibleTo(root) || !isControl(w)) continue;
        // A combo box's or a spin box's inner line edit is named by its box.
        if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget())) continue;
        if (w->inherits("QAbstractScrollArea") && !isControl(w->parentWidget()) && w->focusPolicy() == Qt::NoFocus)
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (a && !a->text(QAccessible::Name).trimmed().isEmpty()) continue;
        nameless.insert(where + ": " + w->metaObject()->className() + " \"" + w->objectName().toStdString() + "\"");
    }
    return nameless;
}

// One sweep over the window (without and with a document, with every tool's
// options bar) and over the sheets: every control has an accessible name.
TEST(AccessibleNames, EveryControlHasOne)
{
    ManualScheduler clock;
    const auto workspace = test::makeTestWorkspace(clock);
    MainWindow window(workspace, [] {});
    window.show();
    QApplication::processEvents();
    std::set<std::string> nameless = namelessControls(&window, "start screen");

    EditorSession& session = *workspace->selectedTab()->session;
    session.project.document.set(test::makeDocument({test::makeLayer()}));
    for (NavigationTool tool : allNavigationTools) {
        session.target.tool.set(tool);
        QApplication::processEvents();
        nameless.merge(namelessControls(&window, "tool " + std::string(rawValue(tool))));
    }

    window.actionTable().action("Commands:Grid Settings")->trigger();
    QApplication::processEvents();
    auto* grid = window.findChild<ui::GridSettingsSheet*>();
    ASSERT_NE(grid, nullptr);
    nameless.merge(namelessControls(grid, "grid sheet"));
    grid->cancel();

    ExportRaster raster;
    raster.image = test::makeImage(8, 8);
    ui::JPEGExportSheet jpeg(raster, workspace->selectedTab()->session, {});
    jpeg.show();
    QApplication::processEvents();
    nameless.merge(namelessControls(&jpeg, "JPEG sheet"));

    for (const std::string& control : nameless) ADD_FAILURE() << "no accessible name: " << control;
}

} // namespace
} // namespace lv
