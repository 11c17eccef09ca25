#pragma once
// The sign at one edge of a scrolling row or column that more controls lie
// that way: a shade over what it covers with a chevron pointing out. Its
// owner places it over the edge, shows it while there is more that way and
// scrolls a page on its click.

#include <QToolButton>

namespace lv::ui {

enum class ScrollCueEdge { top, bottom, left, right };

class ScrollCue final : public QToolButton {
    Q_OBJECT
public:
    ScrollCue(ScrollCueEdge edge, QWidget* parent);
    ScrollCueEdge edge() const { return edge_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScrollCueEdge edge_;
};

} // namespace lv::ui
