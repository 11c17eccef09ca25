/*
 * Shows a row of joined buttons of which one at most is checked, and reports the user's choice
 * through onChosen. A segment's position in the labels is also its id in the button group, so the
 * index passed to setCurrent, the one returned by current and the one handed to onChosen mean the
 * same segment.
 */
#include "ui/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include "ui/Theme.h"

namespace lv::ui {

SegmentedPicker::SegmentedPicker(const QString& title, const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    // The chosen segment carries the accent; the others read as plain buttons.
    setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; padding: 2px 8px; }"
                                 "QToolButton:hover { background: %4; }"
                                 "QToolButton:checked { background: %5; color: %6; border-color: %5; }")
                      .arg(styleColor(colors::button), styleColor(colors::text), styleColor(colors::buttonBorder),
                           styleColor(colors::buttonHover), styleColor(colors::accent), styleColor(colors::onAccent)));
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(labels[i]);
        segment->setAccessibleName(labels[i]);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        // A click on a segment leaves the keyboard focus where it was.
        segment->setFocusPolicy(Qt::NoFocus);
        group_->addButton(segment, i);
        row->addWidget(segment);
        segments_.push_back(segment);
    }
    // idClicked comes from clicks, not from setChecked, so setCurrent does not call onChosen. A
    // click on the segment already checked is reported too.
    QObject::connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onChosen) onChosen(id);
    });
}

void SegmentedPicker::setCurrent(int index)
{
    const QSignalBlocker blocker(group_);
    // An index out of range leaves the choice as it was; it does not clear it.
    if (index >= 0 && index < count()) segments_[size_t(index)]->setChecked(true);
}

// Gives -1 while no segment is checked, as after construction.
int SegmentedPicker::current() const { return group_->checkedId(); }

} // namespace lv::ui
