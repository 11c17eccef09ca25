#pragma once
// Copying layers with everything nested in them, and the Option-drag that
// duplicates the selection and drags the copies as one undo step.

#include "platform/base/Uuid.h"

#include <string>
#include <vector>

namespace lv {

class EditorSession;

// Copies each given layer with its subtree inside one change named `undoName`:
// new ids, links into the copied set redirected to the copies, " copy"
// appended to the given layers' names, each copy right after its original.
// The copies of the given layers end up selected, the copy of the active
// layer (or another copy) active. Never grows the document beyond the layer
// limit.
void duplicateLayers(EditorSession& session, const std::vector<Uuid>& ids, const std::string& undoName);

// Duplicates the selection and opens a transform on the copies; the history
// change stays open until the transform ends.
void beginDuplicateDrag(EditorSession& session);
// Ends a running duplicate drag after its transform was committed, closing
// its change ("Duplicate Layer" / "Duplicate Layers"); nothing otherwise.
void finishDuplicateTransform(EditorSession& session);
// Removes the copies of a running duplicate drag after its transform was
// cancelled and restores the selection; records nothing.
void takeBackDuplicate(EditorSession& session);

} // namespace lv
