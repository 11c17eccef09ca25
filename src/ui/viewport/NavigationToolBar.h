#pragma once
// The options bar of the hand and zoom tools: the title ("Pan" or "Zoom")
// and, for the zoom tool, the zoom percentage field with its "%" sign, which
// scrubs. A typed percentage counts on Return or on leaving the field
// (Escape too); the arrows step it; the canvas zooms about the view's centre.

#include "model/NavigationTool.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The zoom (display pixels per document pixel) as the field shows it: a
// percentage with at most two decimals and no trailing zeros ("100", "12.5").
QString zoomFieldText(double zoom);
// A typed percentage: white space and "%" signs ignored, a point as the
// decimal separator whatever the locale; none unless a finite number above 0.
std::optional<double> typedZoomPercentage(const QString& text);

class NavigationToolBar final : public QWidget {
    Q_OBJECT
public:
    NavigationToolBar(EditorSession& session, NavigationTool tool, QWidget* parent = nullptr);
    ~NavigationToolBar() override;

    QLineEdit* zoomField() const { return field_; }
    QLabel* percentSign() const { return sign_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void commit();
    void setPercentage(double percent);
    double steppingValue() const;

    EditorSession& session_;
    QLineEdit* field_ = nullptr;
    QLabel* sign_ = nullptr;
    QString displayed_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
