/*
 * Turns the session's document into a snapshot and installs snapshots back. Opening and closing
 * discard the old document's edits before replacing it, and reset the history. Reloading runs the
 * same path as opening, then puts back the view state it saved beforehand. Applying a resize goes
 * through recordChange instead and leaves the project path alone.
 */
#include "project/ProjectSnapshots.h"

#include "guides/GuideState.h"
#include "layers/LayerState.h"
#include "model/ProjectDocument.h"
#include "project/ProjectFileState.h"
#include "session/EditorSession.h"
#include "transform/TransformState.h"
#include "viewport/ViewportCommands.h"
#include "viewport/ViewportState.h"

#include <unordered_set>

namespace lv {

namespace {

// Drops what belongs to the document being replaced.
void dropDocumentEdits(EditorSession& session)
{
    layerState(session).collapsedGroupIDs.set({});
    session.setIsMaskSelected(false);
    transformState(session).cropRect.set(std::nullopt);
    guideState(session).guideDrag.set(std::nullopt);
    // Dropped, not committed, since the document this edit belongs to is about to be replaced.
    transformState(session).transformEdit.set(std::nullopt);
}

} // namespace

std::optional<ProjectSnapshot> makeProjectSnapshot(const EditorSession& session)
{
    if (!session.document()) return std::nullopt;
    return makeProjectSnapshot(*session.document(), session.activeLayerID());
}

void restoreProject(EditorSession& session, const ProjectSnapshot& snapshot, const std::filesystem::path& location)
{
    dropDocumentEdits(session);
    session.project.document.set(restoredDocument(snapshot));
    session.setActiveLayerID(snapshot.manifest.activeLayerID);
    projectFileState(session).projectURL.set(location);
    layerState(session).renamingLayerID.set(std::nullopt);
    session.history().reset();
    fitViewportToDocument(session);
}

void reloadProject(EditorSession& session, const ProjectSnapshot& snapshot)
{
    // A copy, because restoreProject takes the path by reference and sets projectURL from it; a
    // reference into the state would alias the value being replaced.
    const auto location = projectFileState(session).projectURL.get();
    if (!location) return;
    // These are copied before restoreProject, which refits the view, clears the folded folders and
    // sets the snapshot's active layer.
    const CanvasViewport viewport = viewportState(session).viewport.get();
    const UuidSet collapsed = layerState(session).collapsedGroupIDs.get();
    const std::optional<Uuid> active = session.activeLayerID();
    const UuidSet selected = session.target.selectedLayerIDs.get();

    restoreProject(session, snapshot, *location);
    viewportState(session).viewport.set(viewport);
    std::unordered_set<Uuid> ids;
    for (const ProjectLayerRecord& record : snapshot.manifest.layers) ids.insert(record.id);
    UuidSet keptCollapsed;
    for (const Uuid& id : collapsed)
        if (ids.contains(id)) keptCollapsed.insert(id);
    layerState(session).collapsedGroupIDs.set(std::move(keptCollapsed));
    // When the old active layer is gone, the active layer from the snapshot stands and the old
    // selection is not brought back. With B active, A, B and C selected and C gone, A and B end up
    // selected.
    if (active && ids.contains(*active)) {
        session.setActiveLayerID(active);
        UuidSet keptSelected{*active};
        for (const Uuid& id : selected)
            if (ids.contains(id)) keptSelected.insert(id);
        session.target.selectedLayerIDs.set(std::move(keptSelected));
    }
}

void closeDocument(EditorSession& session)
{
    dropDocumentEdits(session);
    session.project.document.set(std::nullopt);
    session.setActiveLayerID(std::nullopt);
    layerState(session).renamingLayerID.set(std::nullopt);
    projectFileState(session).projectURL.set(std::nullopt);
    session.history().reset();
}

void applyResizedProject(EditorSession& session, const ProjectSnapshot& snapshot, const std::string& name)
{
    if (!session.document() || session.document()->id != snapshot.manifest.documentID) return;
    // The document is swapped inside the closure so that the swap belongs to the step recorded
    // under name.
    session.recordChange(name, [&] {
        CanvasDocument document = restoredDocument(snapshot);
        session.project.document.set(std::move(document));
    });
    fitViewportToDocument(session);
}

} // namespace lv
