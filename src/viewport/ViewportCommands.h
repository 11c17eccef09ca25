#pragma once
// Fitting, zooming about a point and stepping the zoom; they change only the
// session's viewport.

#include "platform/gfx/Geometry.h"

#include <optional>

namespace lv {

class EditorSession;

void fitViewportToDocument(EditorSession& session);
// About `anchor` in view points, the view's centre when absent.
void zoomViewport(EditorSession& session, double zoom, std::optional<gfx::Point> anchor = std::nullopt);
// One ladder level in the direction of the step's sign, about the view's centre.
void stepZoom(EditorSession& session, int step);

} // namespace lv
