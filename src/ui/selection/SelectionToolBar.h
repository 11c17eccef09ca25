#pragma once
// The options bar of the marquee, lasso and magic tools: the tool's variant,
// how the next outline combines with the selection, the wand's and object
// selection's settings,
// Anti-alias, and the edits of the current selection (Expand, Contract,
// Feather, Deselect) with their remembered amounts. It keeps nothing of its
// own: every control shows and writes the session's values.

#include "model/NavigationTool.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class SelectionToolBar final : public QWidget {
    Q_OBJECT
public:
    SelectionToolBar(EditorSession& session, QWidget* parent = nullptr);
    ~SelectionToolBar() override;

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QButtonGroup* segments(const QString& name, const std::vector<QString>& titles, const QString& help,
                           std::function<void(int)> choose);
    // A number field with arrow stepping and a "px" scrub after it (or the
    // label before it), writing through `write` (which clamps and stores).
    QLineEdit* numberField(const QString& name, int width, QWidget* scrubHandle, double low, double high,
                           std::function<double()> read, std::function<void(double)> write);
    void rebuildVariant();

    EditorSession& session_;
    NavigationTool tool_;
    QButtonGroup* variant_ = nullptr;
    QButtonGroup* mode_ = nullptr;
    QButtonGroup* sampleLayers_ = nullptr;
    QWidget* wandGroup_ = nullptr;
    QLineEdit* tolerance_ = nullptr;
    QComboBox* sampleSize_ = nullptr;
    QCheckBox* contiguous_ = nullptr;
    QButtonGroup* objectSampleLayers_ = nullptr;
    QWidget* edge_ = nullptr;
    QCheckBox* antialias_ = nullptr;
    QPushButton* expand_ = nullptr;
    QPushButton* contract_ = nullptr;
    QPushButton* feather_ = nullptr;
    QLineEdit* expandField_ = nullptr;
    QLineEdit* contractField_ = nullptr;
    QLineEdit* featherField_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* deselect_ = nullptr;
    std::vector<std::pair<QLineEdit*, std::function<double()>>> fields_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
