#pragma once
// Where the layer stack's drawing takes effects from: at full size for
// pictures that stand for the document, from the preview cache and the live
// surface of a stroke for the canvas.

#include "render/CanvasSources.h"
#include "render/DocumentDrawing.h"

#include <functional>

namespace lv {

class EditorSession;

// The canvas's effects: previews from the session's cache (drops what belongs
// to layers without enabled effects first; `redraw` is called when a preview
// arrives) and the live surface of a stroke.
void addEffectsSources(EditorSession& session, CanvasLiveSources& sources, std::function<void()> redraw);

// When no stroke runs any more: the kept surface's last picture seeds the
// preview cache, so the effects stay on screen until the full preview arrives,
// and the surface is dropped.
void settleStrokeSurface(EditorSession& session, CanvasDrawingState& state);

} // namespace lv
