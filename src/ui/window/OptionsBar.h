#pragma once
// The slot above the canvas for the options bar of the current tool: 42
// points high, rebuilt whenever the tool changes, scrolling sideways when the
// window is too narrow for the bar. The eyedropper's bar and
// the empty bar of no tool are made here; the other tools' bars take their
// places as they are built, until then a bar shows the tool's name.

#include "model/NavigationTool.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QHBoxLayout;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class ScrollingStrip;

// The title a bar shows for the tool.
QString optionsBarTitle(NavigationTool tool);

class OptionsBar final : public QWidget {
    Q_OBJECT
public:
    explicit OptionsBar(EditorSession& session, QWidget* parent = nullptr);
    NavigationTool shownTool() const { return shown_; }

private:
    void rebuild();
    QWidget* makeBar(NavigationTool tool);

    EditorSession& session_;
    ScrollingStrip* strip_ = nullptr;
    QWidget* bar_ = nullptr;
    NavigationTool shown_ = NavigationTool::idle;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
