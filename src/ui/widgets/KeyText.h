#pragma once
// Keys as they are pressed and named on this system. Chords are stored and
// matched with the modifier bits 1 Command, 2 Option, 4 Control, 8 Shift;
// here Command is Ctrl, Option is Alt and Control is Meta. Help texts and
// hints are written with the key symbols and become the names of these keys.

#include <QKeySequence>
#include <QString>

namespace lv::ui {

enum ChordModifier : unsigned { command = 1, option = 2, control = 4, shift = 8 };

Qt::KeyboardModifiers keyboardModifiers(unsigned chordBits);
// The key (a character such as 'S', or a Qt::Key) with the chord's modifiers.
QKeySequence chordSequence(int key, unsigned chordBits);
// A help text or hint as it reads here: "⌘N" becomes "Ctrl+N", "⌥⌫"
// "Alt+Backspace", "Option" "Alt".
QString localKeyText(const QString& text);

} // namespace lv::ui
