#pragma once
// The layer list's model: one row per listed layer or folder, keyed by layer
// id. Each synchronisation compares the session's document with the rows on
// show and tells the view what happened as row insertions, removals, moves
// and changed rows (never a reset, so selection, scroll and focus survive);
// rows whose look did not change are not drawn again.
//
// Drags of rows carry the layers' ids as text under "com.lithovanta.layer-row"
// (one id per line); drops move the layers into a folder, in front of a row
// or to the bottom, or copy them with Alt, as one undo step. Effect rows and
// mask thumbnails start drags of their own ("com.lithovanta.layer-effect",
// "com.lithovanta.layer-mask") that copy the effect or the mask onto the row
// they are dropped on. Foreign data is refused: only drags made by a layer
// list of this program are read, within fixed sizes.

#include "model/ImageLayer.h"
#include "model/LayerEffects.h"
#include "platform/base/Uuid.h"
#include "session/Signal.h"
#include "ui/layers/LayerRows.h"

#include <QAbstractListModel>
#include <QMimeData>
#include <QPointer>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lv {
class EditorSession;
}

namespace lv::ui {

// The pasteboard type of layer rows dragged out of a layers panel: the
// layer's id as text.
inline constexpr const char* layerRowMimeType = "com.lithovanta.layer-row";
inline constexpr const char* layerEffectMimeType = "com.lithovanta.layer-effect";
inline constexpr const char* layerMaskMimeType = "com.lithovanta.layer-mask";
// A drag's text is read only up to this size, and at most this many ids.
inline constexpr qsizetype maxLayerDragBytes = 1 << 20;
inline constexpr size_t maxDraggedLayers = 10'000;

class LayerListModel;

// What a layer list drags: the text of its type, and who made it, so that a
// drop can tell its own rows, another tab's and another program's apart.
class LayerDragData final : public QMimeData {
    Q_OBJECT
public:
    LayerDragData(const LayerListModel* source, const EditorSession* session) : source_(source), session_(session) {}
    const LayerListModel* source() const { return source_; }
    const EditorSession* session() const { return session_; }
    // The effect an effect row drags.
    std::optional<LayerEffectKind> effectKind;

private:
    const LayerListModel* source_;
    const EditorSession* session_;
};

// The ids a row drag carries, one per line; lines that are no id are skipped.
// Nothing when the text is over maxLayerDragBytes or names more than
// maxDraggedLayers ids.
std::vector<Uuid> layerRowIDs(const QMimeData& data);
// "<id>:<effect title>" of an effect drag.
std::optional<std::pair<Uuid, LayerEffectKind>> layerEffectPayload(const QMimeData& data);
// "<id>" of a mask drag.
std::optional<Uuid> layerMaskPayload(const QMimeData& data);

class LayerListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { layerIDRole = Qt::UserRole + 1 };

    explicit LayerListModel(EditorSession& session, QObject* parent = nullptr);
    ~LayerListModel() override;

    EditorSession& session() const { return session_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    // A row drop: `row` with an invalid parent lands in front of that row (the
    // end: after the last row); a valid parent is a drop onto that row, which
    // lands inside it when it is a folder and in front of it otherwise.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Brings the rows in line with the session.
    void synchronize();
    bool isSynchronizing() const { return synchronizing_; }
    // Whether rows' controls that edit (eyes, chevrons) were enabled at the last synchronisation.
    bool editingEnabled() const { return editingEnabled_; }

    const std::vector<LayerRowState>& rows() const { return rows_; }
    std::optional<int> rowOf(const Uuid& id) const;
    // The layer of a row in the session's document now; null when it is gone.
    const ImageLayer* layerAt(int row) const;

    // The layers a row drag carries that are listed here, in list order,
    // those inside a dragged folder left to travel with it.
    std::vector<Uuid> draggedLayerIDs(const std::vector<Uuid>& ids) const;
    // Moves (or, with `copy`, copies) the layers to a drop position: into the
    // folder of row `row` (intoFolder), in front of row `row`, or after the
    // last row (row == rowCount()). One undo step; true when something changed.
    bool dropLayers(const std::vector<Uuid>& ids, int row, bool intoFolder, bool copy);
    // Whether a row drop of these ids may land there.
    bool canDropLayers(const std::vector<Uuid>& ids, int row, bool intoFolder) const;

    // An effect or a mask dropped on a row.
    bool canDropEffect(const LayerDragData& data, int row) const;
    bool dropEffect(const LayerDragData& data, int row);
    bool canDropMask(const QMimeData& data, int row) const;
    bool dropMask(const QMimeData& data, int row);

Q_SIGNALS:
    // After every synchronisation, for the view to select rows and start a rename.
    void synchronized();

private:
    struct DropPlace {
        std::optional<Uuid> parent;
        std::optional<Uuid> anchor;
        bool toBottom = false;
    };
    DropPlace dropPlace(int row, bool intoFolder) const;
    void applyStructure(std::vector<LayerRowState> next);
    void indexRows();

    EditorSession& session_;
    std::vector<LayerRowState> rows_;
    std::vector<LayerRowState> spareRows_;
    std::unordered_map<Uuid, int> rowIndex_;
    std::unordered_set<Uuid> oldCollapsed_;
    bool editingEnabled_ = false;
    bool synchronizing_ = false;
    // Where each layer of the document is, rebuilt after a change of it.
    mutable std::unordered_map<Uuid, size_t> layerIndex_;
    mutable bool layerIndexValid_ = false;
    Signal::ScopedConnection documentWatch_;
};

} // namespace lv::ui
