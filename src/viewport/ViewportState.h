#pragma once
// The session's view of the canvas: zoom and pan.

#include "session/EditorSession.h"
#include "session/Tracked.h"
#include "viewport/CanvasViewport.h"

namespace lv {

struct ViewportState {
    Tracked<CanvasViewport> viewport;
};

inline ViewportState& viewportState(EditorSession& session) { return session.state<ViewportState>(); }
inline const ViewportState& viewportState(const EditorSession& session) { return session.state<ViewportState>(); }

} // namespace lv
