#pragma once
// The simplest layer commands: a new empty layer, renaming, showing and
// hiding (also by dragging across the eye column) and moving the active layer
// among its siblings. Each records one undo step under its menu title.

#include "model/CanvasDocument.h"
#include "model/ImageLayer.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <string>

namespace lv {

class EditorSession;

// "New Blank Layer": a canvas-sized empty layer above the active one (inside
// an active folder, above its contents), made active.
void addBlankLayer(EditorSession& session);
// "Layer " and the smallest number n ≥ 1 no layer of the document is named with.
std::string newLayerName(const CanvasDocument& doc);
// "Rename Layer": trims white space; an empty name changes nothing. Refused
// only while the project is busy or importing.
void renameLayer(EditorSession& session, const Uuid& layerID, const std::string& newName);
// "Rename Layer…": opens the editing of the layer's name in its row of the
// layers panel. The folders that hold the layer are expanded first, so the
// row exists and the rename can end; an id that names no layer opens nothing.
void beginLayerRename(EditorSession& session, const Uuid& layerID);
// "Hide Layer" / "Show Layer".
void toggleLayerVisibility(EditorSession& session, const Uuid& layerID);
// Starts an eye-column drag: opens "Hide Layer" / "Show Layer", flips the
// pressed layer and returns the visibility to spread; the panel closes the
// change with EditorSession::endChange at mouse-up.
std::optional<bool> beginVisibilityDrag(EditorSession& session, const Uuid& layerID);
// Sets one layer's visibility inside an open change; no gate, records nothing itself.
void setLayerVisibility(EditorSession& session, const Uuid& layerID, bool visible);
// "Reorder Layers": swaps the active layer with the sibling `offset` places
// away (+1 up, −1 down); the contents of folders stay where they are.
bool canMoveActiveLayer(const EditorSession& session, int offset);
void moveActiveLayer(EditorSession& session, int offset);

// Equal parents, both absent counting as equal.
bool sharesParent(const ImageLayer& a, const ImageLayer& b);

} // namespace lv
