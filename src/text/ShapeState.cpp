#include "text/ShapeState.h"

#include "platform/base/EnumCycle.h"

namespace lv {

ShapeKind nextShapeKind(ShapeKind kind) { return nextCase(kind, 3); }

} // namespace lv
