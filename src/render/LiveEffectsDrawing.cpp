/*
 * Keeps one effects surface in the canvas state and feeds it the current stroke. activeEffects
 * decides whether there is anything to render, matchingSurface reuses or replaces the kept
 * surface, and strokeEffectsSurface or placedMaskEffectsSurface then updates it and returns it.
 * The returned pointer belongs to state.strokeSurface, so it must not be used after a later call
 * has replaced that surface. For mask strokes the surface also receives a callback that yields the
 * mask's gray values over a requested rectangle.
 */
#include "render/LiveEffectsDrawing.h"

#include "platform/gfx/RasterHelpers.h"

namespace lv {

namespace {

// The kept surface when it renders the same layer, effects, grid and source
// rectangle; else a new one (or none).
LiveEffectsSurface* matchingSurface(CanvasDrawingState& state, const LiveEffectsSurfaceFactory& make, const Uuid& layerID,
                                    const LayerEffects& effects, gfx::Size grid, const gfx::Rect& sourceRect)
{
    LiveEffectsSurface* kept = state.strokeSurface.get();
    if (kept && kept->layerID == layerID && kept->effects == effects && kept->grid == grid && kept->sourceRect == sourceRect)
        return kept;
    // The old surface is let go even when no new one can be made. The state then holds null, and
    // the next call tries again.
    state.strokeSurface = make ? make(layerID, effects, grid, sourceRect) : nullptr;
    return state.strokeSurface.get();
}

// A gray bitmap of a grid rectangle in y-down grid coordinates.
std::optional<gfx::Context> coverageBitmap(const gfx::Rect& r)
{
    // The casts cut off fractions, so a width of 10.9 gives 10 columns; the rectangle should lie
    // on whole pixels.
    const auto w = static_cast<int64_t>(r.width()), h = static_cast<int64_t>(r.height());
    auto context = gfx::makeBitmapContext(w, h, true);
    if (!context) return std::nullopt;
    // Lets the callers draw in grid coordinates: for a rectangle starting at (64, 32), grid pixel
    // (64, 32) lands on the bitmap's first pixel.
    context->translate(-r.minX(), -r.minY());
    return std::move(*context);
}

} // namespace

std::optional<LayerEffects> activeEffects(const ImageLayer& displayed)
{
    if (!displayed.effects) return std::nullopt;
    LayerEffects active = displayed.effects->enabledOnly();
    if (active.isEmpty() || !active.isValid()) return std::nullopt;
    return active;
}

LiveEffectsSurface* strokeEffectsSurface(CanvasDrawingState& state, const LiveEffectsSurfaceFactory& make,
                                         const ImageLayer& displayed, const LiveStroke& stroke,
                                         const gfx::ImageRef& layerMask)
{
    const auto effects = activeEffects(displayed);
    if (!effects) return nullptr;
    // The grid is the stroke's own pixel grid here, not the layer image's, and sourceRect is part
    // of the match because it can change while the grid stays the same.
    LiveEffectsSurface* surface = matchingSurface(state, make, displayed.id, *effects,
                                                  gfx::Size{double(stroke.width), double(stroke.height)}, stroke.sourceRect);
    if (!surface) return nullptr;
    const gfx::ImageRef pixels = stroke.layer.asset ? stroke.layer.asset->image : nullptr;
    if (stroke.isMask) {
        // These copies let the callback capture by value just what it needs, so it does not depend
        // on the stroke still existing when it is called.
        const gfx::ImageRef storedMask = stroke.layer.mask ? stroke.layer.mask->asset.image : nullptr;
        const double background = stroke.maskBackground;
        const gfx::Rect sourceRect = stroke.sourceRect;
        const std::vector<BrushPatch> patches = stroke.patches;
        // The patches are mask paint, so the list of pixel patches stays empty. The identity
        // transform says that stroke pixels and grid pixels are the same.
        surface->update(pixels, {}, nullptr,
                        LiveEffectsSurface::MaskStroke{patches, gfx::AffineTransform::identity(), [=](const gfx::Rect& r) {
                                                           return maskStrokeCoverage(r, background, storedMask, sourceRect, patches);
                                                       }});
    } else {
        surface->update(pixels, stroke.patches, layerMask, std::nullopt);
    }
    return surface;
}

LiveEffectsSurface* placedMaskEffectsSurface(CanvasDrawingState& state, const LiveEffectsSurfaceFactory& make,
                                             const ImageLayer& displayed, const LiveStroke& stroke,
                                             const gfx::ImageRef& liveMask)
{
    const auto effects = activeEffects(displayed);
    const gfx::ImageRef pixels = stroke.layer.asset ? stroke.layer.asset->image : nullptr;
    if (!effects || !pixels) return nullptr;
    // Unlike in strokeEffectsSurface, the grid is the layer image's. The stroke has a frame of its
    // own, so its patches need a transform to reach this grid.
    const gfx::Size grid{double(pixels->width()), double(pixels->height())};
    LiveEffectsSurface* surface = matchingSurface(state, make, displayed.id, *effects, grid, gfx::Rect(0, 0, grid.width, grid.height));
    if (!surface) return nullptr;
    // Stroke pixel to document, then document to layer-image pixel.
    const auto toImage = stroke.layer.transform.affineTransform(grid.width, grid.height).inverted();
    // A transform that cannot be inverted, such as one with a zero side, gives no way back to
    // image pixels and so no surface.
    if (!toImage) return nullptr;
    // For an unrotated layer at the document's origin shown at twice its image size, a stroke
    // pixel that lies at (100, 40) in the document reaches grid position (50, 20).
    const gfx::AffineTransform toGrid =
        stroke.paintTransform.affineTransform(double(stroke.width), double(stroke.height)).concatenating(*toImage);
    surface->update(pixels, {}, nullptr,
                    LiveEffectsSurface::MaskStroke{stroke.patches, toGrid,
                                                   [=](const gfx::Rect& r) { return liveMaskCoverage(r, liveMask, grid); }});
    return surface;
}

gfx::ImageRef maskStrokeCoverage(const gfx::Rect& r, double maskBackground, const gfx::ImageRef& storedMask,
                                 const gfx::Rect& sourceRect, const std::vector<BrushPatch>& patches)
{
    auto context = coverageBitmap(r);
    if (!context) return nullptr;
    // The order matters, since each step covers the one before: background, stored mask, then the
    // patches in list order, so a later patch wins where two overlap.
    context->setFillColor(gfx::Color::gray(maskBackground));
    context->fillRect(r);
    if (storedMask) (void)gfx::copyGrayValues(*context, *storedMask, sourceRect);
    for (const BrushPatch& p : patches)
        if (p.rect.intersects(r)) (void)gfx::copyGrayValues(*context, *p.image, p.rect);
    return std::move(*context).intoImage();
}

ImageLayer withPreviewedPixels(const ImageLayer& layer, const gfx::ImageRef& previewed)
{
    ImageLayer shown = layer;
    if (shown.asset) {
        shown.asset->image = previewed;
        // The snapshot has to go, because drawLayerPixels prefers it to the image and would show
        // the old pixels instead of the preview.
        shown.asset->raster = nullptr;
    }
    return shown;
}

gfx::ImageRef liveMaskCoverage(const gfx::Rect& r, const gfx::ImageRef& liveMask, gfx::Size grid)
{
    auto context = coverageBitmap(r);
    if (!context || !liveMask) return nullptr;
    // The mask may differ in size from the grid, so it is interpolated. It is drawn over the whole
    // grid although the bitmap holds only r, which gives neighbouring rectangles the same scaling.
    context->setInterpolationQuality(gfx::InterpolationQuality::low);
    (void)context->drawImage(*liveMask, gfx::Rect(0, 0, grid.width, grid.height));
    return std::move(*context).intoImage();
}

} // namespace lv
