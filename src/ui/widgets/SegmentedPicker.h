#pragma once
// A row of exclusive segments for a small enumeration (a tool's modes): one
// checked at a time, each labelled with the case's name. A person's click
// reports the new index; showing a value never does.

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QToolButton;

namespace lv::ui {

class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    // `title` is the accessible name of the row ("Mode", "Type", "Sample").
    SegmentedPicker(const QString& title, const QStringList& labels, QWidget* parent = nullptr);

    // Shows the segment; reports nothing.
    void setCurrent(int index);
    int current() const;
    QToolButton* segment(int index) const { return segments_.at(size_t(index)); }
    int count() const { return int(segments_.size()); }

    // Called with the index a person chose.
    std::function<void(int)> onChosen;

private:
    QButtonGroup* group_;
    std::vector<QToolButton*> segments_;
};

} // namespace lv::ui
