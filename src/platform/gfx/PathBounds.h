#pragma once
// The box of a path's outline itself: every end point and the extremes of its
// curves, but not the control points that the curves do not reach (unlike
// Path::boundingBox). Null for a path without elements.

#include "platform/gfx/Path.h"

namespace lv::gfx {

Rect pathOutlineBounds(const Path& path);

} // namespace lv::gfx
