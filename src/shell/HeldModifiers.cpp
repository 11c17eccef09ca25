#include "shell/HeldModifiers.h"

#include "canvas/TextFieldFocus.h"
#include "ui/widgets/KeyText.h"

#include <QApplication>
#include <QKeyEvent>

namespace lv {

namespace {

unsigned chordBits(Qt::KeyboardModifiers modifiers)
{
    unsigned bits = 0;
    for (unsigned bit : {ui::command, ui::option, ui::control, ui::shift})
        if (modifiers & ui::keyboardModifiers(bit)) bits |= bit;
    return bits;
}

} // namespace

HeldModifiers& HeldModifiers::shared()
{
    static HeldModifiers* instance = new HeldModifiers; // lives as long as the program
    return *instance;
}

HeldModifiers::HeldModifiers()
{
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        update(state == Qt::ApplicationActive ? QGuiApplication::queryKeyboardModifiers() : Qt::KeyboardModifiers());
    });
}

void HeldModifiers::update(Qt::KeyboardModifiers modifiers)
{
    const unsigned flags = focusedTextField() ? 0 : chordBits(modifiers);
    if (flags == flags_) return;
    flags_ = flags;
    changed_.emit();
}

bool HeldModifiers::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // A modifier key's own press is not yet in its event's modifiers on X11.
        update(QGuiApplication::queryKeyboardModifiers());
        break;
    default: break;
    }
    return false;
}

} // namespace lv
