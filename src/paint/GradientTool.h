#pragma once
// The gradient tool: a press opens a gradient edit on the paint target and
// the drag sets its end; the edit stays open while its handles are dragged
// and its options changed, the canvas showing the gradient over the target's
// own pixels within the selection; a commit turns it into one undo step
// ("Gradient", or "Gradient Mask" on a mask), a cancel drops it.

#include "paint/engine/BrushStroke.h"
#include "platform/gfx/Geometry.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace lv {

class EditorSession;

// Opens an edit at the point, or re-anchors the open one when it is on the
// same target; shows why the target cannot be painted.
void openGradientDrag(EditorSession& session, gfx::Point point);
// The fill the edit wants now, from the settings and swatch colours, once the
// drag is half a pixel long.
void rebuildGradientFill(EditorSession& session);
// Draws the wanted fill into the edit's raster when it changed (the canvas
// asks before it draws); an error is shown and closes the edit.
void renderGradientFill(EditorSession& session);
// Draws and records the open edit, then closes it; a drag shorter than half
// a pixel is dropped. Does nothing while the project is busy (the edit stays
// open). Call it in one statement and await the task in the next.
QCoro::Task<> commitGradientEdit(EditorSession& session);

// The two stops on a target: the swatch colours (white and black on a mask),
// "Foreground to Transparent" fading the foreground out, in reverse when set.
std::vector<GradientStop> gradientStops(const EditorSession& session, bool isMask);

} // namespace lv
