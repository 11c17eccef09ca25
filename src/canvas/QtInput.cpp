#include "canvas/QtInput.h"

#include <QElapsedTimer>
#include <QKeyEvent>

namespace lv {

CanvasModifiers modifiersOf(Qt::KeyboardModifiers m)
{
    CanvasModifiers out;
    out.shift = m.testFlag(Qt::ShiftModifier);
    out.command = m.testFlag(Qt::ControlModifier);
    out.option = m.testFlag(Qt::AltModifier);
    out.control = m.testFlag(Qt::MetaModifier);
    return out;
}


bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}

CanvasKey keyOf(const QKeyEvent& e)
{
    const bool keypad = e.modifiers().testFlag(Qt::KeypadModifier);
    switch (e.key()) {
    case Qt::Key_Escape: return CanvasKey::escape;
    case Qt::Key_Return: return CanvasKey::returnKey;
    case Qt::Key_Enter: return CanvasKey::keypadEnter;
    case Qt::Key_Backspace: return CanvasKey::deleteKey;
    case Qt::Key_Delete: return CanvasKey::forwardDelete;
    case Qt::Key_Left: return CanvasKey::left;
    case Qt::Key_Right: return CanvasKey::right;
    case Qt::Key_Down: return CanvasKey::down;
    case Qt::Key_Up: return CanvasKey::up;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return CanvasKey::tab;
    case Qt::Key_Space: return CanvasKey::space;
    case Qt::Key_Equal: return CanvasKey::equal;
    case Qt::Key_Plus: return keypad ? CanvasKey::keypadPlus : CanvasKey::equal;
    case Qt::Key_Minus: return keypad ? CanvasKey::keypadMinus : CanvasKey::minus;
    case Qt::Key_Underscore: return CanvasKey::minus;
    default: return CanvasKey::other;
    }
}

// The text the key types with Shift but without Ctrl, Alt or Meta.
std::string charactersOf(const QKeyEvent& e)
{
    const Qt::KeyboardModifiers m = e.modifiers();
    const bool plain = !m.testFlag(Qt::ControlModifier) && !m.testFlag(Qt::MetaModifier) && !m.testFlag(Qt::AltModifier);
    const QString text = e.text();
    if (plain && !text.isEmpty() && text.at(0).isPrint()) return text.toStdString();
    const int key = e.key();
    const bool shift = m.testFlag(Qt::ShiftModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char c = static_cast<char>((shift ? 'A' : 'a') + (key - Qt::Key_A));
        return std::string(1, c);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return std::string(1, static_cast<char>('0' + (key - Qt::Key_0)));
    switch (key) {
    case Qt::Key_BracketLeft: return "[";
    case Qt::Key_BracketRight: return "]";
    case Qt::Key_BraceLeft: return "{";
    case Qt::Key_BraceRight: return "}";
    case Qt::Key_Equal: return "=";
    case Qt::Key_Plus: return "+";
    case Qt::Key_Minus: return "-";
    case Qt::Key_Underscore: return "_";
    default: return {};
    }
}

CanvasKeyEvent keyEventOf(const QKeyEvent& e)
{
    CanvasKeyEvent out;
    out.key = keyOf(e);
    out.physicalKey = e.nativeScanCode() ? e.nativeScanCode() : static_cast<uint32_t>(e.key());
    out.characters = charactersOf(e);
    out.modifiers = modifiersOf(e.modifiers());
    out.isAutoRepeat = e.isAutoRepeat();
    return out;
}

double uptimeSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

} // namespace lv
