#pragma once
// Snapping: the lines the transform, crop and selection tools snap to, and
// where a dragged guide lands.

#include "model/CanvasGuide.h"
#include "platform/base/Uuid.h"
#include "session/EditorSession.h"
#include "transform/TransformEdit.h"
#include "viewport/CanvasViewport.h"

#include <optional>

namespace lv {

// View points per document pixel, as snapping and picking measure distances.
double onScreenScale(const CanvasViewport& viewport);

// Lines the transform, crop and selection tools snap to, in priority order:
// canvas bounds, layer bounds (layers in `excluded` left out), grid lines,
// guides. Empty while snapping is off or without a document.
SnapLines snapCandidates(const EditorSession& session, const UuidSet& excluded, bool includeCentres);
// A dragged guide's position pulled onto the nearest candidate within 10 view
// points (the grid first, then guides, canvas bounds and layer bounds on ties).
double snapGuidePosition(const EditorSession& session, CanvasGuide::Axis axis, std::optional<Uuid> excludedGuide,
                         double position);

} // namespace lv
