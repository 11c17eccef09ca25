/*
 * Copies the session's document out for saving, installs an opened one, and derives display names
 * from the project path. Restoring clears the old document's edits first, then sets the document,
 * history, active layer, path and view in that order.
 */
#include "project/ProjectDocument.h"

#include "guides/GuideState.h"
#include "layers/LayerState.h"
#include "transform/TransformSession.h"
#include "transform/TransformState.h"
#include "viewport/ViewportCommands.h"

namespace lv {

std::string projectTitle(const EditorSession& session, const std::string& untitledName)
{
    const auto& url = projectFileState(session).projectURL.get();
    if (!url) return untitledName;
    // Only the last extension goes, so a package named Poster.v2.ext is titled Poster.v2.
    return url->filename().replace_extension().string();
}

std::string projectFileName(const EditorSession& session)
{
    const auto& url = projectFileState(session).projectURL.get();
    return url ? url->filename().string() : std::string("Untitled");
}

std::optional<ProjectContent> projectContent(const EditorSession& session)
{
    if (!session.document()) return std::nullopt;
    return ProjectContent{*session.document(), session.activeLayerID()};
}

namespace {

// Every edit that refers to the document being replaced ends without a trace.
void dropEditingState(EditorSession& session)
{
    cancelTransformEdit(session);
    transformState(session).cropRect.set(std::nullopt);
    guideState(session).guideDrag.set(std::nullopt);
    LayerState& layers = layerState(session);
    layers.renamingLayerID.set(std::nullopt);
    layers.collapsedGroupIDs.set({});
    layers.effectSelection.set(std::nullopt);
    session.setIsMaskSelected(false);
    session.setActiveLayerID(std::nullopt);
}

} // namespace

void restoreProject(EditorSession& session, ProjectContent content, std::optional<std::filesystem::path> url)
{
    dropEditingState(session);
    std::optional<Uuid> active = content.activeLayerID;
    // Checked while content still holds the layers, because the next line moves the document out.
    // An id that matches no layer becomes no active layer, so the session never points at a layer
    // the new document lacks.
    if (active && !layerIndex(content.document.layers, *active)) active.reset();
    session.project.document.set(std::move(content.document));
    session.history().reset();
    session.setActiveLayerID(active);
    projectFileState(session).projectURL.set(std::move(url));
    fitViewportToDocument(session);
}

} // namespace lv
