#pragma once
// The Alt-drag that duplicates the selection and drags the copies: one undo
// step for copying and moving, taken back whole when the transform is cancelled.

namespace lv {

class EditorSession;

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
