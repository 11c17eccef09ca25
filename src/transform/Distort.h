#pragma once
// Turning the open free transform into a Distort: its corners become
// separately draggable.

#include "platform/gfx/Geometry.h"

#include <array>

namespace lv {

class EditorSession;

// When the open edit has no corners yet, gives it the corners of its draft
// and keeps it open past the mouse-up.
void beginDistort(EditorSession& session);
// Replaces the open edit's corners when the quadrilateral is usable.
void setDistortCorners(EditorSession& session, const std::array<gfx::Point, 4>& corners);

} // namespace lv
