#pragma once
// Transform Selection: the selected pixels of a layer are lifted onto a
// temporary "Floating Selection" layer above it and erased from it, and the
// free transform opens on them; ending the transform draws them back into
// the layer (one undo step "Transform Selection"), cancelling it or ending
// it unchanged puts the document back as it was.

#include "platform/gfx/Geometry.h"
#include "session/CommandOutcome.h"
#include "transform/TransformEdit.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace lv {

class EditorSession;

// No transform open, the active layer's pixels paintable (not its mask), and
// a selection with an area.
bool canTransformSelection(const EditorSession& session);
// Lifts the pixels and opens the transform; nothing to do (the caller beeps)
// when nothing can be floated. A copy or erase that fails is refused with
// its reason and leaves the document as it was.
QCoro::Task<CommandOutcome> transformSelection(EditorSession& session);
// Settles an ended edit's floating pixels into their source layer (errors put
// the document back and show their reason); the selection follows them.
void commitFloatingTransform(EditorSession& session, const TransformEdit& edit, const FloatingTransform& floating);
// The document point of the floating pixels at their start mapped to where
// the draft puts them (corners ignored); none without floating pixels.
std::optional<gfx::AffineTransform> floatingDocumentTransform(const TransformEdit& edit);

} // namespace lv
