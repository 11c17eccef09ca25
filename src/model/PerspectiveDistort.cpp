#include "model/PerspectiveDistort.h"

#include "model/DocumentErrorMessages.h"
#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>

namespace lv {

namespace {

constexpr double maxDistortSide = 30'000;
constexpr double maxDistortPixels = 200'000'000;

// A projective map as a 3 × 3 matrix acting on (x, y, 1).
struct Projective {
    double m[3][3];

    gfx::Point apply(gfx::Point p, bool& inFront) const
    {
        const double w = m[2][0] * p.x + m[2][1] * p.y + m[2][2];
        inFront = w > 0 && std::isfinite(w);
        return {(m[0][0] * p.x + m[0][1] * p.y + m[0][2]) / w, (m[1][0] * p.x + m[1][1] * p.y + m[1][2]) / w};
    }

    std::optional<Projective> inverted() const
    {
        const auto& a = m;
        const double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
        const double c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
        const double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
        const double det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
        if (det == 0 || !std::isfinite(det)) return std::nullopt;
        const double k = 1 / det;
        Projective inv{{{c00 * k, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k},
                        {c01 * k, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k},
                        {c02 * k, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k}}};
        // The exact inverse: a point the forward map sends with weight w comes
        // back with weight 1 / w, so points in front keep a positive weight.
        return inv;
    }
};

// The map of the unit square onto the quadrilateral: (0, 0), (1, 0), (1, 1)
// and (0, 1) go to q[0], q[1], q[2] and q[3].
std::optional<Projective> squareToQuad(const std::array<gfx::Point, 4>& q)
{
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dx3 = q[0].x - q[1].x + q[2].x - q[3].x;
    const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, dy3 = q[0].y - q[1].y + q[2].y - q[3].y;
    const double den = dx1 * dy2 - dx2 * dy1;
    if (den == 0 || !std::isfinite(den)) return std::nullopt;
    const double g = (dx3 * dy2 - dx2 * dy3) / den;
    const double h = (dx1 * dy3 - dx3 * dy1) / den;
    return Projective{{{q[1].x - q[0].x + g * q[1].x, q[3].x - q[0].x + h * q[3].x, q[0].x},
                       {q[1].y - q[0].y + g * q[1].y, q[3].y - q[0].y + h * q[3].y, q[0].y},
                       {g, h, 1}}};
}

DistortError failure(DistortError::Code code)
{
    switch (code) {
    case DistortError::Code::invalid: return {code, invalidProjectMessage()};
    case DistortError::Code::tooLarge: return {code, tooLargeProjectMessage()};
    case DistortError::Code::render: break;
    }
    return {DistortError::Code::render, gfx::renderFailedMessage};
}

// Reads pixel (x, y) of the image, the edge repeated beyond the border,
// with bilinear weights or from the nearest pixel.
void samplePixel(const gfx::PixelView& src, int bpp, double x, double y, bool nearest, uint8_t* out)
{
    const auto clampX = [&](int64_t i) { return static_cast<int>(std::clamp<int64_t>(i, 0, src.width - 1)); };
    const auto clampY = [&](int64_t j) { return static_cast<int>(std::clamp<int64_t>(j, 0, src.height - 1)); };
    if (nearest) {
        const uint8_t* p = src.row(clampY(static_cast<int64_t>(std::floor(y)))) +
                           static_cast<size_t>(clampX(static_cast<int64_t>(std::floor(x)))) * bpp;
        std::copy(p, p + bpp, out);
        return;
    }
    const double fx = x - 0.5, fy = y - 0.5;
    const double x0 = std::floor(fx), y0 = std::floor(fy);
    const double tx = fx - x0, ty = fy - y0;
    const int ix0 = clampX(static_cast<int64_t>(x0)), ix1 = clampX(static_cast<int64_t>(x0) + 1);
    const int iy0 = clampY(static_cast<int64_t>(y0)), iy1 = clampY(static_cast<int64_t>(y0) + 1);
    const uint8_t* r0 = src.row(iy0);
    const uint8_t* r1 = src.row(iy1);
    for (int c = 0; c < bpp; ++c) {
        const double top = r0[ix0 * bpp + c] * (1 - tx) + r0[ix1 * bpp + c] * tx;
        const double bottom = r1[ix0 * bpp + c] * (1 - tx) + r1[ix1 * bpp + c] * tx;
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(top * (1 - ty) + bottom * ty), 0L, 255L));
    }
}

} // namespace

Expected<DistortedRaster, DistortError> renderPerspectiveDistort(const gfx::ImageRef& image, const LayerTransform& frame,
                                                                 const std::array<gfx::Point, 4>& corners, bool isMask,
                                                                 std::optional<int> longestSide)
{
    double minX = corners[0].x, minY = corners[0].y, maxX = minX, maxY = minY;
    for (const gfx::Point& c : corners) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || std::fabs(c.x) > maxTransformOrigin ||
            std::fabs(c.y) > maxTransformOrigin)
            return unexpected(failure(DistortError::Code::invalid));
        minX = std::min(minX, c.x), minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x), maxY = std::max(maxY, c.y);
    }
    LayerTransform box;
    box.origin = {std::floor(minX), std::floor(minY)};
    box.size = {std::ceil(maxX) - box.origin.x, std::ceil(maxY) - box.origin.y};
    box.sampling = frame.sampling;
    const double boxWidth = box.size.width, boxHeight = box.size.height;
    if (boxWidth < 1 || boxHeight < 1 || boxWidth > maxDistortSide || boxHeight > maxDistortSide ||
        boxWidth * boxHeight > maxDistortPixels)
        return unexpected(failure(DistortError::Code::tooLarge));
    if (!image) return unexpected(failure(DistortError::Code::render));
    if (isMask && image->width() <= 1 && image->height() <= 1) return DistortedRaster{image, box};

    const auto toQuad = squareToQuad(corners);
    const auto fromQuad = toQuad ? toQuad->inverted() : std::nullopt;
    const auto documentToPixel = frame.affineTransform(image->width(), image->height()).inverted();
    const auto source = image->tryPixels();
    if (!fromQuad || !documentToPixel || !source) return unexpected(failure(DistortError::Code::render));

    double scale = 1;
    if (longestSide) scale = std::min(1.0, std::max(*longestSide, 1) / std::max(boxWidth, boxHeight));
    const int64_t width = std::max<int64_t>(1, std::llround(boxWidth * scale));
    const int64_t height = std::max<int64_t>(1, std::llround(boxHeight * scale));
    auto bitmap = gfx::Bitmap::make(width, height, image->format());
    if (!bitmap) return unexpected(failure(DistortError::Code::render));

    const int bpp = gfx::bytesPerPixel(image->format());
    const bool nearest = frame.sampling == LayerSampling::nearest;
    const double stepX = boxWidth / double(width), stepY = boxHeight / double(height);
    gfx::forEachRowRegion(uint64_t(width), uint64_t(height), gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* row = bitmap->row(static_cast<int>(y));
            for (int64_t x = 0; x < width; ++x) {
                const gfx::Point q{box.origin.x + (double(x) + 0.5) * stepX, box.origin.y + (double(y) + 0.5) * stepY};
                bool inFront = false;
                const gfx::Point uv = fromQuad->apply(q, inFront);
                if (!inFront || !(uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1)) continue;
                const gfx::Point p = documentToPixel->apply(frame.documentPoint(uv.x, uv.y));
                samplePixel(*source, bpp, p.x, p.y, nearest, row + x * bpp);
            }
        }
    });
    return DistortedRaster{std::move(*bitmap).intoImage(), box};
}

Expected<gfx::ImageRef, DistortError> whiteOutsideQuad(const DistortedRaster& warped,
                                                       const std::array<gfx::Point, 4>& corners)
{
    if (!warped.image) return unexpected(failure(DistortError::Code::render));
    const int width = warped.image->width(), height = warped.image->height();
    auto context = gfx::makeBitmapContext(width, height, true);
    if (!context) return unexpected(failure(DistortError::Code::render));
    context->setFillColor(gfx::Color::gray(1));
    context->fillRect(gfx::Rect(0, 0, width, height));
    const double sx = width / warped.frame.size.width, sy = height / warped.frame.size.height;
    gfx::Path quad;
    for (size_t i = 0; i < corners.size(); ++i) {
        const gfx::Point p{(corners[i].x - warped.frame.origin.x) * sx, (corners[i].y - warped.frame.origin.y) * sy};
        if (i == 0) quad.moveTo(p);
        else quad.lineTo(p);
    }
    quad.closeSubpath();
    context->clipToPath(quad, gfx::FillRule::nonZero);
    if (!gfx::copyGrayValues(*context, *warped.image, gfx::Rect(0, 0, width, height)))
        return unexpected(failure(DistortError::Code::render));
    return std::move(*context).intoImage();
}

} // namespace lv
