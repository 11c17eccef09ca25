#include "ui/layers/LayerListModel.h"

#include "effects/EffectCommands.h"
#include "layers/DuplicateLayers.h"
#include "layers/FolderCommands.h"
#include "layers/LayerSelection.h"
#include "layers/LayerState.h"
#include "masks/MaskCommands.h"
#include "model/LayerHierarchy.h"
#include "session/EditorSession.h"

#include <QSize>

#include <algorithm>
#include <set>

namespace lv::ui {

namespace {

// Moves of single rows cost a pass over the rows each: beyond this many the
// rows that changed places are taken out and put back instead.
constexpr size_t maxRowMoves = 256;

std::optional<QString> boundedText(const QMimeData& data, const char* type)
{
    if (!data.hasFormat(type)) return std::nullopt;
    const QByteArray bytes = data.data(type);
    if (bytes.size() > maxLayerDragBytes) return std::nullopt;
    return QString::fromUtf8(bytes);
}

// Positions (into `sequence`) of a longest increasing subsequence.
std::vector<size_t> longestIncreasing(const std::vector<size_t>& sequence)
{
    std::vector<size_t> tails;       // positions of the smallest tail of each length
    std::vector<size_t> previous(sequence.size(), SIZE_MAX);
    for (size_t i = 0; i < sequence.size(); ++i) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                            [&](size_t position, size_t value) { return sequence[position] < value; });
        if (place != tails.begin()) previous[i] = *(place - 1);
        if (place == tails.end()) tails.push_back(i);
        else *place = i;
    }
    std::vector<size_t> result;
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = previous[i]) result.push_back(i);
    std::reverse(result.begin(), result.end());
    return result;
}

} // namespace

std::vector<Uuid> layerRowIDs(const QMimeData& data)
{
    std::vector<Uuid> ids;
    const auto text = boundedText(data, layerRowMimeType);
    if (!text) return ids;
    for (const QString& line : text->split('\n', Qt::SkipEmptyParts)) {
        if (ids.size() == maxDraggedLayers) return {};
        if (auto id = Uuid::fromString(line.toStdString())) ids.push_back(*id);
    }
    return ids;
}

std::optional<std::pair<Uuid, LayerEffectKind>> layerEffectPayload(const QMimeData& data)
{
    const auto text = boundedText(data, layerEffectMimeType);
    if (!text) return std::nullopt;
    const qsizetype colon = text->indexOf(':');
    if (colon < 0) return std::nullopt;
    const auto id = Uuid::fromString(text->left(colon).toStdString());
    const auto kind = parseLayerEffectKind(text->mid(colon + 1).toStdString());
    if (!id || !kind) return std::nullopt;
    return std::pair{*id, *kind};
}

std::optional<Uuid> layerMaskPayload(const QMimeData& data)
{
    const auto text = boundedText(data, layerMaskMimeType);
    if (!text) return std::nullopt;
    return Uuid::fromString(text->toStdString());
}

LayerListModel::LayerListModel(EditorSession& session, QObject* parent)
    : QAbstractListModel(parent),
      session_(session),
      documentWatch_(session.project.document.changed().connect([this] { layerIndexValid_ = false; }))
{
}

LayerListModel::~LayerListModel() = default;

int LayerListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant LayerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const LayerRowState& row = rows_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole: return QString::fromStdString(row.name);
    case layerIDRole: return QString::fromStdString(row.id.toString());
    case Qt::SizeHintRole: return QSize(-1, row.rowHeight());
    default: return {};
    }
}

Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
    // Always editable, so the view can open the name field once a rename has
    // begun (the rename itself blocks document edits); the view has no edit
    // triggers of its own and opens the field only for the session's rename.
    flags |= Qt::ItemIsEditable;
    if (session_.canEditDocument()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions LayerListModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

Qt::DropActions LayerListModel::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

QStringList LayerListModel::mimeTypes() const { return {layerRowMimeType, layerEffectMimeType, layerMaskMimeType}; }

QMimeData* LayerListModel::mimeData(const QModelIndexList& indexes) const
{
    if (!session_.canEditDocument()) return nullptr;
    std::vector<int> rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && index.row() < int(rows_.size())) rows.push_back(index.row());
    if (rows.empty()) return nullptr;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QByteArray text;
    for (int row : rows) text += QByteArray::fromStdString(rows_[size_t(row)].id.toString()) + '\n';
    auto* data = new LayerDragData(this, &session_);
    data->setData(layerRowMimeType, text);
    return data;
}

std::optional<int> LayerListModel::rowOf(const Uuid& id) const
{
    const auto found = rowIndex_.find(id);
    if (found == rowIndex_.end()) return std::nullopt;
    return found->second;
}

const ImageLayer* LayerListModel::layerAt(int row) const
{
    const auto& doc = session_.document();
    if (!doc || row < 0 || row >= int(rows_.size())) return nullptr;
    if (!layerIndexValid_) {
        layerIndex_.clear();
        layerIndex_.reserve(doc->layers.size());
        for (size_t i = 0; i < doc->layers.size(); ++i) layerIndex_.emplace(doc->layers[i].id, i);
        layerIndexValid_ = true;
    }
    const Uuid& id = rows_[size_t(row)].id;
    const auto found = layerIndex_.find(id);
    if (found == layerIndex_.end() || found->second >= doc->layers.size()) return nullptr;
    const ImageLayer& layer = doc->layers[found->second];
    return layer.id == id ? &layer : nullptr;
}

// ---- Synchronisation -------------------------------------------------------------------------------

void LayerListModel::synchronize()
{
    const auto& doc = session_.document();
    const UuidSet& collapsed = layerState(session_).collapsedGroupIDs.get();
    // The rows of the last change but one lend their storage: a 10,000-row
    // list then allocates nothing after one layer changed.
    std::vector<LayerRowState> next = std::move(spareRows_);
    layerRowStates(doc ? &*doc : nullptr, collapsed, next);
    const bool collapsedChanged = oldCollapsed_ != collapsed;
    oldCollapsed_ = collapsed;
    const bool editing = session_.canEditDocument();
    const bool editingChanged = editing != editingEnabled_;
    editingEnabled_ = editing;
    synchronizing_ = true;

    const bool sameIDs = next.size() == rows_.size() &&
                         std::equal(next.begin(), next.end(), rows_.begin(),
                                    [](const LayerRowState& a, const LayerRowState& b) { return a.id == b.id; });
    std::vector<bool> changed(next.size(), false);
    if (sameIDs) {
        for (size_t i = 0; i < next.size(); ++i)
            changed[i] = editingChanged || collapsedChanged || rowLookChanged(rows_[i], next[i]);
        std::swap(rows_, next);
        spareRows_ = std::move(next);
        // Same rows in the same order: the id → row index still holds.
        if (rowIndex_.size() != rows_.size()) indexRows();
    } else {
        // Rows that stay are compared with their own state before the change.
        std::unordered_map<Uuid, LayerRowState> before;
        before.reserve(rows_.size());
        for (const LayerRowState& row : rows_) before.emplace(row.id, row);
        applyStructure(next);
        for (size_t i = 0; i < next.size(); ++i) {
            const auto old = before.find(next[i].id);
            changed[i] = old != before.end() &&
                         (editingChanged || collapsedChanged || rowLookChanged(old->second, next[i]));
        }
        rows_ = std::move(next);
        indexRows();
    }
    for (size_t i = 0; i < changed.size();) {
        if (!changed[i]) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < changed.size() && changed[end]) ++end;
        Q_EMIT dataChanged(index(int(i)), index(int(end) - 1));
        i = end;
    }
    Q_EMIT synchronized();
    synchronizing_ = false;
}

void LayerListModel::applyStructure(std::vector<LayerRowState> next)
{
    std::unordered_map<Uuid, size_t> target;
    target.reserve(next.size());
    for (size_t i = 0; i < next.size(); ++i) target.emplace(next[i].id, i);

    const auto removeRuns = [this](const std::function<bool(const LayerRowState&)>& goes) {
        for (int i = int(rows_.size()) - 1; i >= 0;) {
            if (!goes(rows_[size_t(i)])) {
                --i;
                continue;
            }
            const int last = i;
            while (i >= 0 && goes(rows_[size_t(i)])) --i;
            const int first = i + 1;
            beginRemoveRows({}, first, last);
            rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
            endRemoveRows();
        }
    };
    // Rows whose layers are gone or hidden in a folded folder.
    removeRuns([&](const LayerRowState& row) { return !target.contains(row.id); });

    // Rows that changed places: the longest run already in order stays.
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) order[i] = target.at(rows_[i].id);
    const std::vector<size_t> keptPositions = longestIncreasing(order);
    std::set<size_t> settled; // target places of rows in their final order
    for (size_t position : keptPositions) settled.insert(order[position]);
    std::vector<size_t> moving;
    for (size_t value : order)
        if (!settled.contains(value)) moving.push_back(value);
    if (moving.size() > maxRowMoves) {
        removeRuns([&](const LayerRowState& row) { return !settled.contains(target.at(row.id)); });
    } else {
        std::sort(moving.begin(), moving.end());
        const auto positionOf = [this](const Uuid& id) {
            return int(std::find_if(rows_.begin(), rows_.end(), [&](const LayerRowState& r) { return r.id == id; }) -
                       rows_.begin());
        };
        for (size_t value : moving) {
            const int from = positionOf(next[value].id);
            const auto after = settled.lower_bound(value);
            const int before = after == settled.begin() ? -1 : positionOf(next[*std::prev(after)].id);
            const int destination = before + 1; // in front of this row of the list as it is now
            settled.insert(value);
            if (destination == from || destination == from + 1) continue;
            beginMoveRows({}, from, from, {}, destination);
            LayerRowState row = std::move(rows_[size_t(from)]);
            rows_.erase(rows_.begin() + from);
            rows_.insert(rows_.begin() + (destination > from ? destination - 1 : destination), std::move(row));
            endMoveRows();
        }
    }

    // New rows, in runs.
    size_t i = 0;
    for (size_t j = 0; j < next.size();) {
        if (i < rows_.size() && rows_[i].id == next[j].id) {
            ++i;
            ++j;
            continue;
        }
        size_t end = j;
        while (end < next.size() && !(i < rows_.size() && rows_[i].id == next[end].id)) ++end;
        beginInsertRows({}, int(i), int(i + (end - j)) - 1);
        rows_.insert(rows_.begin() + std::ptrdiff_t(i), next.begin() + std::ptrdiff_t(j), next.begin() + std::ptrdiff_t(end));
        endInsertRows();
        i += end - j;
        j = end;
    }
}

void LayerListModel::indexRows()
{
    rowIndex_.clear();
    rowIndex_.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) rowIndex_.emplace(rows_[i].id, int(i));
}

// ---- Drops ----------------------------------------------------------------------------------------

std::vector<Uuid> LayerListModel::draggedLayerIDs(const std::vector<Uuid>& ids) const
{
    const auto& doc = session_.document();
    if (!doc) return {};
    const std::unordered_set<Uuid> dragged(ids.begin(), ids.end());
    std::unordered_set<Uuid> covered;
    for (const Uuid& id : dragged) {
        const ImageLayer* layer = findLayer(doc->layers, id);
        if (layer && layer->isGroup) covered.merge(LayerHierarchy::descendantLayerIDs(doc->layers, id));
    }
    std::vector<Uuid> result;
    for (const LayerRowState& row : rows_)
        if (dragged.contains(row.id) && !covered.contains(row.id)) result.push_back(row.id);
    return result;
}

LayerListModel::DropPlace LayerListModel::dropPlace(int row, bool intoFolder) const
{
    if (intoFolder && row >= 0 && row < int(rows_.size())) return {rows_[size_t(row)].id, std::nullopt, false};
    if (row >= 0 && row < int(rows_.size())) return {rows_[size_t(row)].parentID, rows_[size_t(row)].id, false};
    return {std::nullopt, std::nullopt, true};
}

bool LayerListModel::canDropLayers(const std::vector<Uuid>& ids, int row, bool intoFolder) const
{
    if (!session_.canEditDocument() || row < 0 || row > int(rows_.size()) || ids.empty()) return false;
    if (intoFolder && (row >= int(rows_.size()) || !rows_[size_t(row)].isGroup)) return false;
    const DropPlace place = dropPlace(row, intoFolder);
    return std::all_of(ids.begin(), ids.end(), [&](const Uuid& id) { return canMoveLayer(session_, id, place.parent); });
}

bool LayerListModel::dropLayers(const std::vector<Uuid>& ids, int row, bool intoFolder, bool copy)
{
    if (ids.empty() || row < 0 || row > int(rows_.size())) return false;
    const DropPlace place = dropPlace(row, intoFolder);
    std::vector<Uuid> placing = ids;
    if (intoFolder) std::reverse(placing.begin(), placing.end());
    const std::string name = copy ? (ids.size() == 1 ? "Duplicate Layer" : "Duplicate Layers")
                                  : (ids.size() == 1 ? "Move Layer" : "Move Layers");
    bool changed = false;
    std::vector<Uuid> copies;
    session_.recordChange(name, [&] {
        for (const Uuid& id : placing) {
            if (!copy) {
                changed = moveLayer(session_, id, place.parent, place.anchor, place.toBottom) || changed;
                continue;
            }
            if (!session_.canEditDocument() || !canMoveLayer(session_, id, place.parent)) continue;
            // Each dragged layer is copied alone (with what it holds): copying
            // the selection once per dragged layer would copy some twice.
            duplicateLayers(session_, {id}, "Duplicate Layer");
            const auto made = session_.activeLayerID();
            if (!made || *made == id) continue;
            copies.push_back(*made);
            changed = moveLayer(session_, *made, place.parent, place.anchor, place.toBottom) || changed;
        }
        if (copy && !copies.empty()) {
            // The copies stand in the order of the layers they copy.
            if (intoFolder) std::reverse(copies.begin(), copies.end());
            selectLayers(session_, UuidSet(copies.begin(), copies.end()), copies.front());
        } else if (!copy && changed) {
            selectLayers(session_, UuidSet(ids.begin(), ids.end()), ids.front());
        }
    });
    return changed;
}

bool LayerListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const
{
    const auto* ours = qobject_cast<const LayerDragData*>(data);
    if (!ours || ours->source() != this || ours->effectKind || !data->hasFormat(layerRowMimeType)) return false;
    const bool onFolder = parent.isValid() && parent.row() < int(rows_.size()) && rows_[size_t(parent.row())].isGroup;
    const int target = parent.isValid() ? parent.row() : (row < 0 ? int(rows_.size()) : row);
    return canDropLayers(draggedLayerIDs(layerRowIDs(*data)), target, onFolder);
}

bool LayerListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    const bool onFolder = parent.isValid() && rows_[size_t(parent.row())].isGroup;
    const int target = parent.isValid() ? parent.row() : (row < 0 ? int(rows_.size()) : row);
    return dropLayers(draggedLayerIDs(layerRowIDs(*data)), target, onFolder, action == Qt::CopyAction);
}

bool LayerListModel::canDropEffect(const LayerDragData& data, int row) const
{
    const auto payload = layerEffectPayload(data);
    if (!payload || data.session() != &session_ || row < 0 || row >= int(rows_.size())) return false;
    return canCopyLayerEffect(session_, payload->second, payload->first, rows_[size_t(row)].id);
}

bool LayerListModel::dropEffect(const LayerDragData& data, int row)
{
    if (!canDropEffect(data, row)) return false;
    const auto payload = layerEffectPayload(data);
    copyLayerEffect(session_, payload->second, payload->first, rows_[size_t(row)].id);
    return true;
}

bool LayerListModel::canDropMask(const QMimeData& data, int row) const
{
    const auto source = layerMaskPayload(data);
    if (!source || !qobject_cast<const LayerDragData*>(&data) || row < 0 || row >= int(rows_.size())) return false;
    return canCopyLayerMask(session_, *source, rows_[size_t(row)].id);
}

bool LayerListModel::dropMask(const QMimeData& data, int row)
{
    if (!canDropMask(data, row)) return false;
    copyLayerMask(session_, *layerMaskPayload(data), rows_[size_t(row)].id);
    return true;
}

} // namespace lv::ui
