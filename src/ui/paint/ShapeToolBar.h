#pragma once
// The shape tool's options bar: the kind of the next shape (Rectangle,
// Ellipse, Line), the line width of lines, the corner radius of rectangles
// and the fill swatch, which is the foreground colour. It keeps nothing of
// its own: every control reads and writes the session's shape settings.

#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

class QButtonGroup;
class QToolButton;

namespace lv {
class EditorSession;
}

namespace lv::ui {

class SessionColorSwatch;
class ValueRow;

class ShapeToolBar final : public QWidget {
    Q_OBJECT
public:
    explicit ShapeToolBar(EditorSession& session, QWidget* parent = nullptr);
    ~ShapeToolBar() override;

    QToolButton* kindButton(int index) const;
    ValueRow* widthRow() const { return width_; }
    ValueRow* radiusRow() const { return radius_; }
    SessionColorSwatch* fillSwatch() const { return fill_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    EditorSession& session_;
    QButtonGroup* kinds_;
    ValueRow* width_;
    ValueRow* radius_;
    SessionColorSwatch* fill_;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
