#include "platform/gfx/BlendDrawing.h"
#include "platform/gfx/RowRegions.h"


#include <algorithm>
#include <vector>

namespace lv::gfx {

Expected<void, ImageError> drawWithBlend(BlendMode mode, Context& context, const std::function<void(Context&)>& draw)
{
    auto layer = Context::make(context.width(), context.height(), PixelFormat::rgba8Premultiplied);
    if (!layer) return unexpected(layer.error());
    layer->concat(context.transform());
    draw(*layer);
    const auto toPixels = context.transform().inverted();
    if (!toPixels) return {};
    context.save();
    context.concat(*toPixels);
    context.setBlendMode(mode);
    context.setAlpha(1);
    context.setInterpolationQuality(InterpolationQuality::none);
    context.drawImage(layer->bitmap().view(), Rect(0, 0, context.width(), context.height()));
    context.restore();
    return {};
}

Expected<void, ImageError> drawImageWithBlend(BlendMode mode, Context& context, const Image& image, const Rect& rect)
{
    context.save();
    context.setBlendMode(mode);
    context.setAlpha(1);
    auto drawn = context.drawImage(image, rect);
    context.restore();
    return drawn;
}

Expected<void, ImageError> blendImageIntoBitmap(const Image& image, Context& context, BlendMode mode)
{
    if (image.width() != context.width() || image.height() != context.height())
        return unexpected(ImageError{ImageError::Code::invalidArgument, "The layer and the bitmap differ in size."});
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(pixels.error());
    const PixelView src = *pixels;
    Bitmap& dst = context.bitmap();
    const int width = dst.width();
    forEachRowRegion(uint64_t(width), uint64_t(dst.height()), RowWork::light, [&](const RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        std::vector<uint8_t> wide(src.format == PixelFormat::gray8 ? static_cast<size_t>(width) * 4 : 0);
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* s = src.row(static_cast<int>(y));
            if (!wide.empty()) { // gray layers are opaque gray
                for (int x = 0; x < width; ++x) {
                    wide[4 * x] = wide[4 * x + 1] = wide[4 * x + 2] = s[x];
                    wide[4 * x + 3] = 255;
                }
                s = wide.data();
            }
            uint8_t* d = dst.row(static_cast<int>(y));
            if (dst.format() == PixelFormat::gray8)
                blendRowGray(mode, d, s, width);
            else
                blendRow(mode, d, s, width);
        }
    });
    return {};
}

} // namespace lv::gfx
