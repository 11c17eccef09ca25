/*
 * Draws a slider and turns mouse presses into values. A press on the knob starts a drag, which
 * mouseMoveEvent follows and the release ends; a press elsewhere goes through jumpTo, which
 * reports the target at once and lets glide_ move value_ there. tracking_ covers both cases and
 * makes setValue ignore the owner meanwhile. cameraRawSliderValueAt and knobRect are inverses over
 * the same travel, the track width less one knob, so painting, hit tests and drags agree.
 */
#include "ui/widgets/CameraRawSlider.h"

#include "ui/widgets/Theme.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lv::ui {

namespace {

constexpr double knobDiameter = 12;

// Hues wrap round the circle, negative ones too: -50 gives -0.139 - (-1) = 0.861, which is 310
// degrees.
QColor hsb(double hueDegrees, double saturation, double brightness)
{
    const double fraction = hueDegrees / 360 - std::floor(hueDegrees / 360);
    return QColor::fromHsvF(float(fraction), float(saturation), float(brightness));
}

} // namespace

std::vector<QColor> cameraRawTrackColors(const CameraRawSliderTrack& t)
{
    using K = CameraRawSliderTrack::Kind;
    switch (t.kind) {
    case K::hue: return {hsb(t.hue - 50, 0.85, 0.90), hsb(t.hue + 50, 0.85, 0.90)};
    case K::saturation: return {colors::trackNeutral, hsb(t.hue, 0.90, 0.90)};
    case K::luminance: return {hsb(t.hue, 0.55, 0.18), hsb(t.hue, 0.35, 0.95)};
    case K::opposing: return {t.left, t.right};
    case K::spectrum: {
        std::vector<QColor> stops;
        for (int x = -180; x <= 180; x += 30) stops.push_back(hsb(x + t.hue, 0.85, 0.90));
        return stops;
    }
    case K::plain: return {};
    case K::temperature: return {colors::trackCool, colors::trackWarm};
    case K::tint: return {colors::trackGreen, colors::trackMagenta};
    case K::chroma: return {colors::trackChromaLow, colors::trackChromaHigh};
    }
    return {};
}

double cameraRawSliderValueAt(double x, const QRectF& track, double knobWidth, double minimum, double maximum,
                              bool rightToLeft, double current)
{
    const double travel = track.width() - knobWidth;
    // Written as a negation so that a NaN width also returns current, as does a track no wider
    // than the knob.
    if (!(travel > 0)) return current;
    // x is taken as the knob's centre. With a track from 1 to 119 and a knob of 12 the travel is
    // 106, so x = 60 gives (59 - 6) / 106 = 0.5.
    double fraction = std::clamp(((x - track.left()) - knobWidth * 0.5) / travel, 0.0, 1.0);
    if (rightToLeft) fraction = 1 - fraction;
    return minimum + (maximum - minimum) * fraction;
}

bool cameraRawKnobHit(const QPointF& point, const QRectF& knob) { return knob.adjusted(-2, -2, 2, 2).contains(point); }

CameraRawSlider::CameraRawSlider(double minimum, double maximum, const QString& help, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), value_(minimum), glide_(new QVariantAnimation(this))
{
    setToolTip(help);
    setAccessibleName(help);
    setMinimumSize(60, 22);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    glide_->setDuration(180);
    glide_->setEasingCurve(QEasingCurve::OutCubic);
    connect(glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        value_ = v.toDouble();
        update();
    });
    // A glide stopped before its end does not emit finished, so a press that interrupts one keeps
    // tracking_ set.
    connect(glide_, &QVariantAnimation::finished, this, [this] { tracking_ = false; });
}

double CameraRawSlider::clamped(double v) const
{
    // std::clamp needs its bounds in order, so a reversed range is sorted first; NaN and infinity
    // fall back to minimum_.
    return std::isfinite(v) ? std::clamp(v, std::min(minimum_, maximum_), std::max(minimum_, maximum_)) : minimum_;
}

void CameraRawSlider::setValue(double value)
{
    if (tracking_) return;
    value_ = clamped(value);
    update();
}

void CameraRawSlider::setRange(double minimum, double maximum)
{
    minimum_ = minimum, maximum_ = maximum;
    value_ = clamped(value_);
    update();
}

void CameraRawSlider::setTrack(const CameraRawSliderTrack& track)
{
    track_ = track;
    update();
}

QRectF CameraRawSlider::trackRect() const { return QRectF(rect()).adjusted(1, 0, -1, 0); }

QRectF CameraRawSlider::knobRect() const
{
    const QRectF track = trackRect();
    const double span = maximum_ - minimum_;
    // An empty range has no fraction to compute, so the knob rests at the starting end.
    double fraction = span != 0 ? (value_ - minimum_) / span : 0;
    if (layoutDirection() == Qt::RightToLeft) fraction = 1 - fraction;
    const double x = track.left() + fraction * (track.width() - knobDiameter);
    return {x, track.center().y() - knobDiameter / 2, knobDiameter, knobDiameter};
}

void CameraRawSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QRectF bar(track.left(), track.center().y() - 2, track.width(), 4);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 2, 2);
    const std::vector<QColor> colors = cameraRawTrackColors(track_);
    if (colors.size() >= 2) {
        QLinearGradient gradient(bar.topLeft(), bar.topRight());
        for (size_t i = 0; i < colors.size(); ++i) gradient.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
        p.fillPath(barPath, gradient);
    } else {
        p.fillPath(barPath, colors::divider);
    }
    p.setPen(QPen(colors::buttonBorder, 1));
    p.setBrush(isEnabled() ? colors::text : colors::tertiaryText);
    p.drawEllipse(knobRect().adjusted(0.5, 0.5, -0.5, -0.5));
}

void CameraRawSlider::press(const QPointF& point)
{
    // Set before jumpTo emits changed: an owner that answers with setValue would otherwise put
    // value_ on the target, and the glide would have no way to go.
    tracking_ = true;
    if (cameraRawKnobHit(point, knobRect())) {
        glide_->stop();
        dragging_ = true;
        // Keeps the grabbed spot under the pointer: gripped 3 right of its centre, the knob's
        // centre stays 3 left of the pointer instead of jumping to it.
        dragOffset_ = point.x() - knobRect().center().x();
        return;
    }
    jumpTo(cameraRawSliderValueAt(point.x(), trackRect(), knobDiameter, minimum_, maximum_,
                                  layoutDirection() == Qt::RightToLeft, value_));
}

void CameraRawSlider::jumpTo(double target)
{
    // The owner gets the value at once; the knob then glides there.
    Q_EMIT changed(target);
    glide_->stop();
    glide_->setStartValue(value_);
    glide_->setEndValue(target);
    glide_->start();
}

void CameraRawSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const qint64 now = qint64(event->timestamp());
    const bool startsPair = lastPressTime_ < 0 || now - lastPressTime_ > QGuiApplication::styleHints()->mouseDoubleClickInterval();
    lastPressTime_ = now;
    // A press soon after the last one belongs to the same series and keeps the flag of its first
    // press.
    if (startsPair) pairStartedOnKnob_ = cameraRawKnobHit(event->position(), knobRect());
    press(event->position());
}

void CameraRawSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    if (pairStartedOnKnob_ && cameraRawKnobHit(event->position(), knobRect())) {
        glide_->stop();
        dragging_ = false;
        // Cleared before the signal so that an owner's setValue in answer to it is accepted.
        tracking_ = false;
        Q_EMIT resetRequested();
        return;
    }
    lastPressTime_ = qint64(event->timestamp());
    press(event->position());
}

void CameraRawSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_) return;
    const double x = event->position().x() - dragOffset_;
    const double v = cameraRawSliderValueAt(x, trackRect(), knobDiameter, minimum_, maximum_,
                                            layoutDirection() == Qt::RightToLeft, value_);
    // Past either end the value stays clamped, so further movement there sends nothing.
    if (v == value_) return;
    value_ = v;
    update();
    Q_EMIT changed(v);
}

void CameraRawSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // After a click on the bar tracking_ stays set here; the end of the glide clears it.
    if (dragging_) {
        dragging_ = false;
        tracking_ = false;
    }
}

} // namespace lv::ui
