/*
 * Shows one number as a label that can be dragged sideways, an optional slider and a text field,
 * and keeps them in step. Edits from these parts go through change, which writes to the binding
 * and then calls refresh to read the value back, so the row shows what the owner kept. The
 * binding's notices lead to the same refresh. beginInteraction and endInteraction count nested
 * edits, so a whole drag reaches the binding as one begin and one end. Until bind supplies a
 * binding, edits write nothing.
 */
#include "ui/widgets/ValueRow.h"

#include "ui/widgets/ArrowStepping.h"
#include "ui/widgets/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace lv::ui {

// Snaps to multiples of the step counted from zero, not from the start: from 10, moving 7 at
// sensitivity 0.5 gives 13.5, which step 1 turns into 14. Limiting comes last, so a limit off the
// grid is still reachable: with step 5 and high 12, a candidate of 13 rounds to 15 and ends at 12.
double scrubbedValue(const ScrubRule& rule, double start, double dx)
{
    double candidate = start + dx * rule.sensitivity;
    if (rule.step > 0) candidate = std::round(candidate / rule.step) * rule.step;
    return std::min(std::max(candidate, rule.low), rule.high);
}

// The whole text has to be a number in the given locale; empty text, "12px", infinity and NaN give
// no value.
std::optional<double> parseTypedNumber(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// ---- NumericScrub ----------------------------------------------------------------------------------

NumericScrub::NumericScrub(QWidget* handle, ScrubRule rule, Hooks hooks)
    : QObject(handle), rule_(rule), hooks_(std::move(hooks))
{
    // The whole frame is the handle; the widget's own cursor shows over it and,
    // through the pointer grab, for the whole drag.
    handle->setCursor(Qt::SizeHorCursor);
    // The handle is also the parent, so the scrub is destroyed along with the widget it filters.
    handle->installEventFilter(this);
}

// pressX_ is set while the left button is down, startValue_ only once the press has become a drag.
// The value and write hooks are required; begin and end may be empty.
bool NumericScrub::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) pressX_ = mouse->globalPosition().x();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressX_ || !(mouse->buttons() & Qt::LeftButton)) break;
        // Measured from the press and not from the previous move, so rounding to steps does not
        // add up over a drag, and a slow drag still gets past a coarse step.
        const double dx = mouse->globalPosition().x() - *pressX_;
        if (!startValue_) {
            if (std::abs(dx) < 1) break; // a press without a point of movement is no drag
            startValue_ = hooks_.value();
            if (hooks_.begin) hooks_.begin();
        }
        hooks_.write(scrubbedValue(rule_, *startValue_, dx));
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
        pressX_.reset();
        // A click that never became a drag had no begin, so it gets no end.
        if (!startValue_) break;
        startValue_.reset();
        if (hooks_.end) hooks_.end();
        break;
    }
    default: break;
    }
    return false; // together with, not instead of, the widget's own handling
}

// ---- ValueRow --------------------------------------------------------------------------------------

ValueRow::ValueRow(ValueRowSpec spec, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), watcher_(this, [this] { refresh(); })
{
    // An empty or reversed typed range means none was given, and typing then uses the row's own
    // range.
    if (!(spec_.typedHigh > spec_.typedLow)) {
        spec_.typedLow = spec_.low;
        spec_.typedHigh = spec_.high;
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    label_ = new QLabel(spec_.title, this);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(label_);
    // A step in the spec wins. Otherwise rows without decimals snap to whole numbers, unless they
    // keep typed precision; 0 means no snapping.
    const double scrubStep =
        spec_.scrubStep > 0 ? spec_.scrubStep : (spec_.decimals == 0 && !spec_.keepsTypedPrecision ? 1 : 0);
    scrubRule_ = {spec_.sensitivity, spec_.low, spec_.high, scrubStep};
    scrub_ = new NumericScrub(label_, scrubRule_,
                              {[this] { return shown_; }, [this](double v) { change(v, spec_.keepsTypedPrecision); },
                               [this] { beginInteraction(); }, [this] { endInteraction(); }});

    if (spec_.slider) {
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setAccessibleName(spec_.title);
        // The slider may cover less than the full range: with sliderHigh 100 and high 1000, a
        // value of 400 rests at the right end. The range is set before valueChanged is connected,
        // so adjusting the position to it writes nothing.
        slider_->setRange(sliderPosition(spec_.low),
                          sliderPosition(spec_.sliderHigh && *spec_.sliderHigh > spec_.low ? *spec_.sliderHigh : spec_.high));
        slider_->installEventFilter(this);
        QObject::connect(slider_, &QSlider::valueChanged, this, [this](int position) {
            const double value = sliderValue(position);
            // A press holds one interaction for its whole drag; keys and the wheel make one each.
            const bool standalone = interactions_ == 0;
            if (standalone) beginInteraction();
            change(value);
            if (standalone) endInteraction();
        });
        row->addWidget(slider_, 1);
    }

    auto* unit = new QHBoxLayout;
    unit->setSpacing(2);
    field_ = new QLineEdit(this);
    field_->setAccessibleName(spec_.title);
    field_->setAlignment(Qt::AlignRight);
    field_->setFixedWidth(spec_.slider ? 48 : 70);
    // textEdited fires for the user's edits and not for setText, so refreshing the field does not
    // come back here as typing.
    QObject::connect(field_, &QLineEdit::textEdited, this, [this] {
        if (spec_.live) commitTyped(false);
    });
    QObject::connect(field_, &QLineEdit::editingFinished, this, [this] { commitTyped(true); });
    if (spec_.step > 0)
        applyArrowStepping(
            field_, spec_.step, [this] { return shown_; },
            [this](double v) {
                typing_ = false;
                beginInteraction();
                change(std::clamp(v, spec_.low, spec_.high));
                endInteraction();
                field_->setText(text(shown_));
            });
    unit->addWidget(field_);
    if (!spec_.unit.isEmpty()) {
        auto* unitLabel = new QLabel(spec_.unit, this);
        QPalette secondary = unitLabel->palette();
        secondary.setColor(QPalette::WindowText, colors::secondaryText);
        unitLabel->setPalette(secondary);
        unit->addWidget(unitLabel);
    }
    row->addLayout(unit);
    if (!spec_.slider) row->addStretch(1);
}

ValueRow::~ValueRow()
{
    // The field finishes its editing while it is torn down, after the row's parts are gone.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

void ValueRow::bind(ValueBinding binding)
{
    // An interaction of the old binding ends with it.
    while (interactions_ > 0) endInteraction();
    binding_ = std::move(binding);
    watcher_.clear();
    for (Signal* notice : binding_.notices) watcher_.watch(*notice);
    // With typing over, refresh may replace text that was entered for the previous binding, even
    // if the field has the focus.
    typing_ = false;
    refresh();
}

bool ValueRow::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the slider, its drag included, is one interaction.
    if (watched == slider_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (event->type() == QEvent::MouseButtonPress) {
            sliderPressed_ = true;
            // The filter runs before the slider handles the press, so a jump of the knob caused by
            // the press already falls inside this interaction.
            beginInteraction();
        } else if (sliderPressed_) {
            sliderPressed_ = false;
            endInteraction();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ValueRow::setLabelWidth(int width) { label_->setFixedWidth(width); }

// Affects dragging the label only; the slider and the field keep the limits of the spec.
void ValueRow::setScrubRule(const ScrubRule& rule)
{
    scrubRule_ = rule;
    scrub_->setRule(rule);
}

double ValueRow::rounded(double value) const
{
    // With 2 decimals, 3.146 becomes 314.6, then 315, then 3.15.
    const double scale = std::pow(10.0, spec_.decimals);
    return std::round(value * scale) / scale;
}

// A logarithmic slider counts thousandths of the value's natural logarithm.
constexpr double logarithmicSteps = 1000;

// Linear sliders count units of the last decimal, so 2.5 with 1 decimal is 25. Logarithmic ones
// put 100 at 4605, since ln 100 is about 4.60517; their low limit must be above zero for the
// logarithm to be finite.
int ValueRow::sliderPosition(double value) const
{
    const double v = std::clamp(value, spec_.low, spec_.high);
    if (spec_.logarithmic) return int(std::lround(std::log(v) * logarithmicSteps));
    return int(std::lround(v * std::pow(10.0, spec_.decimals)));
}

double ValueRow::sliderValue(int position) const
{
    if (spec_.logarithmic) {
        // The ends stand for the range's ends exactly, whatever the rounding of their logarithms.
        if (position <= sliderPosition(spec_.low)) return spec_.low;
        // Without this, a high limit of 100 would come back from position 4605 as about 99.98.
        if (position >= sliderPosition(spec_.high)) return spec_.high;
        return std::clamp(std::exp(position / logarithmicSteps), spec_.low, spec_.high);
    }
    return position / std::pow(10.0, spec_.decimals);
}

QString ValueRow::text(double value) const
{
    QString shown = QLocale().toString(value, 'f', spec_.decimals);
    if (spec_.trimsZeros && spec_.decimals > 0) {
        // Zeros are cut only behind a decimal point: "2.50" becomes "2.5" and "3.00" becomes "3",
        // while "100" stays whole.
        const QString point = QLocale().decimalPoint();
        if (shown.contains(point)) {
            while (shown.endsWith('0')) shown.chop(1);
            if (shown.endsWith(point)) shown.chop(point.size());
        }
        // A tiny negative value such as -0.001 at 2 decimals prints as "-0.00" and is trimmed to
        // "-0".
        if (shown == "-0") shown = "0";
    }
    return shown;
}

void ValueRow::refresh()
{
    if (!binding_.read) return;
    shown_ = binding_.read();
    if (slider_) {
        // Slider positions are coarser than values. Unblocked, setValue would trigger valueChanged
        // and write the rounded position back over the value just read.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(sliderPosition(shown_));
    }
    // What a person is typing stays as typed; a number that reads as the value keeps its form ("5,000").
    if (typing_ && field_->hasFocus()) return;
    const auto typed = parseTypedNumber(field_->text());
    if (!typed || rounded(*typed) != rounded(shown_)) {
        const QSignalBlocker quiet(field_);
        field_->setText(text(shown_));
    }
}

void ValueRow::beginInteraction()
{
    if (interactions_++ == 0 && binding_.begin) binding_.begin();
}

void ValueRow::endInteraction()
{
    // bind may already have closed the interaction of a press still held down; the release that
    // follows then finds a count of zero and must not send an end to the new binding.
    if (interactions_ == 0) return;
    if (--interactions_ == 0 && binding_.end) binding_.end();
}

void ValueRow::change(double value, bool exact)
{
    if (!binding_.write) return;
    binding_.write(exact ? value : rounded(value));
    // Reading back matters when the owner adjusts or refuses the value: the slider then returns to
    // what was kept.
    refresh();
}

void ValueRow::commitTyped(bool finished)
{
    const auto typed = parseTypedNumber(field_->text());
    if (spec_.live) {
        if (typed) {
            // The first valid number opens the interaction and later keystrokes join it, so typing
            // "1" and then "12" makes two writes in one interaction. Text that is no number yet,
            // such as "-", writes nothing.
            if (!typing_) beginInteraction();
            typing_ = true;
            change(std::clamp(*typed, spec_.typedLow, spec_.typedHigh), spec_.keepsTypedPrecision);
        }
        // While typing goes on, the text is left alone; only a finished entry is rewritten below.
        if (!finished) return;
        const bool wasTyping = typing_;
        typing_ = false;
        if (wasTyping) endInteraction();
    } else if (typed && field_->text() != text(shown_)) {
        // (A field that still shows the value, rounded, writes nothing: leaving
        // it must not round a more precise value away.)
        beginInteraction();
        change(std::clamp(*typed, spec_.low, spec_.high), spec_.keepsTypedPrecision);
        endInteraction();
    }
    // A finished entry shows the value it became (or the one it could not change).
    if (finished) {
        const QSignalBlocker quiet(field_);
        field_->setText(text(shown_));
    }
}

} // namespace lv::ui
