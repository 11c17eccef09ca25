/*
 * Draws layer rasters, masks and patched snapshots into a graphics context. For a layer, the size
 * on the device picks a reduced level of the image, and the scale left over picks the
 * interpolation. The context is then moved to the layer's centre, so that flip and rotation act
 * about it and the box is drawn around zero. Changes to the context are enclosed in save and
 * restore, on failure too, and the first drawing error goes back to the caller.
 */
#include "model/LayerRasterDrawing.h"

#include "platform/gfx/DownsampleCache.h"

#include <cmath>

namespace lv {

// Looks at the sampling setting alone. interpolationQuality also weighs the actual scale and is
// used for layer rasters.
gfx::InterpolationQuality samplingQuality(LayerSampling sampling)
{
    switch (sampling) {
    case LayerSampling::nearest: return gfx::InterpolationQuality::none;
    case LayerSampling::smooth: return gfx::InterpolationQuality::low;
    case LayerSampling::high: return gfx::InterpolationQuality::high;
    }
    // Reached only by a value outside the enumeration.
    return gfx::InterpolationQuality::high;
}

// Flips first, then rotates, then moves to the centre. Flipping after the rotation would turn the
// layer the other way. The size is not part of this, so callers must draw a box of the layer's
// size centred on zero.
gfx::AffineTransform layerDrawingPlacement(const LayerTransform& t, gfx::Point centre)
{
    return gfx::AffineTransform::scale(t.flipX ? -1 : 1, t.flipY ? -1 : 1)
        .concatenating(gfx::AffineTransform::rotation(t.radians()))
        .concatenating(gfx::AffineTransform::translation(centre.x, centre.y));
}

// The cast relies on equal numbering. The assertions check five modes across the list, so
// inserting or moving a mode in only one enumeration is likely to stop the build.
gfx::BlendMode drawingBlendMode(LayerBlendMode mode)
{
    // The two enumerations list the 24 modes in the same order.
    static_assert(int(LayerBlendMode::colorBurn) == int(gfx::BlendMode::colorBurn));
    static_assert(int(LayerBlendMode::linearDodge) == int(gfx::BlendMode::linearDodge));
    static_assert(int(LayerBlendMode::hardMix) == int(gfx::BlendMode::hardMix));
    static_assert(int(LayerBlendMode::divide) == int(gfx::BlendMode::divide));
    static_assert(int(LayerBlendMode::luminosity) == int(gfx::BlendMode::luminosity));
    return static_cast<gfx::BlendMode>(static_cast<uint8_t>(mode));
}

gfx::InterpolationQuality interpolationQuality(LayerSampling sampling, bool unrotated, double scale)
{
    if (sampling == LayerSampling::nearest) return gfx::InterpolationQuality::none;
    // At one image pixel per device pixel without rotation there is nothing to blend, and
    // interpolating could only soften the image.
    if (unrotated && std::fabs(scale - 1) < 0.001) return gfx::InterpolationQuality::none;
    // Reductions use low quality even when high is asked for. A scale that is not a number fails
    // this comparison and goes on to the tests below.
    if (scale <= 1) return gfx::InterpolationQuality::low;
    if (sampling == LayerSampling::smooth) return gfx::InterpolationQuality::low;
    return gfx::InterpolationQuality::high; // High quality enlarged, or a scale that is not a number
}

// The length that one horizontal unit has on the device. A rotation does not affect it: with scale
// 2 turned by 90 degrees, a is 0 and b is 2, which gives 2. Vertical scale is not measured.
double deviceScale(const gfx::Context& context)
{
    const gfx::AffineTransform& t = context.transform();
    return std::hypot(t.a, t.b);
}

DownsampledSource downsampledDrawingSource(const gfx::ImageRef& image, LayerSampling sampling, double displayWidth,
                                           double deviceScale)
{
    // Nearest sampling has to show the original pixels, so it never takes a reduced level.
    if (!image || sampling == LayerSampling::nearest) return {image, 0, 1, 1};
    const double scale = displayWidth * deviceScale / std::max(image->width(), 1);
    const gfx::DownsampleCache::Level got = gfx::DownsampleCache::shared().imageForScale(image, scale);
    if (got.level == 0) return {got.image, 0, 1, 1};
    const double k = std::ldexp(1.0, got.level);
    // A level's size is a whole number, so scaled back up it may miss the original slightly. For a
    // 1001 pixel wide image with a level 2 image 251 wide, the ratio is 251 * 4 / 1001, about
    // 1.003. Callers stretch the drawn box by it to keep the picture in register.
    return {got.image, got.level, got.image->width() * k / std::max(image->width(), 1),
            got.image->height() * k / std::max(image->height(), 1)};
}

// sizeScale applies to the layer's size only; centre must already be in the context's units.
// Without a raster nothing is drawn and the call succeeds.
Expected<void, gfx::ImageError> drawLayerRaster(const gfx::ImageRef& raster, const LayerTransform& transform,
                                                LayerBlendMode mode, const gfx::ImageRef& mask, gfx::Context& context,
                                                gfx::Point centre, double sizeScale, double alpha)
{
    if (!raster) return {};
    const double w = transform.size.width * sizeScale, h = transform.size.height * sizeScale;
    const double scale = deviceScale(context);
    const DownsampledSource source = downsampledDrawingSource(raster, transform.sampling, w, scale);
    // The mask picks its own level, as its pixel size can differ from the raster's. Its ratios are
    // kept apart for the same reason.
    const DownsampledSource maskSource = mask ? downsampledDrawingSource(mask, transform.sampling, w, scale) : DownsampledSource{};
    context.save();
    context.setAlpha(alpha);
    context.setBlendMode(drawingBlendMode(mode));
    // Device pixels per pixel of the chosen level, not of the original. A 4000 pixel raster shown
    // 1000 wide at device scale 1 has scale 0.25; drawn from level 1 that becomes 0.5, from level
    // 2 it becomes 1.
    const double effectiveScale = scale * w / std::max(raster->width(), 1) * std::ldexp(1.0, source.level);
    context.setInterpolationQuality(interpolationQuality(transform.sampling, transform.radians() == 0.0, effectiveScale));
    context.setShouldAntialias(transform.sampling != LayerSampling::nearest);
    context.concat(layerDrawingPlacement(transform, centre));
    // The layer box is (−w/2, −h/2, w, h); a level is anchored at its top-left
    // corner and stretched right and down by its ratios.
    Expected<void, gfx::ImageError> result;
    if (maskSource.image)
        result = context.clipToMask(gfx::Rect(-w / 2, -h / 2, w * maskSource.widthRatio, h * maskSource.heightRatio),
                                    *maskSource.image);
    // If clipping to the mask failed, the raster is not drawn, since it would appear unmasked. The
    // restore below still runs.
    if (result) result = context.drawImage(*source.image, gfx::Rect(-w / 2, -h / 2, w * source.widthRatio, h * source.heightRatio));
    context.restore();
    return result;
}

// Paints the mask as white through a clip, at the transform's own place in the document. Areas the
// mask hides keep what the context already held.
Expected<void, gfx::ImageError> drawLayerMask(const gfx::ImageRef& mask, const LayerTransform& transform, gfx::Context& context)
{
    if (!mask) return {};
    context.save();
    context.setInterpolationQuality(samplingQuality(transform.sampling));
    context.setShouldAntialias(transform.sampling != LayerSampling::nearest);
    const double w = transform.size.width, h = transform.size.height;
    context.concat(layerDrawingPlacement(transform, {transform.origin.x + w * 0.5, transform.origin.y + h * 0.5}));
    auto clipped = context.clipToMask(gfx::Rect(-w / 2, -h / 2, w, h), *mask);
    if (clipped) {
        context.setFillColor(gfx::Color::gray(1));
        context.fillRect(gfx::Rect(-w / 2, -h / 2, w, h));
    }
    context.restore();
    return clipped;
}

// Maps a rectangle from snapshot pixels into the destination by proportion. With a 200 by 100
// snapshot and a destination at (10, 0) sized 100 by 50, the rectangle at (50, 20) sized 40 by 10
// lands at (35, 10) sized 20 by 5.
gfx::Rect snapshotRectInDestination(const RasterSnapshot& snapshot, const gfx::Rect& r, const gfx::Rect& D)
{
    const double W = snapshot.width(), H = snapshot.height();
    return gfx::Rect(D.minX() + D.width() * (r.minX() / W), D.minY() + D.height() * (r.minY() / H), r.width() / W * D.width(),
                     r.height() / H * D.height());
}

// Draws the base around the patches, then each patch in its own place. A replacement base takes
// the place of the snapshot's own; with neither, only the patches are drawn. After an error,
// whatever was drawn before it stays in the context.
Expected<void, gfx::ImageError> drawRasterSnapshot(const RasterSnapshot* snapshot, const gfx::ImageRef& plainImage,
                                                   gfx::Context& context, const gfx::ImageRef& replacementBase,
                                                   const gfx::Rect& destination)
{
    if (!snapshot) {
        if (!plainImage) return {};
        return context.drawImage(*plainImage, destination);
    }
    const gfx::ImageRef& base = replacementBase ? replacementBase : snapshot->base();
    if (base) {
        // The destination minus every patch, by the even-odd rule.
        gfx::Path outside;
        outside.addRect(destination);
        // A point in a patch lies in two rectangles, an even count, and is left out, so the base
        // cannot show through a translucent patch. This counts on patches that do not overlap and
        // that lie within the destination.
        for (const BrushPatch& p : snapshot->patches()) outside.addRect(snapshotRectInDestination(*snapshot, p.rect, destination));
        context.save();
        context.clipToPath(outside, gfx::FillRule::evenOdd);
        auto drawn = context.drawImage(*base, snapshotRectInDestination(*snapshot, snapshot->baseRect(), destination));
        context.restore();
        if (!drawn) return drawn;
    }
    // Read after the restore above, so it is the caller's clip and not the one with the patches
    // cut out. Patches outside it are skipped.
    const gfx::Rect visible = context.clipBoundingBox();
    for (const BrushPatch& p : snapshot->patches()) {
        const gfx::Rect dest = snapshotRectInDestination(*snapshot, p.rect, destination);
        if (!dest.intersects(visible)) continue;
        context.save();
        context.clipToRect(dest);
        auto drawn = context.drawImage(*p.image, dest);
        context.restore();
        if (!drawn) return drawn;
    }
    return {};
}

} // namespace lv
