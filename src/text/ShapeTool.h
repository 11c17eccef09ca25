#pragma once
// Dragging out a shape with the shape tool: the draft follows the pointer
// and the release renders it into a new shape layer.

#include "platform/gfx/Geometry.h"

namespace lv {

class EditorSession;

// With the shape tool and editing allowed: a draft of the current kind
// anchored at the point rounded to whole pixels.
void beginShapeDraft(EditorSession& session, gfx::Point point);
// Reshapes the draft to the point rounded to whole pixels; constrain makes a
// square or circle (a line in 45-degree steps), fromCentre grows it about
// the anchor.
void dragShapeDraft(EditorSession& session, bool constrain, bool fromCentre, gfx::Point point);
void commitShapeDraft(EditorSession& session);

} // namespace lv
