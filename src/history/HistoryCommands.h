#pragma once
// Undo and redo: stepping through the document history and restoring its
// snapshots into the session.

#include "model/DocumentHistory.h"

namespace lv {

class EditorSession;

// Not busy, and no open edit keeps undo and redo out (see canUndo, canRedo).
bool canStepHistory(const EditorSession& session);
bool canUndo(const EditorSession& session);
bool canRedo(const EditorSession& session);
// An open gradient drag is discarded first, and that is all the press does.
void undo(EditorSession& session);
void redo(EditorSession& session);
// Puts a snapshot's document and active layer back; fits the view when the
// snapshot holds another document.
void restoreSnapshot(EditorSession& session, const DocumentHistory::Snapshot& snapshot);

} // namespace lv
