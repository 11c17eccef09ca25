#pragma once
// For the tests that drive the real window from outside: when the
// environment names a file in LITHOVANTA_STATE_FILE, the window's tabs (in
// order, with their titles, unsaved marks and places on the screen) are
// written there as JSON whenever they change. Nothing happens otherwise.

#include <QObject>

namespace lv {

class MainWindow;
class ProjectWorkspace;

// Starts the report when the environment asks for it.
void startStateReportIfAsked(MainWindow& window, ProjectWorkspace& workspace);

} // namespace lv
