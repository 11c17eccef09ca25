#include "ui/widgets/SliderClickToJump.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace lv::ui {

namespace {

// What QSlider gives its style (its own initStyleOption is not public).
QStyleOptionSlider styleOption(const QSlider& slider)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider.orientation();
    option.maximum = slider.maximum();
    option.minimum = slider.minimum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.upsideDown = slider.orientation() == Qt::Horizontal
                            ? slider.invertedAppearance() != (option.direction == Qt::RightToLeft)
                            : !slider.invertedAppearance();
    option.direction = Qt::LeftToRight; // upsideDown carries the direction
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    if (slider.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return option;
}

QRect handleRect(const QSlider& slider)
{
    const QStyleOptionSlider option = styleOption(slider);
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

// The jump is a press on the knob's middle and a drag to the click: the
// slider's own drag then places the knob (its middle under the pointer, the
// value rounded as the slider rounds), and a row that frames a press as one
// interaction sees one press, one change and, later, one release.
class ClickToJump final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (jumping_ || event->type() != QEvent::MouseButtonPress) return false;
        auto* slider = qobject_cast<QSlider*>(watched);
        auto* press = static_cast<QMouseEvent*>(event);
        if (!slider || press->button() != Qt::LeftButton || !sliderJumpsOnClick(*slider, press->position()))
            return false;
        const QPointF knob = QRectF(handleRect(*slider)).center();
        jumping_ = true;
        QMouseEvent onKnob(QEvent::MouseButtonPress, knob, slider->mapToGlobal(knob), Qt::LeftButton, Qt::LeftButton,
                           press->modifiers());
        QCoreApplication::sendEvent(slider, &onKnob);
        QMouseEvent toClick(QEvent::MouseMove, press->position(), press->globalPosition(), Qt::NoButton,
                            Qt::LeftButton, press->modifiers());
        QCoreApplication::sendEvent(slider, &toClick);
        jumping_ = false;
        return true;
    }

private:
    bool jumping_ = false;
};

} // namespace

bool sliderJumpsOnClick(const QSlider& slider, const QPointF& point)
{
    if (slider.orientation() != Qt::Horizontal || !slider.isEnabled()) return false;
    if (!(slider.minimum() < slider.maximum())) return false;
    const QStyleOptionSlider option = styleOption(slider);
    const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    if (QRectF(handle).contains(point)) return false;
    QRect track = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
    if (track.isEmpty()) track = slider.rect();
    return track.width() - handle.width() > 0;
}

void installSliderClickToJump(QApplication& app)
{
    if (app.findChild<ClickToJump*>(QString(), Qt::FindDirectChildrenOnly)) return;
    app.installEventFilter(new ClickToJump(&app));
}

} // namespace lv::ui

#include "SliderClickToJump.moc"
