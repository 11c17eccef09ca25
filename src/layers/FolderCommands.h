#pragma once
// Folder commands: Group Layers, Ungroup Layers, Move Layer with its drop
// test, folding folder rows, and widening or narrowing the layer selection.

#include "platform/base/Uuid.h"

#include <optional>

namespace lv {

class EditorSession;

// Puts the selected layers into a new folder ("Group Layers"); the folder
// becomes the active layer.
void groupSelectedLayers(EditorSession& session);

// Dissolves the active folder ("Ungroup Layers"); its children become the
// selection, the lowest of them active.
void ungroupActiveFolder(EditorSession& session);

// Whether the layer may be dropped into the parent (none: the top level).
bool canMoveLayer(const EditorSession& session, const Uuid& layerID, const std::optional<Uuid>& newParentID);

// "Move Layer": into the parent, directly above `referenceID` (a layer of that
// parent) or at the bottom or top of its new siblings. True when stored. May
// run inside a change its caller opened, which then names the step.
bool moveLayer(EditorSession& session, const Uuid& layerID, const std::optional<Uuid>& newParentID,
               const std::optional<Uuid>& referenceID, bool atBottom);

// Moves the active layer out of its folder, directly above that folder.
void moveLayerOutOfFolder(EditorSession& session);

// Folds or unfolds a folder row; folding a folder that holds the active
// layer makes the folder active. Not recorded.
void toggleFolderExpansion(EditorSession& session, const Uuid& folderID);

// Adds the layer to the selection, or removes it when at least two are selected.
void toggleLayerInSelection(EditorSession& session, const Uuid& layerID);

} // namespace lv
