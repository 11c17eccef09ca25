#pragma once
// The rulers along the canvas's top and left edges, labelled in document
// pixels and following its zoom and pan exactly, and the square where they
// meet. A drag from a ruler into the canvas pulls out a guide; dropping a
// guide back onto a ruler removes it. CanvasArea lays out a canvas with its
// rulers, shown while the session's showsRulers is on and a document is open.

#include "model/CanvasGuide.h"

#include <QWidget>

#include <memory>

namespace lv {

class EditorSession;
class CanvasView;

// The labelled tick step in document pixels for a view scale (points per
// document pixel): the first of 1, 2, 5, 10, 20, 25, 50, ... 25000 covering
// at least 70 points, else 50000.
double rulerTickStep(double viewScale);

inline constexpr int rulerThickness = 18;

class CanvasRuler : public QWidget {
    Q_OBJECT
public:
    // The horizontal ruler runs along the top and measures x; the vertical
    // one along the left edge and measures y.
    CanvasRuler(EditorSession& session, CanvasGuide::Axis axis, QWidget* parent = nullptr);

    CanvasGuide::Axis axis() const { return axis_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CanvasView* canvas() const;

    EditorSession& session_;
    CanvasGuide::Axis axis_;
};

class CanvasRulerCorner : public QWidget {
    Q_OBJECT
public:
    explicit CanvasRulerCorner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A canvas with its two rulers and their corner.
class CanvasArea : public QWidget {
    Q_OBJECT
public:
    explicit CanvasArea(EditorSession& session, QWidget* parent = nullptr);
    ~CanvasArea() override;

    CanvasView& canvas() const { return *canvas_; }

private:
    void updateRulers();

    EditorSession& session_;
    CanvasView* canvas_;
    CanvasRuler* top_;
    CanvasRuler* left_;
    CanvasRulerCorner* corner_;
    struct Connections;
    std::unique_ptr<Connections> connections_;
};

// Marks every ruler under the widget for redrawing.
void refreshRulers(QWidget* root);

} // namespace lv
