#include "model/PerspectiveDistort.h"

#include "kernels/buffers/BufferKernels.h"
#include "model/DocumentErrorMessages.h"
#include "platform/gfx/PerspectiveWarp.h"
#include "platform/gfx/RasterHelpers.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lv {

namespace {

constexpr double maxDistortSide = 30'000;
constexpr double maxDistortPixels = 200'000'000;

double cross(gfx::Point a, gfx::Point b) { return a.x * b.y - a.y * b.x; }

DistortError failure(DistortError::Code code)
{
    switch (code) {
    case DistortError::Code::invalid: return {code, invalidProjectMessage()};
    case DistortError::Code::tooLarge: return {code, tooLargeProjectMessage()};
    case DistortError::Code::render: break;
    }
    return {DistortError::Code::render, gfx::renderFailedMessage};
}

gfx::Homography homographyOf(const QuadMapping& q)
{
    return gfx::Homography{{{q.a, q.b, q.x0}, {q.d, q.e, q.y0}, {q.g, q.h, 1}}};
}

// Inside the triangle (either winding), edges included.
bool inTriangle(gfx::Point p, gfx::Point a, gfx::Point b, gfx::Point c)
{
    const double d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// The affine map taking the triangle (p0, p1, p2) to (q0, q1, q2).
std::optional<gfx::AffineTransform> triangleMap(gfx::Point p0, gfx::Point p1, gfx::Point p2, gfx::Point q0, gfx::Point q1,
                                                gfx::Point q2)
{
    const double det = cross(p1 - p0, p2 - p0);
    if (std::fabs(det) <= 1e-9) return std::nullopt;
    const gfx::Point u = p1 - p0, v = p2 - p0, du = q1 - q0, dv = q2 - q0;
    // Columns: the images of the unit vectors.
    const double a = (du.x * v.y - dv.x * u.y) / det, c = (dv.x * u.x - du.x * v.x) / det;
    const double b = (du.y * v.y - dv.y * u.y) / det, d = (dv.y * u.x - du.y * v.x) / det;
    gfx::AffineTransform t{a, b, c, d, 0, 0};
    const gfx::Point moved = t.apply(p0);
    t.tx = q0.x - moved.x;
    t.ty = q0.y - moved.y;
    return t;
}

// A concave quad: the two triangles along the diagonal, each an affine map of
// half the picture, read from the nearest pixel.
void drawTriangles(const gfx::PixelView& src, gfx::Bitmap& out, const std::array<gfx::Point, 4>& d)
{
    const double w = double(src.width), h = double(src.height);
    const int bpp = gfx::bytesPerPixel(src.format);
    struct Piece {
        std::array<gfx::Point, 3> image, dest;
    } pieces[] = {{{gfx::Point{0, 0}, {w, 0}, {w, h}}, {d[0], d[1], d[2]}}, {{gfx::Point{0, 0}, {w, h}, {0, h}}, {d[0], d[2], d[3]}}};
    for (const Piece& piece : pieces) {
        const auto back = triangleMap(piece.dest[0], piece.dest[1], piece.dest[2], piece.image[0], piece.image[1], piece.image[2]);
        if (!back) continue;
        gfx::forEachRowRegion(uint64_t(out.width()), uint64_t(out.height()), gfx::RowWork::heavy, [&](const gfx::RowRegion& r) {
            for (uint64_t y = r.first; y < r.end; ++y) {
                uint8_t* row = out.row(int(y));
                for (int x = 0; x < out.width(); ++x) {
                    const gfx::Point p{x + 0.5, double(y) + 0.5};
                    if (!inTriangle(p, piece.dest[0], piece.dest[1], piece.dest[2])) continue;
                    const gfx::Point s = back->apply(p);
                    const auto sx = static_cast<int64_t>(std::clamp(std::floor(s.x), 0.0, w - 1));
                    const auto sy = static_cast<int64_t>(std::clamp(std::floor(s.y), 0.0, h - 1));
                    std::copy_n(src.row(uint64_t(sy)) + sx * bpp, bpp, row + x * bpp);
                }
            }
        });
    }
}

} // namespace

bool isRenderableDistortQuad(std::span<const gfx::Point> c)
{
    if (c.size() != 4) return false;
    for (const gfx::Point& p : c)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > maxTransformOrigin ||
            std::fabs(p.y) > maxTransformOrigin)
            return false;
    return std::fabs(cross(c[1] - c[0], c[2] - c[0])) > 0.01 && std::fabs(cross(c[2] - c[0], c[3] - c[0])) > 0.01;
}

bool isValidDistortQuad(std::span<const gfx::Point> c)
{
    if (!isRenderableDistortQuad(c)) return false;
    int positive = 0, negative = 0;
    for (size_t i = 0; i < 4; ++i) {
        const double turn = cross(c[(i + 1) % 4] - c[i], c[(i + 2) % 4] - c[(i + 1) % 4]);
        if (std::fabs(turn) <= 0.01) return false;
        (turn > 0 ? positive : negative) += 1;
    }
    return positive == 4 || negative == 4;
}

QuadMapping quadMapping(const DistortCorners& p)
{
    const double sx = p[0].x - p[1].x + p[2].x - p[3].x, sy = p[0].y - p[1].y + p[2].y - p[3].y;
    double g = 0, h = 0;
    if (std::fabs(sx) > 1e-9 || std::fabs(sy) > 1e-9) {
        const double dx1 = p[1].x - p[2].x, dx2 = p[3].x - p[2].x, dy1 = p[1].y - p[2].y, dy2 = p[3].y - p[2].y;
        const double den = dx1 * dy2 - dx2 * dy1;
        if (std::fabs(den) > 1e-12) {
            g = (sx * dy2 - sy * dx2) / den;
            h = (dx1 * sy - sx * dy1) / den;
        }
    }
    return {p[1].x - p[0].x + g * p[1].x, p[3].x - p[0].x + h * p[3].x, p[1].y - p[0].y + g * p[1].y,
            p[3].y - p[0].y + h * p[3].y, g, h, p[0].x, p[0].y};
}

DistortCorners orientedQuadCorners(const DistortCorners& c, bool flipX, bool flipY)
{
    // Corner (column, row) of the quad: index table 0, 1, 3, 2 at column + 2·row.
    static constexpr int index[4] = {0, 1, 3, 2};
    const auto at = [&](bool column, bool row) { return c[size_t(index[int(column) + 2 * int(row)])]; };
    return {at(flipX, flipY), at(!flipX, flipY), at(!flipX, !flipY), at(flipX, !flipY)};
}

Expected<DistortedRaster, DistortError> renderPerspectiveDistort(const gfx::ImageRef& image, const LayerTransform& frame,
                                                                 const DistortCorners& corners, bool isMask,
                                                                 std::optional<int> longestSide)
{
    if (!isRenderableDistortQuad(corners)) return unexpected(failure(DistortError::Code::invalid));
    double minX = corners[0].x, minY = corners[0].y, maxX = minX, maxY = minY;
    for (const gfx::Point& c : corners) {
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
    if (isMask && image->width() == 1 && image->height() == 1) return DistortedRaster{image, box};

    const double scale = longestSide ? std::min(1.0, std::max(*longestSide, 1) / std::max(boxWidth, boxHeight)) : 1.0;
    const auto width = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(boxWidth * scale)));
    const auto height = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(boxHeight * scale)));
    const auto source = image->tryPixels();
    if (!source) return unexpected(failure(DistortError::Code::render));
    auto bitmap = gfx::Bitmap::make(width, height, image->format());
    if (!bitmap) return unexpected(failure(DistortError::Code::render));

    const DistortCorners q = orientedQuadCorners(corners, frame.flipX, frame.flipY);
    if (isValidDistortQuad(corners)) {
        // Output pixels → document → unit square → image pixels.
        const gfx::Homography outputToDocument = gfx::Homography::translation(box.origin.x, box.origin.y)
                                                     .after(gfx::Homography::scale(boxWidth / double(width),
                                                                                   boxHeight / double(height)));
        const auto documentToUnit = homographyOf(quadMapping(q)).inverted();
        if (!documentToUnit) return unexpected(failure(DistortError::Code::render));
        const gfx::Homography outputToImage = gfx::Homography::scale(image->width(), image->height())
                                                  .after(*documentToUnit)
                                                  .after(outputToDocument);
        if (!gfx::warpPerspective(*source, bitmap->mutableView(), outputToImage))
            return unexpected(failure(DistortError::Code::render));
    } else {
        std::array<gfx::Point, 4> d;
        for (size_t i = 0; i < 4; ++i)
            d[i] = {(q[i].x - box.origin.x) * (double(width) / boxWidth), (q[i].y - box.origin.y) * (double(height) / boxHeight)};
        drawTriangles(*source, *bitmap, d);
    }
    return DistortedRaster{std::move(*bitmap).intoImage(), box};
}

Expected<TrimmedDistort, DistortError> renderPerspectiveDistortTrimmed(const gfx::ImageRef& image,
                                                                       const LayerTransform& frame,
                                                                       const DistortCorners& corners)
{
    DistortedRaster raster = LV_TRY(renderPerspectiveDistort(image, frame, corners, false));
    const auto pixels = raster.image->tryPixels();
    if (!pixels) return unexpected(failure(DistortError::Code::render));
    const gfx::IntRect whole{0, 0, raster.image->width(), raster.image->height()};
    const kernels::PixelBounds b = kernels::opaquePixelBounds(*pixels);
    const gfx::IntRect bounds{int64_t(b.minX), int64_t(b.minY), int64_t(b.maxX - b.minX), int64_t(b.maxY - b.minY)};
    if (bounds.isEmpty() || bounds == whole) return TrimmedDistort{std::move(raster), whole};
    const gfx::PixelView kept{pixels->row(uint64_t(bounds.y)) + bounds.x * 4, uint64_t(bounds.width),
                              uint64_t(bounds.height), pixels->rowBytes, pixels->format};
    auto cropped = gfx::Image::copyOf(kept);
    if (!cropped) return unexpected(failure(DistortError::Code::render));
    raster.frame.origin = {raster.frame.origin.x + double(bounds.x), raster.frame.origin.y + double(bounds.y)};
    raster.frame.size = {double(bounds.width), double(bounds.height)};
    raster.image = std::move(*cropped);
    return TrimmedDistort{std::move(raster), bounds};
}

Expected<gfx::ImageRef, DistortError> whiteOutsideQuad(const DistortedRaster& warped, const DistortCorners& corners)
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

DistortCorners distortedCorners(const LayerTransform& layer, const LayerTransform& box, const DistortCorners& quad)
{
    const double angle = std::fmod(box.rotation, 360.0) * std::numbers::pi / 180;
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const gfx::Point centre{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    const QuadMapping map = quadMapping(quad);
    DistortCorners out;
    const auto corners = layer.corners();
    for (size_t i = 0; i < 4; ++i) {
        // Back through: translate by −centre, rotate by −angle, scale by 1 / size, translate by (0.5, 0.5).
        const gfx::Point d = corners[i] - centre;
        const gfx::Point r{d.x * cosA + d.y * sinA, -d.x * sinA + d.y * cosA};
        const double u = box.size.width != 0 ? r.x / box.size.width + 0.5 : 0.5;
        const double v = box.size.height != 0 ? r.y / box.size.height + 0.5 : 0.5;
        out[i] = map(u, v);
    }
    return out;
}

gfx::Path warpPathThroughQuad(const gfx::Path& path, const gfx::AffineTransform& documentToPixel, gfx::Size pixelSize,
                              bool flipX, bool flipY, const QuadMapping& mapping)
{
    const auto carry = [&](gfx::Point p) {
        const gfx::Point local = documentToPixel.apply(p);
        double u = local.x / pixelSize.width, v = local.y / pixelSize.height;
        if (flipX) u = 1 - u;
        if (flipY) v = 1 - v;
        return mapping(u, v);
    };
    gfx::Path out;
    out.reserve(path.elements().size());
    for (const gfx::PathElement& e : path.elements()) {
        switch (e.kind) {
        case gfx::PathElement::Kind::moveTo: out.moveTo(carry(e.points[0])); break;
        case gfx::PathElement::Kind::lineTo: out.lineTo(carry(e.points[0])); break;
        case gfx::PathElement::Kind::quadCurveTo: out.quadCurveTo(carry(e.points[0]), carry(e.points[1])); break;
        case gfx::PathElement::Kind::curveTo:
            out.curveTo(carry(e.points[0]), carry(e.points[1]), carry(e.points[2]));
            break;
        case gfx::PathElement::Kind::closeSubpath: out.closeSubpath(); break;
        }
    }
    return out;
}

} // namespace lv
