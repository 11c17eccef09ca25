/*
 * Feeds a fixed list of tools into the action table, giving each row a title, a key, a tooltip and
 * a callback that selects the tool. toolActionID finds a row's id from the same list, using the
 * group and title that addToolActions registers, so rewording a title changes the id too.
 */
#include "ui/widgets/ToolActions.h"

#include "session/EditorSession.h"
#include "tools/ToolSwitching.h"
#include "ui/widgets/ActionTable.h"
#include "ui/widgets/CanvasFocus.h"
#include "ui/widgets/KeyText.h"
#include "ui/widgets/ShortcutSettings.h"

#include <QAction>

namespace lv::ui {

namespace {

struct ToolRow {
    NavigationTool tool;
    const char* title;
    const char* key;
};

// The titles the shortcuts list gives the tools' keys.
constexpr ToolRow toolRows[] = {
    {NavigationTool::move, "Move / Transform tool", "v"},
    {NavigationTool::marquee, "Marquee / cycle shape", "m"},
    {NavigationTool::lasso, "Lasso / cycle mode", "l"},
    {NavigationTool::wand, "Magic", "w"},
    {NavigationTool::crop, "Crop tool", "c"},
    {NavigationTool::brush, "Brush tool", "b"},
    {NavigationTool::spotHealing, "Spot Healing", "j"},
    {NavigationTool::cloneStamp, "Clone Stamp", "s"},
    {NavigationTool::blur, "Blur / Smudge / Liquify", "r"},
    {NavigationTool::gradient, "Gradient tool", "g"},
    {NavigationTool::shape, "Shape tool", "u"},
    {NavigationTool::type, "Type tool", "t"},
    {NavigationTool::eyedropper, "Eyedropper tool", "i"},
    {NavigationTool::hand, "Hand tool", "h"},
    {NavigationTool::zoom, "Zoom tool", "z"},
};

// The result points into the static table and stays valid; a tool without a row gives null, which
// toolActionID turns into an empty string.
const ToolRow* rowOf(NavigationTool tool)
{
    for (const ToolRow& row : toolRows)
        if (row.tool == tool) return &row;
    return nullptr;
}

} // namespace

QString toolActionID(NavigationTool tool)
{
    const ToolRow* row = rowOf(tool);
    return row ? ActionRow{shortcutGroups::canvasAndLayers, QString::fromUtf8(row->title), {}, {}}.id() : QString();
}

void addToolActions(ActionTable& table, std::function<EditorSession*()> session)
{
    for (const ToolRow& row : toolRows) {
        const std::string_view help = helpText(row.tool);
        // The callback keeps its own copies of the session getter and the tool, since it runs long
        // after this function has returned.
        QAction* action = table.add(
            {shortcutGroups::canvasAndLayers, QString::fromUtf8(row.title), {}, {QString::fromUtf8(row.key), 0}},
            [session, tool = row.tool] {
                // The session is looked up at each trigger, so the action follows a change of
                // session and does nothing while there is none.
                EditorSession* s = session();
                if (!s) return;
                selectTool(*s, tool);
                requestCanvasFocus(*s);
            });
        // The tooltip names the keys the person assigned, and follows their changes.
        const QString text = localKeyText(QString::fromUtf8(help.data(), qsizetype(help.size())));
        ShortcutSettings& settings = ShortcutSettings::shared();
        action->setToolTip(settings.withAssignedKeys(text));
        // Each change starts again from the captured text, not from the tooltip with keys already
        // filled in. With the action as context, the connection ends when the action is destroyed.
        QObject::connect(&settings, &ShortcutSettings::changed, action,
                         [action, text, &settings] { action->setToolTip(settings.withAssignedKeys(text)); });
    }
}

} // namespace lv::ui
