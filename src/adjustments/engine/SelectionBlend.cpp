#include "adjustments/engine/SelectionBlend.h"

#include "detail/WorkingBitmap.h"
#include "platform/gfx/PixelMath.h"
#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/RowRegions.h"

namespace lv {

AdjustedImage selectionMask(int width, int height, const SelectionClip& selection,
                            const gfx::AffineTransform& pixelToDocument)
{
    auto context = gfx::makeBitmapContext(width, height, true);
    if (!context) return unexpected(AdjustmentError::render());
    const auto toPixels = pixelToDocument.inverted();
    if (toPixels && !selection.isEmpty()) {
        context->concat(*toPixels);
        const gfx::Rect rect{{double(selection.rect.x), double(selection.rect.y)},
                             {double(selection.rect.width), double(selection.rect.height)}};
        gfx::clipToSelection(*context, rect, selection.coverage.get());
        context->setFillColor(gfx::Color::gray(1));
        context->fillRect(rect);
    }
    return std::move(*context).intoImage();
}

AdjustedImage blendThroughSelection(const gfx::ImageRef& adjusted, const gfx::ImageRef& unadjusted,
                                    const SelectionClip& selection, const gfx::AffineTransform& pixelToDocument)
{
    if (!adjusted || !unadjusted || adjusted->width() != unadjusted->width() ||
        adjusted->height() != unadjusted->height())
        return unexpected(AdjustmentError::render());
    auto mask = selectionMask(adjusted->width(), adjusted->height(), selection, pixelToDocument);
    if (!mask) return unexpected(mask.error());
    const bool gray = adjusted->isGray();
    gfx::ImageRef under = unadjusted;
    if (!gray && unadjusted->isGray()) {
        auto colour = detail::workingBitmap(*unadjusted);
        if (!colour) return unexpected(colour.error());
        under = std::move(*colour).intoImage();
    }
    auto out = gfx::Bitmap::make(adjusted->width(), adjusted->height(), adjusted->format());
    auto a = adjusted->tryPixels();
    auto b = under->tryPixels();
    auto m = (*mask)->tryPixels();
    if (!out || !a || !b || !m || under->isGray() != gray) return unexpected(AdjustmentError::render());
    const uint64_t channels = gray ? 1 : 4;
    gfx::forEachRowRegion(out->view(), gfx::RowWork::light, [&](const gfx::PixelView&, const gfx::RowRegion& region) {
        for (uint64_t y = region.first; y < region.end; ++y) {
            const uint8_t* pa = a->row(y);
            const uint8_t* pb = b->row(y);
            const uint8_t* pm = m->row(y);
            uint8_t* d = out->row(int(y));
            for (uint64_t x = 0; x < a->width; ++x) {
                const uint32_t w = pm[x];
                for (uint64_t c = 0; c < channels; ++c) {
                    const uint64_t i = x * channels + c;
                    d[i] = static_cast<uint8_t>(gfx::divide255Rounded(pa[i] * w + pb[i] * (255 - w)));
                }
            }
        }
    });
    return std::move(*out).intoImage();
}

} // namespace lv
