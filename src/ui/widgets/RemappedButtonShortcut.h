#pragma once
// A button that answers the key in force for its built-in key (Return for a
// default button, Escape for Cancel): when the person gives the command that
// owns that key another chord, the button follows it, at once. The key works
// while the keyboard is anywhere inside `scope`, and clicks the button only
// while it is enabled and visible.

#include "ui/widgets/ActionTable.h"

class QAbstractButton;
class QShortcut;
class QWidget;

namespace lv::ui {

QShortcut* giveRemappedShortcut(QAbstractButton* button, const ShortcutChord& builtIn, QWidget* scope);

} // namespace lv::ui
