#pragma once
// One row of a panel, bar or dialog for a number: a label that scrubs (drag
// it sideways), an optional slider, and a numeric field with Up/Down
// stepping, bound to a value of the session or of a dialog's draft.
//
// The row reads the value through its binding and writes only what a person
// does: each change of a drag (scrub or slider), a typed number, an arrow
// step. Each such interaction is framed by begin/end, so a caller makes one
// undo step per drag. Showing a value the row read never writes it back (the
// echo guard is inside). Typed text is read in the locale as a double,
// refused unless it is a finite number ("nan", "inf", "1.2.3", "12a" change
// nothing), brought into range and only then rounded to the row's digits.

#include "session/Signal.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QSlider;

namespace lv::ui {

// How a drag on a scrub handle changes its number.
struct ScrubRule {
    double sensitivity = 1; // value units per point of horizontal movement
    double low = 0;         // every written value is clamped into [low, high]
    double high = 1;
    double step = 0;        // when above 0, candidates round to its multiples before the clamp
};

// The value a drag of `dx` points (right positive) from `start` writes: worked
// out from the start and the whole translation, so dragging back restores it.
double scrubbedValue(const ScrubRule& rule, double start, double dx);

// A number typed in the locale (its group separators allowed, white space
// around it ignored); none unless the whole text is a finite number.
std::optional<double> parseTypedNumber(const QString& text, const QLocale& locale = QLocale());

// Turns any widget (as a rule a row's label) into a scrub handle: pressing
// and dragging at least a point sideways changes the number live. Other
// handling of the widget's clicks is left alone.
class NumericScrub final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<double()> value;      // read when a drag starts
        std::function<void(double)> write;   // every change of a drag
        std::function<void()> begin = {};    // once, before the first write of a drag
        std::function<void()> end = {};      // once, after its last write
    };
    NumericScrub(QWidget* handle, ScrubRule rule, Hooks hooks);

    void setRule(const ScrubRule& rule) { rule_ = rule; }
    bool isDragging() const { return startValue_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScrubRule rule_;
    Hooks hooks_;
    std::optional<double> pressX_;
    std::optional<double> startValue_;
};

struct ValueRowSpec {
    QString title;          // the label; also the accessible name of the slider and the field
    double low = 0;         // the range of the slider, the scrub and typed numbers
    double high = 100;
    int decimals = 0;       // fraction digits shown and kept (0: a whole number)
    double step = 1;        // Up/Down in the field, ten times with Shift (0: no stepping)
    double sensitivity = 1; // the scrub's value units per point
    double scrubStep = 0;   // the scrub's rounding (whole-number rows round to whole numbers anyway)
    bool slider = true;
    std::optional<double> sliderHigh = {}; // when above `low`, the slider ends there (a larger value pins it to its end)
    QString unit = {};      // shown after the field ("%", "pixels")
    // Typed numbers change the value as they are typed, and may lie outside
    // [low, high] within [typedLow, typedHigh] (a dialog then explains them);
    // otherwise a typed number counts on Return or on leaving the field, clamped.
    bool live = false;
    double typedLow = 0;
    double typedHigh = 0;
    // The slider stands for e^position, so equal distances multiply the value
    // (low must be above 0); what it sets still rounds to the row's digits.
    bool logarithmic = false;
    // Typed and scrubbed numbers are kept as they are instead of rounded to
    // the row's digits (the field still shows them rounded).
    bool keepsTypedPrecision = false;
    // The field shows up to `decimals` fraction digits, without trailing zeros.
    bool trimsZeros = false;
};

struct ValueBinding {
    std::function<double()> read;
    std::function<void(double)> write;
    std::function<void()> begin = {};
    std::function<void()> end = {};
    // Notices after which the row reads its value again.
    std::vector<Signal*> notices = {};
};

class ValueRow final : public QWidget {
    Q_OBJECT
public:
    explicit ValueRow(ValueRowSpec spec, QWidget* parent = nullptr);
    ~ValueRow() override;

    // Binds the row (again, when the tab or the tool changes: what a person
    // set on the row, its focus, stays) and shows the value.
    void bind(ValueBinding binding);
    // Shows the bound value; writes nothing.
    void refresh();
    // The value as last shown.
    double value() const { return shown_; }
    bool isInteracting() const { return interactions_ > 0; }

    QLabel* label() const { return label_; }
    QSlider* slider() const { return slider_; }
    QLineEdit* field() const { return field_; }
    const ValueRowSpec& spec() const { return spec_; }
    // The label's width, so that rows of one panel line up.
    void setLabelWidth(int width);
    // What a drag on the label does from now on (a dialog whose unit or
    // limits change); typed numbers keep the row's own range.
    void setScrubRule(const ScrubRule& rule);
    const ScrubRule& scrubRule() const { return scrubRule_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double rounded(double value) const;
    int sliderPosition(double value) const;
    double sliderValue(int position) const;
    QString text(double value) const;
    void beginInteraction();
    void endInteraction();
    void change(double value, bool exact = false);
    void commitTyped(bool finished);

    ValueRowSpec spec_;
    ValueBinding binding_;
    QLabel* label_;
    QSlider* slider_ = nullptr;
    QLineEdit* field_;
    NumericScrub* scrub_;
    ScrubRule scrubRule_;
    double shown_ = 0;
    int interactions_ = 0;
    bool typing_ = false;
    bool sliderPressed_ = false;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
