#pragma once
// Small pictures of our own images for Qt to paint: the layer list's
// thumbnails and the import sheets' previews share the one conversion.

#include "platform/gfx/Image.h"

#include <QImage>

namespace lv::ui {

// A thumbnail as Qt paints it (sharing the pixels), at its points size.
QImage thumbnailImage(const gfx::ImageRef& thumbnail, int pixelsPerPoint = 2);

} // namespace lv::ui
