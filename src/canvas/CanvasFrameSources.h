#pragma once
// The canvas frame's input for the session as it is now: the document, where
// the viewport puts it, the rectangle to draw, and what running edits show in
// place of stored pixels (the brush stroke, a filter's preview, the shape
// being dragged out, the text draft, layer effects and their live surface
// under a stroke, the transform and blend-mode previews).

#include "render/CanvasFrame.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace lv {

class EditorSession;

// The input reads the session through callbacks: use it only within the call
// that draws the frame, while the session stays unchanged.
// `draftText` gives the open text draft's rendered text and its transform;
// `effectsArrived` is called (on the main thread) when a layer's effects
// preview that was asked for is ready, to draw the picture again.
// For the graphics processor's frame, a gradient being dragged that it draws
// from its settings is not filled into the stroke's tiles: the processor
// fills them when a frame of its own or the commit needs them.
enum class CanvasFrameUse : uint8_t { processor, graphicsProcessor };
CanvasFrameInput canvasFrameInput(EditorSession& session, const std::optional<gfx::Rect>& renderBounds,
                                  const gfx::Rect& dirtyRect, std::function<std::optional<DrawnImage>()> draftText = {},
                                  std::function<void()> effectsArrived = {},
                                  CanvasFrameUse use = CanvasFrameUse::processor);

// The view geometry the frame is drawn with for the session's viewport.
CanvasViewGeometry canvasViewGeometry(const EditorSession& session);

} // namespace lv
