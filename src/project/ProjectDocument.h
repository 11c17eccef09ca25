#pragma once
// The tab's document as it goes to and comes from a package, and the names
// the window shows for the project.

#include "model/CanvasDocument.h"
#include "platform/base/Uuid.h"
#include "project/ProjectFileState.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lv {

class EditorSession;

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

} // namespace lv
