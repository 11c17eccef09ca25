#pragma once
// Snapping of the drags on the canvas: a point (marquee, shape, crop), a
// moved transform box and a resized one. Each records the lines it matched
// in the transform state's snapGuides, which the canvas draws, and does
// nothing but empty them while snapping is off. Tolerances are in document
// pixels.

#include "model/LayerTransform.h"
#include "model/TransformHandles.h"
#include "platform/base/Uuid.h"
#include "platform/gfx/Geometry.h"
#include "session/EditorSession.h"

namespace lv {

// Each coordinate pulled onto the nearest line within the tolerance.
gfx::Point snapPoint(EditorSession& session, gfx::Point point, double tolerance);
// The transform shifted so that its box's minimum, middle or maximum meets a
// line (the moved layers excluded from the lines).
LayerTransform snapMovedTransform(EditorSession& session, const LayerTransform& transform, const UuidSet& moved,
                                  double tolerance);
// The pointer corrected so that the edges a resize handle moves land on
// lines, also when the resize keeps the ratio or grows about the centre.
gfx::Point snapTransformResize(EditorSession& session, const TransformDrag& drag, bool proportional,
                               const UuidSet& moved, gfx::Point pointer, double tolerance, bool shift, bool centred);

} // namespace lv
