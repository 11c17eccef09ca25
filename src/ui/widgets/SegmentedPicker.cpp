#include "ui/widgets/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QToolButton>

#include "ui/widgets/Theme.h"

namespace lv::ui {

SegmentedPicker::SegmentedPicker(const QString& title, const QStringList& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    setStyleSheet(segmentedButtonsStyle());
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QToolButton(this);
        segment->setText(labels[i]);
        segment->setAccessibleName(labels[i]);
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        segment->setFocusPolicy(Qt::NoFocus);
        group_->addButton(segment, i);
        row->addWidget(segment);
        segments_.push_back(segment);
    }
    QObject::connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onChosen) onChosen(id);
    });
}

void SegmentedPicker::setCurrent(int index)
{
    const QSignalBlocker blocker(group_);
    if (index >= 0 && index < count()) segments_[size_t(index)]->setChecked(true);
}

int SegmentedPicker::current() const { return group_->checkedId(); }

} // namespace lv::ui
