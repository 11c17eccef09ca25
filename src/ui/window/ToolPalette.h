#pragma once
// The column of tool buttons at the left of the editor: one button per tool,
// the current tool highlighted, each button showing the variant of its tool
// in force (elliptical marquee, polygonal lasso, object selection, eraser).
// A click selects the tool; the palette never changes a variant itself.

#include "model/NavigationTool.h"
#include "ui/widgets/NoticeWatcher.h"
#include "ui/widgets/Symbols.h"

#include <QScrollArea>

#include <vector>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class ActionTable;
class ToolButton;

// The picture of a tool's button for the session's current variants.
Symbol toolSymbol(const EditorSession& session, NavigationTool tool);

class ToolPalette final : public QScrollArea {
    Q_OBJECT
public:
    // The buttons show the tools' rows of `actions` (ui/widgets/ToolActions.h); without
    // a table the palette makes the rows for its session.
    explicit ToolPalette(EditorSession& session, ActionTable* actions = nullptr, QWidget* parent = nullptr);
    ToolButton* buttonFor(NavigationTool tool) const;
    // Puts a block (the colour swatches) at the foot of the column.
    void addFooter(QWidget* footer);
    int buttonCount() const { return int(buttons_.size()); }
    // The column is taller than the palette: a cue at the top or bottom edge
    // shows where more tools lie, and a click on it scrolls.
    bool isScrollable() const;
    QWidget* scrollUpCue() const { return scrollUp_; }
    QWidget* scrollDownCue() const { return scrollDown_; }
    // The tool's button is inside the palette and not under a cue.
    bool showsButtonWhole(NavigationTool tool) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void scrollPage(int direction);
    void placeScrollCues();

    EditorSession& session_;
    std::vector<ToolButton*> buttons_;
    NavigationTool shownTool_ = NavigationTool::idle;
    QWidget* scrollUp_;
    QWidget* scrollDown_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
