#pragma once
// A strip of controls that scrolls sideways when the window is too narrow to
// show all of them, without scroll bars: where there is room it is as wide
// as its row; in a narrower window the wheel moves the row and a control
// that takes the keyboard is scrolled into view.

#include <QScrollArea>

namespace lv::ui {

class ScrollingStrip final : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollingStrip(QWidget* parent = nullptr);
    ~ScrollingStrip() override;

    // The widget holding the controls; give it a layout.
    QWidget* row() const { return row_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* row_;
};

} // namespace lv::ui
