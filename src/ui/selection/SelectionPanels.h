#pragma once
// The floating panels of the selection's dialogs for one tab: the amount
// panel while an Expand, Contract or Feather is asked for, the Color Range
// panel while a colour range is being picked. A panel follows its edit in the
// session (shown when it opens, put away when it ends); its close button
// cancels the edit.

#include "ui/widgets/NoticeWatcher.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class FloatingPanelController;
class Sheet;

class SelectionPanels final : public QObject {
    Q_OBJECT
public:
    SelectionPanels(std::shared_ptr<EditorSession> session, QWidget* window);
    ~SelectionPanels() override;

    FloatingPanelController* amountPanel() const { return amount_; }
    FloatingPanelController* colorRangePanel() const { return colorRange_; }

private:
    void refresh();

    std::shared_ptr<EditorSession> session_;
    QPointer<QWidget> window_;
    FloatingPanelController* amount_;
    FloatingPanelController* colorRange_;
    QPointer<Sheet> amountSheet_;
    QPointer<Sheet> colorRangeSheet_;
    std::optional<int> shownOperation_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
