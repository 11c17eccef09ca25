#include "session/EditorSession.h"

#include "model/DocumentLimits.h"
#include "model/LayerOrder.h"
#include "model/PixelBudget.h"
#include "session/SettingsStore.h"

namespace lv {

struct SessionKey {};

namespace {
constexpr double busyIndicatorDelay = 0.25; // seconds a busy period must last before it shows
} // namespace

EditorSession::EditorSession() : EditorSession(Options{}) {}

EditorSession::EditorSession(Options options)
    : scheduler_(options.scheduler ? options.scheduler : &systemScheduler()),
      settings_(options.settings ? std::move(options.settings) : standardSettingsStore()),
      // Closing an edit may be what a waiting file request needs.
      edits_([this] { resumeFileRequestWaiters(); })
{
    project.history.setObserver([this] { project.historyChanged.emit(); });
}

EditorSession::~EditorSession()
{
    if (auto task = busy.busyIndicatorTask.get()) task->cancel();
    // The waiting lists resume their tasks with "session gone" as they are destroyed.
}

// ---- Gates ------------------------------------------------------------------------

bool EditorSession::isIdle() const { return !busy.isProjectBusy.get() && !edits_.anyOpen(Blocks::idle); }

bool EditorSession::canEditDocument() const
{
    return document().has_value() && !busy.isProjectBusy.get() && !edits_.anyOpen(Blocks::documentEdits);
}

bool EditorSession::isSettledForProjectOperation() const
{
    return isIdle() && !edits_.anyOpen(Blocks::projectOperations);
}

// ---- Targeting ------------------------------------------------------------------------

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
    const size_t count = target.selectedLayerIDs->size();
    if (count > 1) return true;
    if (count == 1) {
        const ImageLayer* active = activeLayer();
        return active && active->isGroup;
    }
    return false;
}

const ImageLayer* EditorSession::maskAloneLayer() const
{
    if (!target.viewsMaskAlone.get() || !target.isMaskSelected.get()) return nullptr;
    const ImageLayer* active = activeLayer();
    return active && active->mask ? active : nullptr;
}

// ---- Recording --------------------------------------------------------------------------

void EditorSession::beginChange(std::string name)
{
    project.history.beginChange(std::move(name), document(), activeLayerID());
}

void EditorSession::endChange()
{
    DocumentHistory& history = project.history;
    if (history.depth() == 1 && history.pending() && document()) {
        const int64_t budget = documentPixelBudget();
        const StoreLimit broken = brokenStoreLimits(*document(), budget);
        if (broken != StoreLimit::none) {
            const DocumentHistory::Snapshot before = *history.pending();
            const StoreLimit kept = before.document ? brokenStoreLimits(*before.document, budget) : StoreLimit::none;
            const StoreLimit added = broken & ~kept;
            if (added != StoreLimit::none) {
                project.document.set(before.document ? std::optional<CanvasDocument>(*before.document)
                                                     : std::nullopt);
                if (activeLayerID() != before.activeLayerID) setActiveLayerID(before.activeLayerID);
                notices.editRefusal.set(storeLimitMessage(added, budget));
            }
        }
    }
    history.endChange(document(), activeLayerID());
}

// ---- Waiting ------------------------------------------------------------------------------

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
    // The destructor cancels the call, so it never runs on a destroyed session.
    busy.busyIndicatorTask.set(scheduler_->schedule(busyIndicatorDelay, [this] {
        if (!busy.isProjectBusy.get()) return;
        busy.showsBusy.set(true);
        busy.busyIndicatorTask.set(std::nullopt);
    }));
}

// ---- Setters --------------------------------------------------------------------------------

void EditorSession::setActiveLayerID(std::optional<Uuid> id)
{
    const bool changed = target.activeLayerID.set(SessionKey{}, id);
    if (changed && target.isMaskSelected.get()) setIsMaskSelected(false);
    target.selectedLayerIDs.set(id ? UuidSet{*id} : UuidSet{});
}

void EditorSession::setIsMaskSelected(bool selected)
{
    target.isMaskSelected.set(SessionKey{}, selected);
    if (!selected && target.viewsMaskAlone.get()) target.viewsMaskAlone.set(false);
}

void EditorSession::setIsProjectBusy(bool value)
{
    busy.isProjectBusy.set(SessionKey{}, value);
    projectBusyDidChange();
}

} // namespace lv
