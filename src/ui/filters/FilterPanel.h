#pragma once
// The filter panel: the controls of the open filter's kind over the session's
// filter edit, the Preview switch, the preview's error, the selection note,
// and Cancel and OK with the progress of work that takes a while. Every
// control writes its change at once through the session's settings update;
// the panel keeps no copy of the settings. It also tunes adjustment layers,
// whose edit is a filter edit of their kind.
//
// FilterPanelHost shows the panel in the tab's floating panel "filterPanel"
// while a filter edit is open (docked on the right for the Camera Raw
// Filter) and hides it when the edit closes; closing the panel cancels.

#include "filters/engine/FilterSettings.h"
#include "ui/widgets/FilterGroupMakers.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class FloatingPanelController;
class ValueRow;

class FilterPanel final : public QWidget {
    Q_OBJECT
public:
    explicit FilterPanel(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~FilterPanel() override;

    // The parts, for the host and for tests.
    QCheckBox* previewToggle() const { return preview_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* selectionNote() const { return note_; }
    QLabel* progressText() const { return progressText_; }
    QWidget* group() const { return group_; }
    // The numeric rows of the shown group, top to bottom.
    const std::vector<ValueRow*>& rows() const { return rows_; }
    // The shared label column's width.
    int labelWidth() const { return labelWidth_; }

    // The panel's buttons: Cancel and OK (OK's work continues after it returns).
    void cancel();
    void confirm();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class GroupBuilder;
    void refresh();
    void buildGroup();
    void followPickerColour();
    void write(const std::function<void(FilterSettings&)>& change);
    FilterSettings current() const;
    bool previewFlag() const;

    std::shared_ptr<EditorSession> session_;
    QVBoxLayout* layout_;
    QWidget* group_ = nullptr;
    std::vector<ValueRow*> rows_;
    std::vector<std::function<void()>> refreshers_; // the group's other controls
    // Parts that show only for some settings (Dither's by its style).
    std::vector<std::pair<QWidget*, std::function<bool(const FilterSettings&)>>> conditional_;
    std::optional<FilterKind> builtFor_;
    int labelWidth_ = 60;
    QCheckBox* preview_;
    QLabel* error_;
    QLabel* note_;
    QPushButton* cancel_;
    QPushButton* ok_;
    QProgressBar* progress_;
    QLabel* progressText_;
    std::optional<std::array<double, 3>> pickerColour_;
    NoticeWatcher watcher_;
    NoticeWatcher pickerWatcher_;
};

// Shows the panel while the session has a filter edit.
class FilterPanelHost final : public QObject {
    Q_OBJECT
public:
    // `mainWindow` gives the panel's placement; `parent` owns the host.
    FilterPanelHost(std::shared_ptr<EditorSession> session, std::function<QWidget*()> mainWindow, QObject* parent);
    ~FilterPanelHost() override;

    FloatingPanelController& controller() const { return *controller_; }
    // Told when the panel docks along the window's right edge (true) and when it
    // leaves that place (false), so the window can make room for it.
    std::function<void(bool docked)> onDockedChanged;

private:
    void follow();

    std::shared_ptr<EditorSession> session_;
    std::function<QWidget*()> mainWindow_;
    FloatingPanelController* controller_;
    std::weak_ptr<const void> shownEdit_; // the edit the panel shows
    bool showing_ = false;
    bool docked_ = false;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
