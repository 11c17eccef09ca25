#pragma once
// Guides on the canvas: the list as displayed, the gate and hit test, and
// the commands that add, move, delete and clear guides, each one undo step.

#include "model/CanvasGuide.h"
#include "platform/base/Uuid.h"

#include <optional>
#include <vector>

namespace lv {

class EditorSession;

// The document's guides with the one being dragged at its dragged position
// (a new guide appended at the end).
std::vector<CanvasGuide> effectiveGuides(const EditorSession& session);

// Guides may be added or picked up now.
bool canEditGuides(const EditorSession& session);
// The guide within `tolerance` view points of (x, y) in view coordinates.
std::optional<CanvasGuide> guideAtPoint(const EditorSession& session, double x, double y, double tolerance);

// A guide pulled out of a ruler (shows guides).
void beginNewGuide(EditorSession& session, CanvasGuide::Axis axis, double position);
// A mouse-down with the move tool at (x, y) in view points: picks up the
// guide within 5 points; false when the press is not the guides'.
bool beginGuideMove(EditorSession& session, double x, double y);
void updateGuideDrag(EditorSession& session, double position);
// "New Guide", "Move Guide" or "Delete Guide" (dropped on a ruler).
void endGuideDrag(EditorSession& session, bool deleteGuide);
// "Clear Guides"; allowed while guides are locked.
void clearGuides(EditorSession& session);

} // namespace lv
