#include "session/HistoryCommands.h"

#include "session/EditorSession.h"

namespace lv {

bool canStepHistory(const EditorSession& s)
{
    return !s.selection.selectionAmountOperation.get() && !s.selection.colorRange.get() && !s.text.textDraft.get() &&
           !s.busy.isProjectBusy.get() && !s.sheets.isImporting.get() && !s.paint.brushStroke.get() &&
           !s.paint.warpStroke.get() && !s.adjust.levels.get() && !s.sheets.showsNewDocument.get() &&
           !s.sheets.showsImporter.get() && !s.view.renamingLayerID.get() && !s.sheets.importError.get() &&
           !s.transform.transformEdit.get() && !s.sheets.showsConversionSheet.get();
}

bool canUndo(const EditorSession& s)
{
    if (!canStepHistory(s)) return false;
    const DocumentHistory& history = s.project.history;
    return (history.depth() == 0 && !history.past().empty()) || s.paint.gradientEdit.get() != nullptr;
}

bool canRedo(const EditorSession& s)
{
    const DocumentHistory& history = s.project.history;
    return canStepHistory(s) && history.depth() == 0 && !history.future().empty();
}

void undo(EditorSession& session)
{
    if (session.paint.gradientEdit.get()) {
        session.cancelGradientEdit();
        return;
    }
    if (!canUndo(session)) return;
    if (auto snapshot = session.history().undo()) restoreSnapshot(session, *snapshot);
}

void redo(EditorSession& session)
{
    if (!canRedo(session)) return;
    if (auto snapshot = session.history().redo()) restoreSnapshot(session, *snapshot);
}

void restoreSnapshot(EditorSession& session, const DocumentHistory::Snapshot& snapshot)
{
    session.transform.cropRect.set(std::nullopt);
    session.cancelGradientEdit();
    const auto currentID = session.document() ? std::optional<Uuid>(session.document()->id) : std::nullopt;
    const auto restoredID = snapshot.document ? std::optional<Uuid>(snapshot.document->id) : std::nullopt;
    const bool sameDocument = currentID == restoredID;
    const bool maskMayStay = session.view.isMaskSelected.get() && session.activeLayerID() == snapshot.activeLayerID;

    session.project.document.set(snapshot.document ? std::optional<CanvasDocument>(*snapshot.document) : std::nullopt);
    session.setActiveLayerID(snapshot.activeLayerID);
    const ImageLayer* active = session.activeLayer();
    session.setIsMaskSelected(maskMayStay && active && active->mask);

    if (!sameDocument && session.document()) {
        const CanvasDocument& doc = *session.document();
        session.view.viewport.modify([&](CanvasViewport& viewport) {
            viewport.fit(static_cast<double>(doc.width), static_cast<double>(doc.height));
        });
    }
}

} // namespace lv
