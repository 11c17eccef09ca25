/*
 * Copies the image into a premultiplied RGBA bitmap, works out the selection's coverage for that
 * bitmap's pixels, and has the healing kernel fill the selected ones in place. The caller's image
 * stays as it was. The kernel's outcome becomes a new image, noSource or a render error.
 */
#include "paint/engine/ContentFill.h"

#include "detail/StrokePixels.h"
#include "kernels/healing/ContentAwareFill.h"
#include "platform/gfx/Context.h"

namespace lv {

Expected<gfx::ImageRef, PaintError> renderContentFill(const gfx::Image& image,
                                                      const std::optional<SelectionClip>& selection,
                                                      const gfx::AffineTransform& mapping)
{
    if (!selection) return unexpected(PaintError::of(PaintError::Code::noSource));
    auto context = gfx::Context::make(image.width(), image.height(), gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(PaintError::render());
    // Copy mode, drawn at the image's own size without interpolation, carries pixels over one to
    // one, alpha included.
    context->setBlendMode(gfx::BlendMode::copy);
    context->setInterpolationQuality(gfx::InterpolationQuality::none);
    if (!context->drawImage(image, gfx::Rect(0, 0, image.width(), image.height()))) return unexpected(PaintError::render());
    gfx::Bitmap pixels = std::move(context->bitmap());

    // The selection's coverage at the centre of every image pixel.
    auto mask = detail::selectionOverTile(*selection, {0, 0, image.width(), image.height()}, mapping);
    // The kernel reads mask rows in any case, so a blank gray bitmap stands in for a missing mask.
    if (!mask) {
        auto none = gfx::Bitmap::make(image.width(), image.height(), gfx::PixelFormat::gray8);
        if (!none) return unexpected(PaintError::render());
        mask = std::move(*none);
    }
    switch (kernels::synthesizeContentFill(pixels.mutableView(), mask->data(), mask->rowBytes())) {
    case kernels::ContentFillResult::filled: return std::move(pixels).intoImage();
    case kernels::ContentFillResult::noSource: return unexpected(PaintError::of(PaintError::Code::noSource));
    case kernels::ContentFillResult::failed: break;
    }
    return unexpected(PaintError::render());
}

} // namespace lv
