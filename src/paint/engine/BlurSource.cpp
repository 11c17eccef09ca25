/*
 * Turns the pixels a stroke targets into a padded copy, reduced if need be, that can be blurred
 * one rectangle at a time. makeBlurSource takes the blur from document pixels to raster pixels and
 * then to the copy's pixels, draws the target into the copy inside its margin, and wraps the copy
 * in a BlurredPieces. The render function it returns shares that object, so nothing is blurred
 * until a rectangle is asked for.
 */
#include "paint/engine/BlurSource.h"

#include "detail/StrokePixels.h"
#include "kernels/blur/GaussianBlur.h"
#include "model/MaskPlacement.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace lv {

namespace {

// Renders blurred pieces of the copy: each piece is cut with the blur's reach
// around it, blurred with the copy's edge rule, and cropped back.
struct BlurredPieces {
    gfx::ImageRef copy;
    double sigma = 0;
    bool mask = false;

    gfx::ImageRef render(const gfx::IntRect& wanted) const
    {
        const gfx::IntRect whole{0, 0, copy->width(), copy->height()};
        const gfx::IntRect piece = wanted.intersection(whole);
        if (piece.isEmpty()) return nullptr;
        // With sigma 2 this is 7 + 1 = 8 pixels on each side. Without them the piece's border
        // would be blurred against the edge rule instead of its real neighbours, and seams would
        // show between pieces.
        const int64_t reach = int64_t(std::ceil(3.5 * sigma)) + 1;
        const gfx::IntRect cut = gfx::IntRect{piece.x - reach, piece.y - reach, piece.width + 2 * reach,
                                              piece.height + 2 * reach}
                                     .intersection(whole);
        auto pixels = copy->tryPixels();
        if (!pixels) return nullptr;
        const size_t bpp = size_t(gfx::bytesPerPixel(copy->format()));
        const gfx::PixelView source{pixels->row(uint64_t(cut.y)) + size_t(cut.x) * bpp, uint64_t(cut.width),
                                    uint64_t(cut.height), pixels->rowBytes, copy->format()};
        auto blurred = gfx::Bitmap::make(cut.width, cut.height, copy->format());
        if (!blurred) return nullptr;
        // A mask repeats its edge beyond the copy; a layer fades to transparency.
        if (!kernels::gaussianBlur(source, blurred->mutableView(), sigma,
                                   mask ? kernels::BlurEdges::extend : kernels::BlurEdges::transparent))
            return nullptr;
        const gfx::PixelView all = blurred->view();
        // The offset is smaller than reach where the cut was clipped: a piece at x 3 with reach 8
        // is cut from 0, so it starts 3 pixels in.
        const gfx::PixelView inner{all.row(uint64_t(piece.y - cut.y)) + size_t(piece.x - cut.x) * bpp,
                                   uint64_t(piece.width), uint64_t(piece.height), all.rowBytes, all.format};
        auto image = gfx::Image::copyOf(inner);
        return image ? *image : nullptr;
    }
};

} // namespace

std::optional<BlurSource> makeBlurSource(const BrushStroke& stroke, double blurRadius, int64_t documentWidth,
                                         int64_t documentHeight)
{
    const gfx::ImageRef image = stroke.source();
    if (!image) return std::nullopt;
    const gfx::AffineTransform& m = stroke.pixelToDocument();
    // Document pixels per raster pixel, from the area scale. A target drawn at twice its size has
    // determinant 4 and s 2, so a radius of 10 becomes a sigma of 5. The floor keeps the division
    // below finite for a collapsed transform.
    const double s = std::max(std::sqrt(std::fabs(m.a * m.d - m.b * m.c)), 0.000001);
    const gfx::Rect& S = stroke.sourceRect();
    const double radius = std::isfinite(blurRadius) ? std::clamp(blurRadius, 0.5, 50.0) : 0.5;
    const double sigma = std::min(std::max(S.width(), S.height()) * 0.5, radius / s);
    // Sigma 5 gives 15 raster pixels on each side, so M is 30 wider and 30 higher than S.
    const int64_t margin = int64_t(std::ceil(3 * sigma));
    const gfx::Rect M = S.insetBy(-double(margin), -double(margin));

    double budget = 16'000'000;
    if (documentWidth > 0 && documentHeight > 0)
        budget = std::clamp(4.0 * double(documentWidth) * double(documentHeight), 16'000'000.0, 200'000'000.0);
    // The root is taken because k scales both sides: 64,000,000 pixels against a budget of
    // 16,000,000 give 0.5. The copy is not enlarged when the budget leaves room.
    const double k = std::min(std::sqrt(budget / (M.width() * M.height())), 1.0);
    const int64_t w = std::max<int64_t>(int64_t(std::ceil(M.width() * k)), 1);
    const int64_t h = std::max<int64_t>(int64_t(std::ceil(M.height() * k)), 1);
    const bool mask = stroke.isMask();
    auto context = gfx::makeBitmapContext(w, h, mask);
    if (!context) return std::nullopt;
    context->setInterpolationQuality(gfx::InterpolationQuality::none);
    context->setShouldAntialias(false);
    const ImageLayer& layer = stroke.layer();
    // The margin takes the mask's border value, so blurring near the mask's edge mixes in what the
    // mask stands for outside its pixels.
    if (mask && layer.mask && layer.mask->asset.image) {
        context->setFillColor(gfx::Color::gray(maskBorderFillValue(*layer.mask)));
        context->fillRect(gfx::Rect(0, 0, double(w), double(h)));
    }
    const gfx::Rect into(double(margin) * k, double(margin) * k, S.width() * k, S.height() * k);
    if (mask) {
        if (!gfx::copyGrayValues(*context, *image, into)) return std::nullopt;
    } else {
        // Replaces the destination, alpha included, instead of blending over it.
        context->setBlendMode(gfx::BlendMode::copy);
        if (!context->drawImage(*image, into)) return std::nullopt;
    }
    auto copy = std::move(*context).intoImage();
    if (!copy) return std::nullopt;

    // Sigma shrinks with the copy, 5 becoming 2.5 at k 0.5, so the blur keeps its size in the
    // document.
    const auto pieces = std::make_shared<BlurredPieces>(BlurredPieces{copy, sigma * k, mask});
    BlurSource source;
    source.clone = CloneSource{copy, M, true};
    source.render = [pieces](const gfx::IntRect& rect) { return pieces->render(rect); };
    source.sigma = sigma * k;
    source.margin = margin;
    source.scale = k;
    return source;
}

} // namespace lv
