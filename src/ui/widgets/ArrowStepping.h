#pragma once
// Up and Down step the number in a focused numeric field, ten times as far
// with Shift; the field's text editing never sees those keys.

#include <functional>

class QLineEdit;

namespace lv::ui {

// `value` reads the field's number and `change` sets a new one; both are
// asked at every press, so they may change with the field.
void applyArrowStepping(QLineEdit* field, double step, std::function<double()> value,
                        std::function<void(double)> change);

} // namespace lv::ui
