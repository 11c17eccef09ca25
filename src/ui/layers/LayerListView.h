#pragma once
// The layer list: the rows of the tab's layers (LayerListModel) painted by
// LayerRowDelegate, with the panel's own handling of the pointer and the
// keyboard. A click selects (Shift a range, Ctrl one more), a drag moves rows
// (Alt copies them), a drag down the eye column shows or hides every row it
// passes as one step, a double click renames (or edits an adjustment or
// text), the controls of a row act on their own (chevron, thumbnails with
// Ctrl, Shift and Alt, link badge, effect lines), Alt-click on the bottom
// edge of a row clips it to the layer below, and a right click opens the
// row's menu. The list follows the session: the rows, the selected rows and
// the name being edited come from it after every change.

#include "platform/base/Uuid.h"
#include "ui/layers/LayerRowGeometry.h"
#include "ui/widgets/NoticeWatcher.h"

#include <QTreeView>

#include <optional>

namespace lv {
class EditorSession;
}

namespace lv::ui {

class LayerListModel;
class LayerRowDelegate;
class LayerThumbnailCache;

class LayerListView final : public QTreeView {
    Q_OBJECT
public:
    explicit LayerListView(EditorSession& session, QWidget* parent = nullptr);
    ~LayerListView() override;

    LayerListModel& layerModel() const { return *model_; }
    LayerRowDelegate& rowDelegate() const { return *delegate_; }
    LayerThumbnailCache& thumbnails() const { return *thumbnails_; }

    // Brings the list in line with the session now (it does so by itself on
    // the next turn of the event loop after every change).
    void synchronize();
    // Where a part of a row lies, in viewport coordinates.
    QRect partRect(int row, LayerRowPart part, int effect = 0) const;
    // The row's name field while it is being renamed.
    QWidget* renameField() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    struct Press;
    void synchronized();
    void selectRowsOfSession();
    void startPendingRename();
    std::optional<Uuid> rowID(int row) const;
    LayerRowGeometry geometryAt(int row) const;
    // The part of a row under a viewport point, and the point within the row.
    std::pair<int, LayerRowHit> hitAt(QPoint point) const;
    bool inClippingZone(int row, QPoint point) const;
    void updateHoverCursor(Qt::KeyboardModifiers modifiers, QPoint point);
    bool handleControlPress(QMouseEvent* event, int row, const LayerRowHit& hit);
    void startEffectDrag(int row, int effect);
    void startMaskDrag(int row);
    void selectRowAlone(int row);
    bool acceptsCopyDrop(QDropEvent* event, bool drop);

    EditorSession& session_;
    LayerThumbnailCache* thumbnails_;
    LayerListModel* model_;
    LayerRowDelegate* delegate_;
    std::unique_ptr<Press> press_;
    std::optional<Uuid> editingID_; // the layer whose name field is open
    bool applyingSession_ = false;  // selection changes made to follow the session
    int clickedRow_ = -1;
    bool cursorSet_ = false;
    NoticeWatcher watcher_;
};

} // namespace lv::ui
