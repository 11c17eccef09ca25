#pragma once
// The slider of every Camera Raw panel row: a thin bar coloured for what the
// row changes (hues, saturation, white balance, …), a round knob that a
// drag moves, a click on the bar that sends the value there at once while
// the knob glides to it, and a double-click on the knob that resets the row.
// It holds no setting: the owner shows its value through setValue and
// decides what `changed` and `resetRequested` do.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace lv::ui {

struct CameraRawSliderTrack {
    enum class Kind { hue, saturation, luminance, opposing, spectrum, plain, temperature, tint, chroma };
    Kind kind = Kind::plain;
    double hue = 0; // degrees: the band's hue, or the spectrum's offset
    QColor left, right; // the two ends of an opposing track

    static CameraRawSliderTrack of(Kind kind, double hue = 0) { return {kind, hue, {}, {}}; }
    static CameraRawSliderTrack opposing(QColor left, QColor right) { return {Kind::opposing, 0, left, right}; }
};

// The bar's colour stops from left to right; empty for the plain bar.
std::vector<QColor> cameraRawTrackColors(const CameraRawSliderTrack& track);
// The value under x on a bar with the given track rectangle and knob width;
// `current` when the knob cannot travel.
double cameraRawSliderValueAt(double x, const QRectF& track, double knobWidth, double minimum, double maximum,
                              bool rightToLeft, double current);
// A point counts on the knob within 2 points around it.
bool cameraRawKnobHit(const QPointF& point, const QRectF& knob);

class CameraRawSlider final : public QWidget {
    Q_OBJECT
public:
    CameraRawSlider(double minimum, double maximum, const QString& help, QWidget* parent = nullptr);

    // The owner's value; ignored while a person drags the knob or the knob
    // glides to a clicked point, so the owner's echo cannot pull it back.
    void setValue(double value);
    double value() const { return value_; }
    void setRange(double minimum, double maximum);
    void setTrack(const CameraRawSliderTrack& track);
    const CameraRawSliderTrack& track() const { return track_; }
    bool isTrackingValue() const { return tracking_; }
    QRectF knobRect() const;
    QRectF trackRect() const;
    QSize sizeHint() const override { return {120, 22}; }

Q_SIGNALS:
    void changed(double value);
    void resetRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double clamped(double v) const;
    void press(const QPointF& point);
    void jumpTo(double value);

    double minimum_, maximum_, value_;
    CameraRawSliderTrack track_;
    bool tracking_ = false;
    bool dragging_ = false;
    double dragOffset_ = 0;
    // Whether the first press of a possible double-click was on the knob: a
    // click on the bar moves the knob under the pointer, and the second press
    // of that pair must not count as a double-click on the knob.
    bool pairStartedOnKnob_ = false;
    qint64 lastPressTime_ = -1;
    QVariantAnimation* glide_;
};

} // namespace lv::ui
