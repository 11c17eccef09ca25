#include "platform/gfx/Thumbnail.h"

#include <algorithm>
#include <cstring>

namespace lv::gfx {

ThumbnailSize thumbnailSize(int width, int height)
{
    const int longest = std::max(width, height);
    const double scale = longest > 0 ? std::min(double(layerThumbnailSide) / longest, 1.0) : 1.0;
    auto side = [&](int v) { return std::max(1, static_cast<int>(v * scale)); };
    return {side(width), side(height)};
}

Expected<ImageRef, ImageError> makeThumbnail(const Image& image)
{
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(pixels.error());
    const ThumbnailSize size = thumbnailSize(image.width(), image.height());
    const int tw = size.width, th = size.height;
    auto bitmap = Bitmap::make(tw, th, PixelFormat::rgba8Premultiplied);
    if (!bitmap) return unexpected(bitmap.error());
    const PixelView& src = *pixels;
    const int sw = image.width(), sh = image.height();
    // Each thumbnail pixel takes the source pixel under its centre.
    for (int y = 0; y < th; ++y) {
        const int sy = std::min(sh - 1, static_cast<int>((y + 0.5) * sh / th));
        const uint8_t* row = src.row(sy);
        uint8_t* out = bitmap->row(y);
        for (int x = 0; x < tw; ++x, out += 4) {
            const int sx = std::min(sw - 1, static_cast<int>((x + 0.5) * sw / tw));
            if (src.format == PixelFormat::gray8) {
                out[0] = out[1] = out[2] = row[sx];
                out[3] = 255;
            } else {
                std::memcpy(out, row + static_cast<size_t>(sx) * 4, 4);
            }
        }
    }
    return std::move(*bitmap).intoImage();
}

} // namespace lv::gfx
