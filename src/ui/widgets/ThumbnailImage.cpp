/*
 * Wraps a thumbnail's pixel memory in a QImage without copying it, or gives a null image when
 * there are no pixels to show.
 */
#include "ui/widgets/ThumbnailImage.h"

namespace lv::ui {

QImage thumbnailImage(const gfx::ImageRef& thumbnail, int pixelsPerPoint)
{
    if (!thumbnail) return {};
    const auto pixels = thumbnail->tryPixels();
    if (!pixels) return {};
    // QImage does not own memory passed to it, so this extra reference is held until the last
    // QImage sharing the data runs the cleanup function.
    auto* keep = new gfx::ImageRef(thumbnail);
    QImage image(pixels->data, int(pixels->width), int(pixels->height), qsizetype(pixels->rowBytes),
                 QImage::Format_RGBA8888_Premultiplied, [](void* held) { delete static_cast<gfx::ImageRef*>(held); },
                 keep);
    image.setDevicePixelRatio(pixelsPerPoint);
    return image;
}

} // namespace lv::ui
