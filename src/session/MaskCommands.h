#pragma once
// Commands on layer masks.

namespace lv {

class EditorSession;
struct TransformEdit;

// Records the ended transform of an unlinked mask's placement ("Transform
// Layer Mask"); the distort of a mask ("Distort Layer Mask") comes with the
// perspective renderer.
void commitMaskTransform(EditorSession& session, const TransformEdit& edit);

} // namespace lv
