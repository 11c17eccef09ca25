/*
 * Draws a floating image into a layer's raster and returns a new image, transform and mask.
 * floatingMergeRect first finds the raster's rectangle in layer pixels; mergeFloatingPixels checks
 * its size, copies the old image in, then draws the floating one over it through the layer's
 * inverse transform. If the rectangle is still the old image's, the transform and mask go back as
 * they were; otherwise both are rebuilt for the larger box. A failure at any step returns an error
 * and no partial result.
 */
#include "model/FloatingMerge.h"

#include "model/LayerRasterDrawing.h"
#include "model/MaskPlacement.h"
#include "model/ProjectError.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Thumbnail.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr int64_t maxSide = 30'000;
constexpr int64_t maxPixels = 200'000'000;

FloatingMergeError projectError(FloatingMergeError::Code code, ProjectError::Code projectCode)
{
    return {code, ProjectError::of(projectCode).message()};
}

FloatingMergeError renderError() { return {FloatingMergeError::Code::render, gfx::renderFailedMessage}; }

} // namespace

gfx::IntRect floatingMergeRect(gfx::Size floatingPixels, const LayerTransform& placement, gfx::Size layerPixels,
                               const LayerTransform& layerTransform)
{
    const gfx::AffineTransform F = placement.affineTransform(floatingPixels.width, floatingPixels.height);
    const gfx::AffineTransform L = layerTransform.affineTransform(layerPixels.width, layerPixels.height);
    const auto inverse = L.inverted();
    const gfx::Rect old(0, 0, layerPixels.width, layerPixels.height);
    // A layer transform without an inverse, such as one of zero width, yields the old image's
    // rectangle; mergeFloatingPixels refuses such a layer itself.
    if (!inverse) return {0, 0, int64_t(layerPixels.width), int64_t(layerPixels.height)};
    const gfx::Rect inDocument = F.apply(gfx::Rect(0, 0, floatingPixels.width, floatingPixels.height));
    // The union keeps every old pixel inside. Floating bounds from −10.5 to 40 on a layer 100 wide
    // give −10.5 to 100, rounded outward to −11 to 100, a width of 111.
    const gfx::Rect merged = inverse->apply(inDocument).unionWith(old).integral();
    // Converting a double beyond the int64_t range is undefined; 4e18 lies within it.
    const auto clampSide = [](double v) { return int64_t(std::clamp(v, -4e18, 4e18)); };
    return {clampSide(merged.minX()), clampSide(merged.minY()), clampSide(merged.width()), clampSide(merged.height())};
}

Expected<FloatingMerge, FloatingMergeError> mergeFloatingPixels(const gfx::ImageRef& floating,
                                                                const LayerTransform& placement,
                                                                const ImageLayer& layer)
{
    using Code = FloatingMergeError::Code;
    if (!layer.asset || !layer.asset->image || !floating)
        return unexpected(projectError(Code::invalid, ProjectError::Code::invalid));
    const gfx::ImageRef& image = layer.asset->image;
    const double W = image->width(), H = image->height();
    const gfx::Size floatingSize{double(floating->width()), double(floating->height())};
    const gfx::IntRect R = floatingMergeRect(floatingSize, placement, {W, H}, layer.transform);
    // The sides are tested first, so the product is at most 900,000,000 and cannot overflow.
    if (R.width < 1 || R.height < 1 || R.width > maxSide || R.height > maxSide || R.width * R.height > maxPixels)
        return unexpected(projectError(Code::tooLarge, ProjectError::Code::tooLarge));
    const auto L = layer.transform.affineTransform(W, H);
    const auto inverse = L.inverted();
    if (!inverse) return unexpected(projectError(Code::invalid, ProjectError::Code::invalid));

    auto made = gfx::Context::make(R.width, R.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!made) return unexpected(renderError());
    gfx::Context& context = *made;
    const gfx::Rect oldRect(double(-R.x), double(-R.y), W, H);
    context.save();
    // The offset is in whole pixels and the size unchanged, so without interpolation and blending
    // the old pixels arrive unaltered; R.x = −11 puts them at column 11.
    context.setInterpolationQuality(gfx::InterpolationQuality::none);
    context.setBlendMode(gfx::BlendMode::copy);
    if (!context.drawImage(*image, oldRect)) return unexpected(renderError());
    context.restore();

    // The floating pixels are drawn in document space as the canvas draws a layer.
    context.save();
    // The transform added last applies first: a document point goes through the inverse into layer
    // pixels, then shifts to the raster's corner.
    context.translate(double(-R.x), double(-R.y));
    context.concat(*inverse);
    const gfx::Point centre{placement.origin.x + placement.size.width / 2, placement.origin.y + placement.size.height / 2};
    const auto drawn = drawLayerRaster(floating, placement, LayerBlendMode::normal, nullptr, context, centre, 1, 1);
    context.restore();
    if (!drawn) return unexpected(renderError());

    const auto merged = context.makeImage();
    if (!merged) return unexpected(renderError());
    const auto thumbnail = gfx::makeThumbnail(**merged);
    if (!thumbnail) return unexpected(renderError());

    FloatingMerge result{ImportedImage{*merged, *thumbnail, layer.name, nullptr}, layer.transform, layer.mask};
    const bool grown = !(R.x == 0 && R.y == 0 && R.width == int64_t(W) && R.height == int64_t(H));
    if (!grown) return result;

    // The old pixels keep their place: the new box is the merged rectangle in
    // the layer's own (rotated, mirrored) frame.
    LayerTransform& t = result.transform;
    // The document size of one pixel stays the same: a frame 200 wide for 100 pixels becomes 222
    // for 111.
    t.size = {layer.transform.size.width * double(R.width) / W, layer.transform.size.height * double(R.height) / H};
    // The box turns and mirrors about its centre, so placing the new centre is enough. For R.x =
    // −11 and width 111 it is column 44.5, mapped by the old transform.
    const gfx::Point mid = L.apply(gfx::Point{double(R.x) + double(R.width) / 2, double(R.y) + double(R.height) / 2});
    t.origin = {mid.x - t.size.width / 2, mid.y - t.size.height / 2};

    // A mask that follows the layer shows the new area and keeps its values
    // over the old pixels.
    if (layer.mask && !layer.mask->placement && layer.mask->asset.image) {
        auto gray = gfx::Context::make(R.width, R.height, gfx::PixelFormat::gray8);
        if (!gray) return unexpected(renderError());
        // White fills the new area, then the old area is blackened and painted white through the
        // old mask. Over black, a mask value of 128 comes out as 128; without the black step the
        // old area would stay white.
        gray->setFillColor(gfx::Color::gray(1));
        gray->fillRect(gfx::Rect(0, 0, double(R.width), double(R.height)));
        gray->setInterpolationQuality(gfx::InterpolationQuality::none);
        gray->setFillColor(gfx::Color::gray(0));
        gray->fillRect(oldRect);
        if (!gray->clipToMask(oldRect, *layer.mask->asset.image)) return unexpected(renderError());
        gray->setFillColor(gfx::Color::gray(1));
        gray->fillRect(oldRect);
        auto maskImage = std::move(*gray).intoImage();
        if (!maskImage) return unexpected(renderError());
        auto asset = makeMaskAsset(maskImage);
        if (!asset) return unexpected(FloatingMergeError{Code::render, asset.error().message});
        // Only the asset is replaced; the other fields of the mask keep the values copied from the
        // layer.
        result.mask->asset = std::move(*asset);
    }
    return result;
}

} // namespace lv
