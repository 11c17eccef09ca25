/*
 * Turns Up and Down presses in a line edit into calls of the owner's change function, through an
 * event filter that the field owns and that therefore lives as long as it does.
 */
#include "ui/widgets/ArrowStepping.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace lv::ui {

namespace {

class ArrowStepper final : public QObject {
    Q_OBJECT
public:
    ArrowStepper(QLineEdit* field, double step, std::function<double()> value, std::function<void(double)> change)
        : QObject(field), step_(step), value_(std::move(value)), change_(std::move(change))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* field = static_cast<QLineEdit*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!field->hasFocus() || (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down)) return false;
        const double factor = key->modifiers() & Qt::ShiftModifier ? 10 : 1;
        // Down with Shift and a step of 0.5 gives 0.5 * 10 * -1 = -5. The sum is passed on
        // unclamped, so limits are up to change.
        const double delta = step_ * factor * (key->key() == Qt::Key_Down ? -1 : 1);
        change_(value_() + delta);
        return true;
    }

private:
    double step_;
    std::function<double()> value_;
    std::function<void(double)> change_;
};

} // namespace

void applyArrowStepping(QLineEdit* field, double step, std::function<double()> value,
                        std::function<void(double)> change)
{
    new ArrowStepper(field, step, std::move(value), std::move(change));
}

} // namespace lv::ui

#include "ArrowStepping.moc"
