#pragma once
// Content-aware fill: the selected pixels of an image replaced with texture
// synthesised from its unselected, fully opaque pixels. The filter pipeline
// calls it for its "Content-Aware Fill" kind, for previews and the result.

#include "model/DocumentSelection.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <optional>

namespace lv {

// `mapping` takes the image's pixels to document coordinates, where the
// selection lies. Fails with noSource without a selection or without
// unselected opaque pixels to copy from, and with render when the working
// copies cannot be made or the synthesis runs out of memory. Any thread.
Expected<gfx::ImageRef, PaintError> renderContentFill(const gfx::Image& image,
                                                      const std::optional<SelectionClip>& selection,
                                                      const gfx::AffineTransform& mapping);

} // namespace lv
