#pragma once
// The session's document as a project snapshot and back: taking the snapshot
// every file operation works on, making an opened project the document,
// reloading a project changed on disk without disturbing the view, closing
// the document, and applying the result of a canvas-wide operation as one
// undo step. Main thread.

#include "model/ProjectManifest.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lv {

class EditorSession;

// The snapshot of the current document with the active layer; nothing
// without a document. Changes nothing.
std::optional<ProjectSnapshot> makeProjectSnapshot(const EditorSession& session);

// Makes the snapshot the document, opened from `location`: every open edit
// of the old document is dropped, the history starts anew and counts as
// saved, and the viewport fits the new canvas.
void restoreProject(EditorSession& session, const ProjectSnapshot& snapshot, const std::filesystem::path& location);

// The project read again from its own package after another program changed
// it: restored at the same location, keeping the viewport, the folded
// folders that still exist, and the active and selected layers when the
// active one still exists. Nothing for an untitled project.
void reloadProject(EditorSession& session, const ProjectSnapshot& snapshot);

// Leaves the session without a document, location or history.
void closeDocument(EditorSession& session);

// The result of a canvas-wide operation (Canvas Size, Image Size, Trim, Crop)
// as the document, one undo step under `name`; the viewport fits the new
// canvas. Nothing when the session's document is no longer the one the
// snapshot was made from. Layers take what their records carry: an operation
// that only moves the canvas keeps effects and live text and shapes.
void applyResizedProject(EditorSession& session, const ProjectSnapshot& snapshot, const std::string& name);

} // namespace lv
