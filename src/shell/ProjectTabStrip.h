#pragma once
// The row of project tabs in the window's toolbar: one capsule per tab that
// fits (title, unsaved mark, close button), the older tabs behind an
// overflow pill with a menu, the selected tab always shown. A tab is
// selected by a click and reordered by dragging it sideways; files, images
// and layer rows dropped on a tab go into its project, dropped on the "New"
// slot (shown while a drag is over the window) into a new tab.

#include "shell/TabStripLayout.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace lv {

class ProjectWorkspace;
struct ProjectTab;

class ProjectTabStrip final : public QWidget {
    Q_OBJECT
public:
    // `receive` takes what was dropped, with the tab it goes into (none: a new tab).
    ProjectTabStrip(std::shared_ptr<ProjectWorkspace> workspace,
                    std::function<void(const QMimeData&, std::optional<Uuid>)> receive, QWidget* parent = nullptr);

    // Shows or hides the "New" slot.
    void setDragging(bool dragging);
    bool isDragging() const { return dragging_; }
    // The layout for the current width.
    TabStripLayout layout() const;
    // Where a tab is drawn now, in this widget's coordinates.
    std::optional<QRectF> tabRect(const Uuid& id) const;
    double tabWidth(const ProjectTab& tab) const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Part { none, pill, tab, close, newSlot };
    struct Hit {
        Part part = Part::none;
        Uuid id;
    };
    Hit hitAt(QPointF point) const;
    TabWidths tabWidths() const;
    double slotX(const TabSlot& slot, const TabStripLayout& layout) const;
    QRectF newSlotRect(const TabStripLayout& layout) const;
    bool accepts(const QMimeData& data, const std::optional<Uuid>& destination) const;
    std::optional<std::optional<Uuid>> dropDestination(QPointF point) const;
    void showOverflowMenu(const TabStripLayout& layout);
    void watchTabs();

    std::shared_ptr<ProjectWorkspace> workspace_;
    std::function<void(const QMimeData&, std::optional<Uuid>)> receive_;
    bool dragging_ = false;
    std::optional<TabReorderState> reorder_;
    Hit pressed_;
    double pressX_ = 0;
    // The tab a drop would go into: a tab's id, or none for the "New" slot.
    std::optional<std::optional<Uuid>> targeted_;
    ui::NoticeWatcher watcher_;
};

} // namespace lv
