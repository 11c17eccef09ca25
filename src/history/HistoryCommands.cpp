/*
 * Steps through the document history and puts the resulting snapshot into the session. undo and
 * redo share the gate in canStepHistory and both finish in restoreSnapshot, which swaps the
 * document and then repairs the selection and view that depend on it.
 */
#include "history/HistoryCommands.h"

#include "paint/PaintState.h"
#include "transform/TransformState.h"
#include "viewport/ViewportState.h"

namespace lv {

bool canStepHistory(const EditorSession& s)
{
    return !s.busy.isProjectBusy.get() && !s.edits().anyOpen(Blocks::history);
}

bool canUndo(const EditorSession& s)
{
    if (!canStepHistory(s)) return false;
    const DocumentHistory& history = s.project.history;
    // An open gradient edit makes undo available even with an empty past, because undo then
    // cancels that edit instead of stepping.
    return (history.depth() == 0 && !history.past().empty()) || paintState(s).gradientEdit.get() != nullptr;
}

bool canRedo(const EditorSession& s)
{
    const DocumentHistory& history = s.project.history;
    return canStepHistory(s) && history.depth() == 0 && !history.future().empty();
}

void undo(EditorSession& session)
{
    // Tested before canUndo, so the history stays untouched and a later undo takes the actual
    // step.
    if (paintState(session).gradientEdit.get()) {
        cancelGradientEdit(session);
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
    // The crop rectangle and gradient edit refer to the outgoing document, so they go before it is
    // replaced.
    transformState(session).cropRect.set(std::nullopt);
    cancelGradientEdit(session);
    const auto currentID = session.document() ? std::optional<Uuid>(session.document()->id) : std::nullopt;
    const auto restoredID = snapshot.document ? std::optional<Uuid>(snapshot.document->id) : std::nullopt;
    const bool sameDocument = currentID == restoredID;
    // Must be worked out before setActiveLayerID below, while the session still holds the old
    // layer and mask selection.
    const bool maskMayStay = session.target.isMaskSelected.get() && session.activeLayerID() == snapshot.activeLayerID;

    session.project.document.set(snapshot.document ? std::optional<CanvasDocument>(*snapshot.document) : std::nullopt);
    session.setActiveLayerID(snapshot.activeLayerID);
    const ImageLayer* active = session.activeLayer();
    // The mask stays selected only if the same layer is active and still has a mask in the
    // restored document.
    session.setIsMaskSelected(maskMayStay && active && active->mask);

    // Within one document the zoom and position are kept, so undo does not move the canvas.
    if (!sameDocument && session.document()) {
        const CanvasDocument& doc = *session.document();
        viewportState(session).viewport.modify([&](CanvasViewport& viewport) {
            viewport.fit(static_cast<double>(doc.width), static_cast<double>(doc.height));
        });
    }
}

} // namespace lv
