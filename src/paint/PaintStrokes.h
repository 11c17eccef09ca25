#pragma once
// The session's side of a paint stroke: the brush (paint and erase), the
// clone stamp, spot healing and the blur tool start a stroke raster on
// mouse-down, feed it on every drag and finish it on mouse-up, committing
// one undo step; the blur tool's Smudge and Liquify modes run a warp stroke
// on a working copy of the layer instead. The heavy parts (making the warp's
// working copy, healing, laying out a big result) run on the commit worker
// while the stroke stays open; everything else happens inside the pointer
// event. These are the default implementations of the paint state's services.

#include "paint/engine/BrushStroke.h"
#include "platform/gfx/Geometry.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace lv {

class EditorSession;

// Mouse-down with a painting tool at a document point. Shows why the target
// cannot be painted; the clone stamp needs a source first.
void beginBrushStroke(EditorSession& session, gfx::Point point);
// A drag: the point (smoothed for the brush) is painted at once.
void extendBrushStroke(EditorSession& session, gfx::Point point);
// Mouse-up: finishes the path and commits what was painted (nothing for an
// empty stroke). The stroke stays open until the commit is stored.
void endBrushStroke(EditorSession& session);
// The point the brush paints for a pointer position: the end of a string of
// `smoothing` view points pulled behind the pointer (none inside its slack);
// the pointer itself for other tools or without smoothing.
std::optional<gfx::Point> smoothedBrushPoint(EditorSession& session, gfx::Point pointer);
// Where the last stroke ended, when it was painted on the active layer's
// current target (pixels or mask).
std::optional<gfx::Point> lastBrushPointOnActiveLayer(const EditorSession& session);
// A stroke has ended (mouse-up) and is still being healed or committed in
// the background, or a smudge or liquify stroke waits for its working copy
// to write itself back. Nothing may drop it: it is stored whatever comes.
bool isFinishingStroke(const EditorSession& session);
// Returns once no stroke of the session is finishing, at once when none is;
// false when the session ended meanwhile (the caller must not touch it).
QCoro::Task<bool> waitForFinishingStroke(EditorSession& session);
// Runs `command` now, or once the finishing stroke has been stored: what a
// person asks for just after mouse-up comes after the stroke, never instead
// of it. Dropped, never run, when the session ends first.
void runAfterFinishingStroke(EditorSession& session, std::function<void()> command);

// What the clone stamp copies from for a stroke: the layer's own pixels, or
// the whole picture when all layers are sampled, placed so that the point at
// the offset lands under the stroke. No image when it cannot be made.
CloneSource makeCloneSource(const EditorSession& session, const BrushStroke& stroke, gfx::Point offset);

// Smudge and Liquify: start on the active layer's pixels (its working copy is
// made in the background; points that come meanwhile wait), and write the
// result back as one "Smudge" or "Liquify" step.
void beginWarpStroke(EditorSession& session, gfx::Point point);
void finishWarpStroke(EditorSession& session);

} // namespace lv
