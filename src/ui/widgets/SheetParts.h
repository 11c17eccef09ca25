#pragma once
// Small pieces the adjustment dialogs share: the divider line above the
// buttons and a secondary note in the caption size.

class QFrame;
class QLabel;
class QString;
class QWidget;

namespace lv::ui {

QFrame* sheetDivider(QWidget* parent);
QLabel* secondaryNote(const QString& text, QWidget* parent);

} // namespace lv::ui
