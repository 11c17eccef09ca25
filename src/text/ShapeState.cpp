#include "text/ShapeState.h"

#include "platform/base/EnumCycle.h"
#include "platform/gfx/Thumbnail.h"

namespace lv {

ShapeKind nextShapeKind(ShapeKind kind) { return nextCase(kind, 3); }

ShapeState::ShapeState() { services.makeThumbnail = [](const gfx::Image& image) { return gfx::makeThumbnail(image); }; }

} // namespace lv
