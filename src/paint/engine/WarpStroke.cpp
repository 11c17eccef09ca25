/*
 * Draws a layer into a document-sized bitmap, then distorts that bitmap along the pointer's path
 * in evenly spaced steps. Pointer positions enter through addPoint, which cuts the way from the
 * last taken point into short moves and hands each to step; step passes it to the provider if
 * there is one, else to the processor kernels. With a provider the bitmap falls behind until
 * currentImage reads it back. The image made there is kept until further steps make it stale. A
 * smudge needs its first point to fill the carried pixels before any step can use them.
 */
#include "paint/engine/WarpStroke.h"

#include "kernels/paint/WarpKernels.h"
#include "platform/gfx/Context.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv {

namespace {

// High quality is used just for enlarging; at scale 1 or below it falls back to low. The final
// return covers a value outside the listed cases.
gfx::InterpolationQuality qualityFor(const LayerTransform& placement, double scale)
{
    switch (placement.sampling) {
    case LayerSampling::nearest: return gfx::InterpolationQuality::none;
    case LayerSampling::smooth: return gfx::InterpolationQuality::low;
    case LayerSampling::high: return scale > 1 ? gfx::InterpolationQuality::high : gfx::InterpolationQuality::low;
    }
    return gfx::InterpolationQuality::low;
}

// NaN would pass through std::clamp unchanged, so it is caught first. Infinity also takes the
// fallback, not the upper limit: an infinite diameter becomes 2.
double clampedOr(double v, double lo, double hi, double fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

} // namespace

WarpStroke::~WarpStroke() = default;

Expected<std::unique_ptr<WarpStroke>, PaintError> WarpStroke::make(const ImageLayer& layer, WarpMode mode, double diameter,
                                                                   double hardness, double strength, int64_t width,
                                                                   int64_t height, const LayerTransform& placement,
                                                                   int64_t memoryLimit, WarpProvider* provider,
                                                                   const WarpProviderFactory& factory)
{
    if (width < 1 || height < 1) return unexpected(PaintError::tooLarge());
    // Multiplied in double so that huge sizes cannot overflow. At 8 bytes a pixel, 8192 × 8192
    // needs 512 MiB; with a provider, at 32, it needs 2 GiB.
    if (double(width) * double(height) * double(bytesPerPixel(provider != nullptr)) > double(memoryLimit))
        return unexpected(PaintError::render());
    std::unique_ptr<WarpStroke> s(new WarpStroke());
    s->layer_ = layer;
    s->mode_ = mode;
    s->diameter_ = clampedOr(diameter, 2, 1e6, 2);
    s->hardness_ = clampedOr(hardness, 0, 0.98, 0);
    s->strength_ = clampedOr(strength, 0.01, 1, 1);
    s->width_ = width;
    s->height_ = height;
    s->provider_ = provider;

    auto context = gfx::Context::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(PaintError::render());
    const gfx::ImageRef image = layer.asset ? layer.asset->image : nullptr;
    // A layer without an image, or with an invalid placement, is not an error: the stroke starts
    // on the bitmap with nothing drawn.
    if (image && placement.isValid()) {
        // Taken from the width alone; fabs allows for a negative width and max keeps the divisor
        // above zero.
        const double scale = std::fabs(placement.size.width) / std::max(1, image->width());
        context->concat(placement.affineTransform(image->width(), image->height()));
        context->setInterpolationQuality(qualityFor(placement, scale));
        context->setShouldAntialias(placement.sampling != LayerSampling::nearest);
        if (!context->drawImage(*image, gfx::Rect(0, 0, image->width(), image->height())))
            return unexpected(PaintError::render());
    }
    s->pixels_ = std::move(context->bitmap());
    // A provider only where its copies fit the limit too; else the processor.
    if (!provider && factory && double(width) * double(height) * double(bytesPerPixel(true)) <= double(memoryLimit)) {
        // Must follow the move into pixels_, whose view the factory receives. A provider passed by
        // the caller is not owned and has to outlive the stroke.
        s->ownedProvider_ = factory(s->pixels_.view());
        s->provider_ = s->ownedProvider_.get();
    }
    return s;
}

// Rounded up so that the whole brush fits: diameter 5 gives 3, while the weight radius stays 2.5.
int64_t WarpStroke::radius() const { return int64_t(std::ceil(diameter_ * 0.5)); }

void WarpStroke::step(gfx::Point from, gfx::Point to)
{
    kernels::WarpBrush brush;
    brush.centerX = int64_t(std::round(to.x));
    brush.centerY = int64_t(std::round(to.y));
    brush.radius = radius();
    brush.weightRadius = float(diameter_ * 0.5);
    brush.hardness = float(hardness_);
    brush.strength = float(strength_);
    const WarpProvider::Dab dab{brush.centerX, brush.centerY, brush.radius, brush.weightRadius, brush.hardness,
                                brush.strength};
    // Smudging needs just the new centre, as the carried pixels hold what came before; pushing
    // also needs the direction and length of the move.
    if (mode_ == WarpMode::smudge) {
        if (provider_)
            provider_->smudge(dab);
        else
            kernels::smudgePixels(pixels_.mutableView(), brush, carried_.data());
    } else if (provider_) {
        provider_->push(dab, from, to);
    } else {
        // The kernel gets the move already scaled, so 10 pixels at strength 0.5 push by 5. The
        // provider gets the raw points, with the strength in the dab.
        const float moveX = float(strength_) * float(to.x - from.x), moveY = float(strength_) * float(to.y - from.y);
        kernels::pushPixels(pixels_.mutableView(), brush, moveX, moveY, scratch_);
    }
    // Covers the brush, the length of the move and a margin of 3: radius 10 and a move of 1 give a
    // reach of 14, a square of 28. It is cut to the document and joined to the earlier steps of
    // this point.
    const double reach = double(brush.radius) + std::hypot(to.x - from.x, to.y - from.y) + 3;
    const gfx::Rect touched = gfx::Rect(double(brush.centerX) - reach, double(brush.centerY) - reach, 2 * reach, 2 * reach)
                                  .intersection(gfx::Rect(0, 0, double(width_), double(height_)));
    if (!touched.isEmpty()) dirty_ = dirty_ ? dirty_->unionWith(touched) : touched;
}

void WarpStroke::addPoint(gfx::Point p)
{
    // Refused before anything changes, so the last dirty area stays. The limit also keeps the
    // rounding to integers and the step count in range.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e7 || std::fabs(p.y) > 1e7) return;
    dirty_.reset();
    if (!last_) {
        last_ = p;
        if (mode_ == WarpMode::smudge) {
            const int64_t r = radius();
            kernels::WarpBrush brush;
            brush.centerX = int64_t(std::round(p.x));
            brush.centerY = int64_t(std::round(p.y));
            brush.radius = r;
            if (provider_) {
                provider_->pickUp({brush.centerX, brush.centerY, r, float(diameter_ * 0.5), float(hardness_),
                                   float(strength_)});
                provider_->flush();
            } else {
                // A square of 2r + 1 pixels a side with four floats each: r = 10 gives 21 × 21 × 4
                // = 1764. Steps use the same radius, since the diameter is fixed after make.
                carried_.assign(size_t((2 * r + 1) * (2 * r + 1) * 4), 0.0f);
                kernels::pickUpPixels(pixels_.view(), brush, carried_.data());
            }
        }
        return;
    }
    const double spacing = std::max(diameter_ * (mode_ == WarpMode::smudge ? 0.005 : 0.025), 1.0);
    const double dx = p.x - last_->x, dy = p.y - last_->y, length = std::hypot(dx, dy);
    // last_ stays where it is, so small movements add up until they reach the spacing.
    if (length < spacing) return;
    // Rounding up keeps each step within the spacing and ends the last one at p: length 10 at
    // spacing 4 gives 3 steps of about 3.33.
    const int64_t n = int64_t(std::ceil(length / spacing));
    gfx::Point previous = *last_;
    for (int64_t i = 1; i <= n; ++i) {
        const double t = double(i) / double(n);
        const gfx::Point q{last_->x + dx * t, last_->y + dy * t};
        step(previous, q);
        points_.push_back(q);
        previous = q;
    }
    last_ = p;
    // Sent once after all the steps of this point, not after each.
    if (provider_) provider_->flush();
    image_.reset();
}

gfx::ImageRef WarpStroke::currentImage()
{
    if (image_) return image_;
    // A failed read leaves image_ null, so the next call tries again.
    if (provider_ && !provider_->readBack(pixels_.mutableView())) return nullptr;
    auto copy = pixels_.makeImage();
    if (!copy) return nullptr;
    image_ = *copy;
    return image_;
}

} // namespace lv
