#pragma once
// "Keyboard Shortcuts": every command of the shortcuts list with a recorder
// button; the edits are a copy checked as they are made, saved only by Save.

#include "ui/widgets/Sheet.h"
#include "ui/widgets/ShortcutSettings.h"

#include <QPushButton>

#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace lv::ui {

// A button that, once clicked, takes the next key chord pressed (ahead of the
// menus' shortcuts); a key no chord can hold beeps and keeps it recording.
class ShortcutRecorder final : public QPushButton {
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget* parent = nullptr);
    void setChord(const ShortcutChord& chord);
    bool isRecording() const { return recording_; }
    void setRecording(bool on);

Q_SIGNALS:
    void started();
    void recorded(const lv::ui::ShortcutChord& chord);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool take(QKeyEvent* event);
    ShortcutChord chord_;
    bool recording_ = false;
};

class KeyboardShortcutsSheet final : public Sheet {
    Q_OBJECT
public:
    KeyboardShortcutsSheet(std::shared_ptr<EditorSession> session, ShortcutSettings& settings,
                           QWidget* parent = nullptr);
    ~KeyboardShortcutsSheet() override;

    const ShortcutAssignments& draft() const { return draft_; }
    std::optional<QString> message() const { return ShortcutSettings::validationMessage(draft_); }
    void setSearch(const QString& text);
    void restoreDefaults();
    ShortcutRecorder* recorder(const QString& id) const;
    // Ids of the rows shown, in order.
    QStringList shownRows() const;

protected:
    bool canConfirm() const override;
    void confirmed() override;
    void cancelled() override {}

private:
    void refresh();
    ShortcutSettings& settings_;
    ShortcutAssignments draft_;
    QString recordingId_;
    QLineEdit* search_;
    QLabel* message_;
    struct Row {
        QString id;
        QWidget* widget;
        ShortcutRecorder* recorder;
    };
    std::vector<Row> rows_;
};

// Shows the sheet on `window` and waits until it is closed.
QCoro::Task<> runKeyboardShortcutsSheet(QPointer<QWidget> window, std::shared_ptr<EditorSession> session);

} // namespace lv::ui
