#pragma once
// The values the session shows layers with now, as the document drawing
// takes them: the transform of a running transform or filter preview, the
// blend mode the menu previews, and where a mask shows.

#include "render/DocumentDrawing.h"

namespace lv {

class EditorSession;

// Hooks that read the session; they live no longer than the call they are
// passed to.
LayerDisplayHooks layerDisplayHooks(const EditorSession& session);

} // namespace lv
