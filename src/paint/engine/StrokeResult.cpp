// A finished stroke as new pixels for its target: a raster snapshot over the
// old pixels without copying any (paint strokes), or one flattened bitmap of
// the touched area made off the main thread (the other raster edits).

#include "paint/engine/BrushStroke.h"

#include "detail/StrokePixels.h"
#include "kernels/buffers/BufferKernels.h"
#include "model/MaskPlacement.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/Thumbnail.h"

#include <algorithm>
#include <cstring>

namespace lv {

using detail::failRender;

namespace {

gfx::Rect integralOr(const std::optional<gfx::Rect>& rect, const gfx::Rect& fallback)
{
    return rect ? rect->integral() : fallback.integral();
}

} // namespace

// Lays the stroke's patches over the old pixels as a snapshot and derives the placement from the
// same rect, so pixels and position agree. A mask takes the whole allocated area; a layer takes
// its old rect joined with the opaque parts of the painted tiles.
Expected<StrokeResult, PaintError> BrushStroke::renderResult() const
{
    gfx::Rect rect = gfx::Rect::null();
    if (isMask_) {
        rect = integralOr(allocatedBounds_, sourceRect_);
    } else {
        // The old rect counts in full, so erasing along its border does not shrink the result.
        if (source_) rect = sourceRect_;
        for (const auto& [key, tile] : tiles_) {
            if (!tile.image) continue;
            auto pixels = tile.image->tryPixels();
            if (!pixels) return failRender();
            const kernels::PixelBounds b = kernels::opaquePixelBounds(*pixels);
            // A tile with nothing opaque has no area to add and must not stretch the rect.
            if (b.maxX <= b.minX || b.maxY <= b.minY) continue;
            rect = rect.unionWith(gfx::Rect(double(tile.rect.x) + double(b.minX), double(tile.rect.y) + double(b.minY),
                                            double(b.maxX - b.minX), double(b.maxY - b.minY)));
        }
        // Without old pixels or anything opaque the rect is still null, so the allocated area
        // stands in.
        if (rect.isNull()) rect = integralOr(allocatedBounds_, sourceRect_);
    }
    const ImportedImage* base = isMask_ ? (layer_.mask ? &layer_.mask->asset : nullptr)
                                        : (layer_.asset ? &*layer_.asset : nullptr);
    auto raster = RasterSnapshot::withPatches(base, patches(), isMask_, sourceRect_, rect, maskBackground_);
    if (!raster) return failRender();
    auto image = (*raster)->makeImage();
    auto thumbnail = (*raster)->thumbnail();
    if (!image || !thumbnail) return failRender();
    StrokeResult result;
    result.asset = ImportedImage{*image, *thumbnail, isMask_ ? std::string(layerMaskName) : layer_.name, *raster};
    result.placement = transformForPixelRect(rect);
    result.rect = rect;
    return result;
}

// Gathers what renderBrushCommit needs, moved so that the touched area starts at 0, 0. With r at
// -20, 5 a patch at 0, 5 goes to 20, 0; the output's pixelBounds are in this shifted grid too.
BrushCommitInput BrushStroke::commitInput() const
{
    const gfx::Rect r = integralOr(allocatedBounds_, sourceRect_);
    BrushCommitInput input;
    input.width = int64_t(r.width());
    input.height = int64_t(r.height());
    input.source = source_;
    input.sourceRaster = sourceRaster_;
    for (BrushPatch& patch : patches()) input.patches.push_back({patch.rect.offsetBy(-r.minX(), -r.minY()), patch.image});
    input.mask = isMask_;
    input.name = isMask_ ? std::string(layerMaskName) : layer_.name;
    input.sourceRect = sourceRect_.offsetBy(-r.minX(), -r.minY());
    input.fill = maskBackground_;
    return input;
}

// Flattens in a fixed order: mask background, old pixels, then patches. It works from its input
// alone, without the stroke. A layer is then trimmed to its opaque pixels, while a mask keeps its
// full size.
Expected<BrushCommitOutput, PaintError> renderBrushCommit(const BrushCommitInput& input)
{
    auto bitmap = gfx::Bitmap::make(input.width, input.height, detail::formatOf(input.mask));
    if (!bitmap) return failRender();
    const gfx::IntRect whole{0, 0, input.width, input.height};
    // The old mask may cover only part of the area, so the rest must hold the background value
    // first.
    if (input.mask) detail::fillGray(bitmap->mutableView(), detail::grayByte(input.fill));
    LV_TRY(detail::drawTargetInto(*bitmap, whole, input.source, input.sourceRaster, input.sourceRect, input.mask));
    const size_t bpp = input.mask ? 1 : 4;
    for (const BrushPatch& patch : input.patches) {
        // The row copy below takes its pixel size from input.mask, so a patch in another format
        // would be read with the wrong stride.
        if (!patch.image || patch.image->format() != bitmap->format()) return failRender();
        auto pixels = patch.image->tryPixels();
        if (!pixels) return failRender();
        // The size comes from the image, not from patch.rect, which keeps the reads within its
        // pixels.
        const gfx::IntRect r{int64_t(patch.rect.minX()), int64_t(patch.rect.minY()), int64_t(pixels->width),
                             int64_t(pixels->height)};
        const gfx::IntRect both = r.intersection(whole);
        // Patches replace what lies under them, clear pixels included, and a later one wins where
        // two overlap.
        for (int64_t y = both.y; y < both.maxY(); ++y)
            std::memcpy(bitmap->row(int(y)) + size_t(both.x) * bpp, pixels->row(uint64_t(y - r.y)) + size_t(both.x - r.x) * bpp,
                        size_t(both.width) * bpp);
    }

    BrushCommitOutput output;
    if (input.mask) {
        auto asset = makeMaskAsset(std::move(*bitmap).intoImage());
        if (!asset) return failRender();
        output.asset = std::move(*asset);
        output.pixelBounds = gfx::Rect(0, 0, double(input.width), double(input.height));
        return output;
    }
    const kernels::PixelBounds b = kernels::opaquePixelBounds(bitmap->view());
    // With nothing opaque the whole area is kept, so the image never ends up with no size.
    gfx::IntRect bounds = whole;
    if (b.maxX > b.minX && b.maxY > b.minY)
        bounds = {int64_t(b.minX), int64_t(b.minY), int64_t(b.maxX - b.minX), int64_t(b.maxY - b.minY)};
    gfx::ImageRef image;
    if (bounds == whole) {
        image = std::move(*bitmap).intoImage();
    } else {
        // A copy of the island, so that the rest of the bitmap is let go.
        const gfx::PixelView all = bitmap->view();
        // A window into the bitmap: it starts at the island's corner but keeps the full row
        // stride, and is valid only while the bitmap lives.
        const gfx::PixelView island{all.row(uint64_t(bounds.y)) + size_t(bounds.x) * 4, uint64_t(bounds.width),
                                    uint64_t(bounds.height), all.rowBytes, all.format};
        auto copy = gfx::Image::copyOf(island);
        if (!copy) return failRender();
        image = *copy;
    }
    auto thumbnail = gfx::makeThumbnail(*image);
    if (!thumbnail) return failRender();
    output.asset = ImportedImage{image, *thumbnail, input.name, nullptr};
    output.pixelBounds = bounds.toRect();
    return output;
}

// Redraws a mask made for sourceRect so that it covers newRect, both in one grid. Equal rects
// return the mask as it is, before its image is even checked.
Expected<ImportedImage, PaintError> fitMaskToRect(const ImportedImage& mask, const gfx::Rect& sourceRect,
                                                  const gfx::Rect& newRect)
{
    if (sourceRect == newRect) return mask;
    if (!mask.image) return failRender();
    const gfx::Rect r = newRect.integral();
    auto context = gfx::makeBitmapContext(int64_t(r.width()), int64_t(r.height()), true);
    if (!context) return failRender();
    // White goes in first, so the parts of newRect that the old mask didn't reach end up white.
    context->setFillColor(gfx::Color::gray(1));
    context->fillRect(gfx::Rect(0, 0, r.width(), r.height()));
    // The old mask's place relative to the new corner: from x 10 to a newRect at x -5 it is drawn
    // at 15.
    if (!gfx::copyGrayValues(*context, *mask.image, sourceRect.offsetBy(-newRect.minX(), -newRect.minY())))
        return failRender();
    auto asset = makeMaskAsset(std::move(*context).intoImage());
    if (!asset) return failRender();
    return std::move(*asset);
}

} // namespace lv
