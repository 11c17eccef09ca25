#pragma once
// The rulers along the canvas's top and left edges, labelled in document
// pixels and following its zoom and pan exactly, and the square where they
// meet. A drag from a ruler into the canvas pulls out a guide; dropping a
// guide back onto a ruler removes it. CanvasArea lays out a canvas with its
// rulers, shown while the session's showsRulers is on and a document is open.

#include "model/CanvasGuide.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace lv {

class EditorSession;
class CanvasView;

// The labelled tick step in document pixels for a view scale (points per
// document pixel): the first of 1, 2, 5, 10, 20, 25, 50, ... 25000 covering
// at least 70 points, else 50000.
double rulerTickStep(double viewScale);

inline constexpr int rulerThickness = 18;

// A label of a labelled tick, along the ruler: it starts 2 points after its
// tick (right of it on the top ruler, below it on the left one, where it
// reads from bottom to top).
struct RulerLabel {
    double tick;
    double start, end;
    QString text;
};

// The labels of a ruler `length` points long whose document coordinate 0 lies
// at `origin` points and which shows `scale` points per document pixel;
// `advance` measures a text. Only whole labels: one cut by an end of the
// ruler would read as another number ("1460" for 14600).
std::vector<RulerLabel> rulerLabels(double origin, double scale, double length,
                                    const std::function<double(const QString&)>& advance);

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
