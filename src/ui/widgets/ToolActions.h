#pragma once
// The tools' rows of the action table: one per button of the tool palette,
// with the tool's key as its built-in chord. The keys themselves are the
// canvas's (a tool key also cycles variants and repeats); the actions select
// the tool when a palette button is clicked.

#include "model/NavigationTool.h"

#include <QString>

#include <functional>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class ActionTable;

// The id of a tool's row ("Canvas & Layers:Brush tool"); empty for idle.
QString toolActionID(NavigationTool tool);

// Adds the tools' rows; each selects its tool in the session given then and
// hands the keyboard back to the canvas.
void addToolActions(ActionTable& table, std::function<EditorSession*()> session);

} // namespace lv::ui
