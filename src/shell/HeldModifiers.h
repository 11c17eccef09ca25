#pragma once
// The modifier keys the user holds, for views that change what they show
// while a key is held. The bits are the chord bits (1 Command, 2 Option,
// 4 Control, 8 Shift); nothing is held while a text field has the keyboard
// or the program is in the background. One shared instance.

#include "session/Signal.h"

#include <QObject>

namespace lv {

class HeldModifiers final : public QObject {
    Q_OBJECT
public:
    static HeldModifiers& shared();
    unsigned flags() const { return flags_; }
    Signal& changed() { return changed_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HeldModifiers();
    void update(Qt::KeyboardModifiers modifiers);

    unsigned flags_ = 0;
    Signal changed_;
};

} // namespace lv
