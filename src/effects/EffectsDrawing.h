#pragma once
// Where the layer stack's drawing takes effects from: at full size for
// pictures that stand for the document, from the preview cache and the live
// surface of a stroke for the canvas.

#include "render/CanvasSources.h"
#include "render/DocumentDrawing.h"

#include <functional>

namespace lv {

class EditorSession;

// Every layer's enabled effects at full size through the shared result cache
// (export, merging): an effects picture that cannot be rendered fails the
// whole picture instead of leaving the layer without its effects. The
// document drawing does this when its hook is unset; this undoes an override.
void drawEffectsAtFullSize(LayerDisplayHooks& hooks);

// The canvas's effects: previews from the session's cache (drops what belongs
// to layers without enabled effects first; `redraw` is called when a preview
// arrives) and the live surface of a stroke.
void addEffectsSources(EditorSession& session, CanvasLiveSources& sources, std::function<void()> redraw);

// When no stroke runs any more: the kept surface's last picture seeds the
// preview cache, so the effects stay on screen until the full preview arrives,
// and the surface is dropped.
void settleStrokeSurface(EditorSession& session, CanvasDrawingState& state);

} // namespace lv
