#include "canvas/CanvasRulers.h"

#include "canvas/CanvasColors.h"
#include "canvas/CanvasController.h"
#include "canvas/CanvasView.h"
#include "guides/GuideCommands.h"
#include "guides/GuideState.h"
#include "session/EditorSession.h"
#include "viewport/ViewportState.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <array>
#include <cmath>

namespace lv {

double rulerTickStep(double viewScale)
{
    constexpr std::array<double, 18> steps = {1,   2,    5,    10,   20,   25,    50,    100,   200,
                                              250, 500,  1000, 2000, 2500, 5000, 10000, 20000, 25000};
    const double covered = 70 / std::max(viewScale, 0.0001);
    for (double step : steps)
        if (step >= covered) return step;
    return 50000;
}

std::vector<RulerLabel> rulerLabels(double origin, double scale, double length,
                                    const std::function<double(const QString&)>& advance)
{
    std::vector<RulerLabel> labels;
    if (!(scale > 0) || !std::isfinite(origin)) return labels;
    const double major = rulerTickStep(scale);
    const double a = -origin / scale, b = (length - origin) / scale;
    // A label may start before the ruler's start and still be cut: begin one step earlier.
    const double first = std::floor(std::min(a, b) / major) * major - major;
    const double last = std::ceil(std::max(a, b) / major) * major;
    if (!std::isfinite(first) || !std::isfinite(last) || (last - first) / major > 10000) return labels;
    for (double value = first; value <= last; value += major) {
        const double tick = value * scale + origin;
        const double rounded = std::round(value);
        const QString text = rounded == 0 ? QStringLiteral("0") : QString::number(static_cast<long long>(rounded));
        const double start = tick + 2;
        const double end = start + advance(text);
        if (start < 0 || end > length) continue;
        labels.push_back({tick, start, end, text});
    }
    return labels;
}

CanvasRuler::CanvasRuler(EditorSession& session, CanvasGuide::Axis axis, QWidget* parent)
    : QWidget(parent), session_(session), axis_(axis)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(axis == CanvasGuide::Axis::horizontal ? "Horizontal ruler" : "Vertical ruler");
    // The horizontal ruler pulls out horizontal guides, which move up and down.
    setCursor(axis == CanvasGuide::Axis::horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    if (axis == CanvasGuide::Axis::horizontal)
        setFixedHeight(rulerThickness);
    else
        setFixedWidth(rulerThickness);
}

CanvasView* CanvasRuler::canvas() const
{
    QWidget* root = window();
    return root ? root->findChild<CanvasView*>() : nullptr;
}

void CanvasRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), canvasColors::rulerBackground);
    if (!session_.document()) return;
    const bool horizontal = axis_ == CanvasGuide::Axis::horizontal;
    const CanvasViewport& v = viewportState(session_).viewport.get();
    const double s = v.pointsPerPixel();
    const double major = rulerTickStep(s);
    const double minor = major / 10;
    const double g = std::max(1.0, windowHandle() || window() ? devicePixelRatioF() : 1.0);
    const double lw = 1 / g;
    const double length = horizontal ? width() : height();
    const double thickness = horizontal ? height() : width();
    const double viewExtent = horizontal ? v.viewSize.width : v.viewSize.height;
    const double panOffset = horizontal ? v.pan.width : v.pan.height;
    const double documentExtent =
        static_cast<double>(horizontal ? session_.document()->width : session_.document()->height);
    // The ruler shares the canvas's coordinate along its axis.
    const double o = viewExtent / 2 - documentExtent * s / 2 + panOffset;
    const double a = -o / s, b = (length - o) / s;
    const double first = std::floor(std::min(a, b) / minor) * minor;
    const double last = std::ceil(std::max(a, b) / minor) * minor + 0.001;
    if (!std::isfinite(first) || !std::isfinite(last) || (last - first) / minor > 100000) return;

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(8);
    font.setStyleHint(QFont::Monospace);
    painter.setFont(font);
    const QColor tick = canvasColors::rulerTick;
    const QColor label = canvasColors::rulerLabel;
    const QFontMetricsF metrics(font);

    for (double i = 0;; ++i) {
        const double value = first + i * minor;
        if (value > last) break;
        const double p = value * s + o;
        const double r = std::fabs(std::remainder(value, major));
        const bool isMajor = r < 0.001 || std::fabs(r - major) < 0.001;
        double tickLength = 3;
        if (isMajor)
            tickLength = 8;
        else if (std::fabs(std::remainder(value, major / 2)) < 0.001)
            tickLength = 5;
        if (horizontal)
            painter.fillRect(QRectF(p - lw / 2, thickness - tickLength, lw, tickLength), tick);
        else
            painter.fillRect(QRectF(thickness - tickLength, p - lw / 2, tickLength, lw), tick);
    }
    painter.setPen(label);
    for (const RulerLabel& l : rulerLabels(o, s, length, [&](const QString& t) { return metrics.horizontalAdvance(t); })) {
        if (horizontal) {
            painter.drawText(QPointF(l.start, metrics.ascent()), l.text);
        } else {
            painter.save();
            painter.translate(1, l.start);
            painter.rotate(-90);
            painter.drawText(QPointF(l.start - l.end, metrics.ascent()), l.text);
            painter.restore();
        }
    }
    const QColor edge = canvasColors::rulerEdge;
    if (horizontal)
        painter.fillRect(QRectF(0, height() - lw, width(), lw), edge);
    else
        painter.fillRect(QRectF(width() - lw, 0, lw, height()), edge);
}

void CanvasRuler::mousePressEvent(QMouseEvent* event)
{
    CanvasView* view = canvas();
    if (view)
        view->setFocus(Qt::MouseFocusReason);
    if (!canEditGuides(session_) || !view) return;
    const QPointF point = view->mapFromGlobal(event->globalPosition());
    const auto d = view->controller().guidePosition(axis_ == CanvasGuide::Axis::vertical, {point.x(), point.y()});
    if (!d) return;
    beginNewGuide(session_, axis_, *d);
}

void CanvasRuler::mouseMoveEvent(QMouseEvent* event)
{
    if (!guideState(session_).guideDrag.get()) return;
    CanvasView* view = canvas();
    if (!view) return;
    const QPointF point = view->mapFromGlobal(event->globalPosition());
    if (const auto d = view->controller().guidePosition(axis_ == CanvasGuide::Axis::vertical, {point.x(), point.y()}))
        updateGuideDrag(session_, *d);
}

void CanvasRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (!guideState(session_).guideDrag.get()) return;
    CanvasView* view = canvas();
    bool remove = true;
    if (view) {
        const QPointF point = view->mapFromGlobal(event->globalPosition());
        remove = guideState(session_).showsRulers.get() && (point.x() < 0 || point.y() < 0);
    }
    endGuideDrag(session_, remove);
}

CanvasRulerCorner::CanvasRulerCorner(QWidget* parent) : QWidget(parent) { setFixedSize(rulerThickness, rulerThickness); }

void CanvasRulerCorner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), canvasColors::rulerBackground);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(canvasColors::rulerCornerMark, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawLine(QPointF(5, 14), QPointF(14, 5));
}

struct CanvasArea::Connections {
    Signal::ScopedConnection rulers;
    Signal::ScopedConnection document;
};

CanvasArea::CanvasArea(EditorSession& session, QWidget* parent)
    : QWidget(parent),
      session_(session),
      canvas_(new CanvasView(session, this)),
      top_(new CanvasRuler(session, CanvasGuide::Axis::horizontal, this)),
      left_(new CanvasRuler(session, CanvasGuide::Axis::vertical, this)),
      corner_(new CanvasRulerCorner(this)),
      connections_(std::make_unique<Connections>())
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(corner_, 0, 0);
    grid->addWidget(top_, 0, 1);
    grid->addWidget(left_, 1, 0);
    grid->addWidget(canvas_, 1, 1);
    connections_->rulers = guideState(session).showsRulers.changed().connect([this] { updateRulers(); });
    connections_->document = session.project.document.changed().connect([this] { updateRulers(); });
    updateRulers();
}

CanvasArea::~CanvasArea() = default;

void CanvasArea::updateRulers()
{
    const bool shown = guideState(session_).showsRulers.get() && session_.document();
    top_->setVisible(shown);
    left_->setVisible(shown);
    corner_->setVisible(shown);
}

void refreshRulers(QWidget* root)
{
    if (!root) return;
    for (CanvasRuler* ruler : root->findChildren<CanvasRuler*>()) ruler->update();
}

} // namespace lv
