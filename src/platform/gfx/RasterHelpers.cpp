/*
 * Creates bitmap contexts, fills them from images, splits pixel loops into chunks and clips or
 * copies through masks. makeRGBAContext builds on makeBitmapContext and reports every failure as
 * renderFailed, while copyGrayValues passes on the image's own error. clipToSelection leaves its
 * clip on the caller's context; copyGrayValues undoes its own with save and restore.
 */
#include "platform/gfx/RasterHelpers.h"

#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cstring>

namespace lv::gfx {

namespace {

ImageError renderFailed() { return ImageError{ImageError::Code::renderFailed, renderFailedMessage}; }

} // namespace

Expected<Context, ImageError> makeBitmapContext(int64_t width, int64_t height, bool gray)
{
    auto context = Context::make(width, height, gray ? PixelFormat::gray8 : PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(renderFailed());
    return context;
}

Expected<Context, ImageError> makeRGBAContext(const Image& image)
{
    auto context = makeBitmapContext(image.width(), image.height(), false);
    if (!context) return unexpected(context.error());
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(renderFailed());
    if (pixels->format == PixelFormat::rgba8Premultiplied) {
        const size_t rowLength = static_cast<size_t>(image.width()) * 4;
        // Row by row, as the two row strides may differ; a width of 100 copies 400 bytes.
        for (int y = 0; y < image.height(); ++y) std::memcpy(context->bitmap().row(y), pixels->row(y), rowLength);
        return context;
    }
    context->setInterpolationQuality(InterpolationQuality::none);
    context->setBlendMode(BlendMode::copy);
    context->drawImage(*pixels, Rect(0, 0, image.width(), image.height()));
    context->setBlendMode(BlendMode::normal);
    return context;
}

void parallelChunks(int64_t count, const std::function<void(int64_t, int64_t)>& body)
{
    if (count <= 0) return;
    // Each item is a row one pixel wide, so a region's first row and row count are the chunk's
    // start and length.
    forEachRowRegion(1, static_cast<uint64_t>(count), RowWork::perWorker, [&](const RowRegion& region) {
        body(static_cast<int64_t>(region.first), static_cast<int64_t>(region.rows()));
    });
}

void clipToSelection(Context& context, const Rect& rect, const Image* coverage)
{
    if (!coverage || rect.isEmpty()) {
        context.clipToRect(Rect(0, 0, 0, 0));
        return;
    }
    // If the mask cannot be applied, the clip is emptied, so later drawing paints nothing instead
    // of ignoring the selection.
    if (!context.clipToMask(rect, *coverage)) context.clipToRect(Rect(0, 0, 0, 0));
}

Expected<void, ImageError> copyGrayValues(Context& grayContext, const Image& image, const Rect& rect,
                                          InterpolationQuality quality)
{
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(pixels.error());
    grayContext.save();
    grayContext.setInterpolationQuality(quality);
    grayContext.setBlendMode(BlendMode::normal);
    grayContext.setAlpha(1);
    grayContext.setFillColor(Color::gray(0));
    // Black must go down before the mask clip, or old values would survive where the image is 0.
    // White through coverage m then leaves 1·m + 0·(1 − m) = m.
    grayContext.fillRect(rect);
    grayContext.clipToMask(rect, *pixels);
    grayContext.setFillColor(Color::gray(1));
    grayContext.fillRect(rect);
    grayContext.restore();
    return {};
}

} // namespace lv::gfx
