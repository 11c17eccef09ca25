#include "session/EditorSession.h"

#include "model/LayerOrder.h"
#include "platform/system/Scheduler.h"
#include "session/ToolDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace lv {

namespace {
constexpr double busyIndicatorDelay = 0.25; // seconds a busy period must last before it shows
} // namespace

EditorSession::EditorSession() : EditorSession(Options{}) {}

EditorSession::EditorSession(Options options)
    : services(leastSessionServices()),
      scheduler_(options.scheduler ? options.scheduler : &systemScheduler()),
      toolDefaults_(options.toolDefaults ? std::move(options.toolDefaults) : standardToolDefaults())
{
    const ToolDefaults d = readToolDefaults(*toolDefaults_);
    transform.transformAutoSelect.field_.set(d.transformAutoSelect);
    transform.showsTransformControls.field_.set(d.showsTransformControls);
    guides.showsPixelGrid.field_.set(d.showsPixelGrid);
    guides.showsGrid.field_.set(d.showsGrid);
    guides.layoutGrid.field_.set(d.layoutGrid);
    guides.gridAppearance.field_.set(d.gridAppearance);
    guides.showsGuides.field_.set(d.showsGuides);
    guides.showsRulers.field_.set(d.showsRulers);
    guides.snapEnabled.field_.set(d.snapEnabled);
    guides.snapToGuides.field_.set(d.snapToGuides);
    guides.snapToGrid.field_.set(d.snapToGrid);
    guides.snapToLayers.field_.set(d.snapToLayers);
    guides.snapToDocumentBounds.field_.set(d.snapToDocumentBounds);
    guides.locksGuides.field_.set(d.locksGuides);

    // Closing one of these edits may be what a waiting file request needs.
    const auto resume = [this] { resumeFileRequestWaiters(); };
    ownConnections_.emplace_back(paint.gradientEdit.changed().connect(resume));
    ownConnections_.emplace_back(selection.pixelMove.changed().connect(resume));
    ownConnections_.emplace_back(adjust.hueSaturation.changed().connect(resume));
    ownConnections_.emplace_back(adjust.filterEdit.changed().connect(resume));
}

EditorSession::~EditorSession()
{
    if (auto task = busy.busyIndicatorTask.get()) task->cancel();
    // The waiting lists resume their tasks with "session gone" as they are destroyed.
}

// ---- Gates and targeting ----------------------------------------------------

bool EditorSession::isIdle() const
{
    return !selection.selectionAmountOperation.get() && !selection.colorRange.get() && !text.textDraft.get() &&
           !busy.isProjectBusy.get() && !sheets.isImporting.get() && !paint.brushStroke.get() &&
           !paint.warpStroke.get() && !adjust.levels.get() && !sheets.showsNewDocument.get() &&
           !sheets.showsImporter.get() && !view.renamingLayerID.get() && !sheets.importError.get() &&
           !adjust.adjustmentEditingID.get() && !sheets.showsConversionSheet.get();
}

bool EditorSession::canEditDocument() const
{
    return !selection.selectionAmountOperation.get() && !selection.colorRange.get() && !text.textDraft.get() &&
           document().has_value() && !paint.brushStroke.get() && !paint.warpStroke.get() &&
           !busy.isProjectBusy.get() && !sheets.isImporting.get() && !sheets.showsNewDocument.get() &&
           !sheets.showsImporter.get() && !view.renamingLayerID.get() && !transform.transformEdit.get() &&
           !transform.cropRect.get() && !paint.gradientEdit.get() && !selection.pixelMove.get() &&
           !adjust.hueSaturation.get() && !adjust.levels.get() && !adjust.filterEdit.get() &&
           !adjust.adjustmentEditingID.get();
}

bool EditorSession::isSettledForProjectOperation() const
{
    return isIdle() && !paint.gradientEdit.get() && !selection.pixelMove.get() && !adjust.hueSaturation.get() &&
           !adjust.filterEdit.get();
}

std::optional<size_t> EditorSession::activeLayerIndex() const
{
    if (!document() || !activeLayerID()) return std::nullopt;
    return layerIndex(document()->layers, *activeLayerID());
}

const ImageLayer* EditorSession::activeLayer() const
{
    const auto index = activeLayerIndex();
    return index ? &document()->layers[*index] : nullptr;
}

bool EditorSession::isMultiLayerSelection() const
{
    const size_t count = view.selectedLayerIDs->size();
    if (count > 1) return true;
    if (count == 1) {
        const ImageLayer* active = activeLayer();
        return active && active->isGroup;
    }
    return false;
}

bool EditorSession::isLayerEffectivelyVisible(const Uuid& layerID) const
{
    if (!document()) return false;
    return LayerOrder::resolve(*document())->visibleIDs.contains(layerID);
}

std::vector<ImageLayer> EditorSession::selectedPixelLayers() const
{
    std::vector<ImageLayer> result;
    if (!document() || !isMultiLayerSelection()) return result;
    const auto& layers = document()->layers;
    std::unordered_map<Uuid, std::optional<Uuid>> parents;
    parents.reserve(layers.size());
    for (const ImageLayer& layer : layers) parents.emplace(layer.id, layer.parentID);
    const auto resolution = LayerOrder::resolve(*document());
    const UuidSet& selected = *view.selectedLayerIDs;
    for (const ImageLayer& layer : layers) {
        if (!layer.asset || layer.isGroup || !resolution->visibleIDs.contains(layer.id)) continue;
        std::optional<Uuid> id = layer.id;
        bool included = false;
        // The layer itself and at most 63 ancestors.
        for (int examined = 0; id && examined <= maxFolderNesting - 1; ++examined) {
            if (selected.contains(*id)) {
                included = true;
                break;
            }
            const auto parent = parents.find(*id);
            id = parent == parents.end() ? std::nullopt : parent->second;
        }
        if (included) result.push_back(layer);
    }
    return result;
}

bool EditorSession::canTransformLayers() const
{
    if (!canEditDocument()) return false;
    if (isMultiLayerSelection()) return !selectedPixelLayers().empty();
    const ImageLayer* active = activeLayer();
    if (!active || !active->asset || active->isGroup) return false;
    return isLayerEffectivelyVisible(active->id);
}

std::optional<LayerTransform> EditorSession::selectedLayersBounds() const
{
    const std::vector<ImageLayer> layers = selectedPixelLayers();
    if (layers.empty()) return std::nullopt;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const ImageLayer& layer : layers) {
        for (const gfx::Point& p : layer.transform.corners()) {
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    LayerTransform box;
    box.origin = {minX, minY};
    box.size = {std::max(maxX - minX, 1.0), std::max(maxY - minY, 1.0)};
    box.sampling = LayerSampling::high;
    return box;
}

const ImageLayer* EditorSession::maskAloneLayer() const
{
    if (!view.viewsMaskAlone.get() || !view.isMaskSelected.get()) return nullptr;
    const ImageLayer* active = activeLayer();
    return active && active->mask ? active : nullptr;
}

// ---- Recording ------------------------------------------------------------------

void EditorSession::beginChange(std::string name)
{
    project.history.beginChange(std::move(name), document(), activeLayerID());
}

void EditorSession::endChange() { project.history.endChange(document(), activeLayerID()); }

// ---- Pending edits ----------------------------------------------------------------

void EditorSession::commitOpacityEdit()
{
    if (!view.opacityEditLayerID.get()) return;
    view.opacityEditLayerID.set(std::nullopt);
    endChange();
}

void EditorSession::refreshGradientEdit()
{
    const auto& edit = paint.gradientEdit.get();
    if (!edit) return;
    if (edit->length() >= 0.5 && services.rebuildGradientFill) services.rebuildGradientFill(*this);
    paint.brushRevision.set(paint.brushRevision.get() + 1);
}

void EditorSession::cancelGradientEdit()
{
    if (!paint.gradientEdit.get()) return;
    paint.gradientEdit.set(nullptr);
    paint.brushRevision.set(paint.brushRevision.get() + 1);
}

void EditorSession::startGradientCommit()
{
    if (paint.gradientEdit.get() && services.startGradientCommit) services.startGradientCommit(*this);
}

// ---- Waiting ------------------------------------------------------------------------

bool EditorSession::resumeFileRequestWaiters()
{
    if (!isSettledForProjectOperation()) return false;
    busy.fileRequestWaiters.resumeAll();
    return true;
}

void EditorSession::projectBusyDidChange()
{
    if (!busy.isProjectBusy.get()) busy.projectWaiters.resumeAll();
    resumeFileRequestWaiters();
    updateBusyIndicator();
}

void EditorSession::updateBusyIndicator()
{
    if (!busy.isProjectBusy.get()) {
        if (auto task = busy.busyIndicatorTask.get()) {
            task->cancel();
            busy.busyIndicatorTask.set(std::nullopt);
        }
        busy.showsBusy.set(false);
        return;
    }
    if (busy.busyIndicatorTask.get() || busy.showsBusy.get()) return;
    std::weak_ptr<bool> alive = alive_;
    busy.busyIndicatorTask.set(scheduler_->schedule(busyIndicatorDelay, [this, alive] {
        if (alive.expired() || !busy.isProjectBusy.get()) return;
        busy.showsBusy.set(true);
        busy.busyIndicatorTask.set(std::nullopt);
    }));
}

// ---- Setters ----------------------------------------------------------------------------

void EditorSession::setActiveLayerID(std::optional<Uuid> id)
{
    const bool changed = view.activeLayerID.field_.set(id);
    if (changed && view.isMaskSelected.get()) setIsMaskSelected(false);
    view.selectedLayerIDs.set(id ? UuidSet{*id} : UuidSet{});
}

void EditorSession::setIsMaskSelected(bool selected)
{
    view.isMaskSelected.field_.set(selected);
    if (!selected && view.viewsMaskAlone.get()) view.viewsMaskAlone.set(false);
}

void EditorSession::setRenamingLayerID(std::optional<Uuid> id)
{
    view.renamingLayerID.field_.set(id);
    resumeFileRequestWaiters();
}

void EditorSession::setIsProjectBusy(bool value)
{
    busy.isProjectBusy.field_.set(value);
    projectBusyDidChange();
}

void EditorSession::setSnappingEnabled(bool enabled)
{
    transform.snappingEnabled.field_.set(enabled);
    if (!enabled) transform.snapGuides.set(SnapLines{});
    if (const auto& refresh = view.refreshCanvasPreview.get()) refresh();
}

void EditorSession::persistBool(std::string_view key, bool value) { toolDefaults_->writeBool(key, value); }

void EditorSession::setTransformAutoSelect(bool value)
{
    transform.transformAutoSelect.field_.set(value);
    persistBool("tool.autoSelect", value);
}

void EditorSession::setShowsTransformControls(bool value)
{
    transform.showsTransformControls.field_.set(value);
    persistBool("tool.transformControls", value);
}

void EditorSession::setBrushSettings(BrushSettings settings)
{
    paint.brushSettings.field_.set(std::move(settings));
    refreshGradientEdit();
}

void EditorSession::setMaskPaintWhite(bool white)
{
    paint.maskPaintWhite.field_.set(white);
    refreshGradientEdit();
}

void EditorSession::setBackgroundColor(PaletteColor color)
{
    paint.backgroundColor.field_.set(color);
    refreshGradientEdit();
}

void EditorSession::setGradientSettings(GradientSettings settings)
{
    paint.gradientSettings.field_.set(settings);
    refreshGradientEdit();
}

void EditorSession::setSelectionAmountOperation(std::optional<SelectionAmountOperation> operation)
{
    selection.selectionAmountOperation.field_.set(operation);
    resumeFileRequestWaiters();
}

void EditorSession::setColorRange(std::shared_ptr<ColorRangeEdit> edit)
{
    selection.colorRange.field_.set(std::move(edit));
    resumeFileRequestWaiters();
}

void EditorSession::setTextDraft(std::optional<TextDraft> draft)
{
    const bool ended = text.textDraft.get().has_value() && !draft.has_value();
    text.textDraft.field_.set(std::move(draft));
    if (ended) resumeFileRequestWaiters();
}

void EditorSession::setAdjustmentEditingID(std::optional<Uuid> id)
{
    adjust.adjustmentEditingID.field_.set(id);
    resumeFileRequestWaiters();
}

void EditorSession::setLevels(std::shared_ptr<LevelsEdit> edit)
{
    adjust.levels.field_.set(std::move(edit));
    resumeFileRequestWaiters();
}

void EditorSession::setShowsPixelGrid(bool value)
{
    guides.showsPixelGrid.field_.set(value);
    persistBool("tool.pixelGrid", value);
}

void EditorSession::setShowsGrid(bool value)
{
    guides.showsGrid.field_.set(value);
    persistBool("tool.grid", value);
}

void EditorSession::setLayoutGrid(LayoutGrid grid)
{
    guides.layoutGrid.field_.set(grid);
    writeLayoutGrid(*toolDefaults_, grid);
}

void EditorSession::setGridAppearance(GridAppearance appearance)
{
    guides.gridAppearance.field_.set(appearance);
    writeGridAppearance(*toolDefaults_, appearance);
}

void EditorSession::setShowsGuides(bool value)
{
    guides.showsGuides.field_.set(value);
    persistBool("tool.guides", value);
}

void EditorSession::setShowsRulers(bool value)
{
    guides.showsRulers.field_.set(value);
    persistBool("tool.rulers", value);
}

void EditorSession::setSnapEnabled(bool value)
{
    guides.snapEnabled.field_.set(value);
    persistBool("tool.snap", value);
}

void EditorSession::setSnapToGuides(bool value)
{
    guides.snapToGuides.field_.set(value);
    persistBool("tool.snapGuides", value);
}

void EditorSession::setSnapToGrid(bool value)
{
    guides.snapToGrid.field_.set(value);
    persistBool("tool.snapGrid", value);
}

void EditorSession::setSnapToLayers(bool value)
{
    guides.snapToLayers.field_.set(value);
    persistBool("tool.snapLayers", value);
}

void EditorSession::setSnapToDocumentBounds(bool value)
{
    guides.snapToDocumentBounds.field_.set(value);
    persistBool("tool.snapBounds", value);
}

void EditorSession::setLocksGuides(bool value)
{
    guides.locksGuides.field_.set(value);
    persistBool("tool.lockGuides", value);
}

void EditorSession::setShowsNewDocument(bool value)
{
    sheets.showsNewDocument.field_.set(value);
    resumeFileRequestWaiters();
}

void EditorSession::setShowsImporter(bool value)
{
    sheets.showsImporter.field_.set(value);
    resumeFileRequestWaiters();
}

void EditorSession::setIsImporting(bool value)
{
    sheets.isImporting.field_.set(value);
    resumeFileRequestWaiters();
}

void EditorSession::setImportError(std::optional<std::string> message)
{
    sheets.importError.field_.set(std::move(message));
    resumeFileRequestWaiters();
}

void EditorSession::setShowsConversionSheet(bool value)
{
    sheets.showsConversionSheet.field_.set(value);
    resumeFileRequestWaiters();
}

void EditorSession::setShowsRawDevelop(bool value)
{
    sheets.showsRawDevelop.field_.set(value);
    resumeFileRequestWaiters();
}

} // namespace lv
