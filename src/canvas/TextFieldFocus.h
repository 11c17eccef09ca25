#pragma once
// The one rule for "a text field has the keyboard": while it does, typed keys
// belong to the field (tool letters, opacity digits, blend-mode keys, undo and
// the zoom keys), never to the canvas or the window's commands. Every widget
// that decides where a key goes asks here.

class QWidget;

namespace lv {

// Line edits, text edits, plain text edits, spin boxes of every kind,
// editable combo boxes (whose line edit hands its focus to the box) and the
// inline text editor on the canvas.
bool isTextField(const QWidget* widget);

// The focused widget when it is a text field, else none.
QWidget* focusedTextField();

} // namespace lv
