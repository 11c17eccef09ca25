#include "ui/widgets/SheetParts.h"

#include "ui/widgets/Theme.h"

#include <QFrame>
#include <QLabel>

namespace lv::ui {

QFrame* sheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colors::divider);
    line->setPalette(palette);
    return line;
}

QLabel* secondaryNote(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(uiFont(10));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors::secondaryText);
    label->setPalette(palette);
    return label;
}

} // namespace lv::ui
