#pragma once
// Which file a tab's project lives in, and the session commands that put a
// whole document into the tab or take it out again.

#include "model/CanvasDocument.h"
#include "platform/base/Uuid.h"
#include "session/EditorSession.h"
#include "session/Tracked.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lv {

struct ProjectFileState {
    // The package the document was opened from or last saved to; none for an
    // untitled project.
    Tracked<std::optional<std::filesystem::path>> projectURL;
};

inline ProjectFileState& projectFileState(EditorSession& session) { return session.state<ProjectFileState>(); }
inline const ProjectFileState& projectFileState(const EditorSession& session)
{
    return session.state<ProjectFileState>();
}

// A document as it goes to and comes from a package.
struct ProjectContent {
    CanvasDocument document;
    std::optional<Uuid> activeLayerID;
};

// The project's name as titles show it: the package's file name without its
// extension, or `untitledName` for a project without a file.
std::string projectTitle(const EditorSession& session, const std::string& untitledName = "Untitled");
// The package's file name with its extension, or "Untitled".
std::string projectFileName(const EditorSession& session);

// What a save writes: the document and its active layer; none without a document.
std::optional<ProjectContent> projectContent(const EditorSession& session);
// Puts an opened document into the tab: every edit and the history start
// afresh, the history counts as saved and the view fits the new canvas.
void restoreProject(EditorSession& session, ProjectContent content, std::optional<std::filesystem::path> url);
// Empties the tab: no document, no edits, no file, a fresh history.
void closeDocument(EditorSession& session);

} // namespace lv
