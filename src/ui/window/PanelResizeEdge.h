#pragma once
// The divider between the canvas and the layers panel, with an invisible
// strip 8 points wide that resizes the panel by dragging: dragging left
// widens a panel that lies to the right of the edge.

#include <QWidget>

#include <functional>
#include <optional>

namespace lv::ui {

// The width for a drag of `translation` points (right positive) that started
// at `startWidth`: rounded to whole points, halves away from zero, and kept
// within [minWidth, maxWidth].
double resizedPanelWidth(double startWidth, double translation, double minWidth, double maxWidth);

class PanelResizeEdge final : public QWidget {
    Q_OBJECT
public:
    PanelResizeEdge(double minWidth, double maxWidth, std::function<double()> width,
                    std::function<void(double)> setWidth, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double minWidth_, maxWidth_;
    std::function<double()> width_;
    std::function<void(double)> setWidth_;
    std::optional<double> startWidth_;
    double pressX_ = 0;
};

} // namespace lv::ui
