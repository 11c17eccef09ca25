/*
 * Draws a picture through one perspective map and, if asked, enlarges what remains visible to fit
 * the frame. Settings are sanitized first, guides add to the sliders, and the sums become four
 * corners with y upwards. Those corners turn into a homography in y-down pixels, inverted so that
 * the warp can look up a source position for each output pixel. The y flip happens in
 * cameraRawOutputToSource, so corners must stay y-up until then.
 */
#include "cameraraw/CameraRawGeometry.h"

#include "kernels/buffers/BufferKernels.h"
#include "model/PerspectiveDistort.h"
#include "platform/gfx/PerspectiveWarp.h"
#include "platform/gfx/RowRegions.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace lv {

namespace {

constexpr double degrees = 180 / std::numbers::pi;

gfx::ImageError renderError() { return {gfx::ImageError::Code::renderFailed, gfx::renderFailedMessage}; }

// The direction of a line as an undirected angle in (−90, 90] degrees: the
// same whichever end the line was drawn from.
double lineAngle(const CameraRawGeometryGuide& g)
{
    double a = std::atan2(g.endY - g.startY, g.endX - g.startX) * degrees;
    // atan2 tells the two directions of a line apart: a level one drawn right to left gives 180
    // and folds to 0, and -90 becomes 90.
    if (a > 90) a -= 180;
    if (a <= -90) a += 180;
    return a;
}

bool isUsable(const CameraRawGeometryGuide& g) { return g.length() > 0.0001; }

// The cut-out (x, y, w, h of `source`) drawn at scale z, centred in `out`,
// nearest pixel; the rest of `out` stays as it is (transparent).
void drawCentredNearest(gfx::PixelView source, int64_t x0, int64_t y0, int64_t w, int64_t h, double z,
                        gfx::MutablePixelView out)
{
    const double width = double(w) * z, height = double(h) * z;
    // Half the spare space goes to each side: a result 50 wide in a frame 100 wide starts at 25.
    const double ox = (double(out.width) - width) / 2, oy = (double(out.height) - height) / 2;
    gfx::forEachRowRegion(out, gfx::RowWork::light, [&](gfx::MutablePixelView rows, const gfx::RowRegion& region) {
        for (uint64_t r = 0; r < rows.height; ++r) {
            // r counts from the band's top, so region.first makes it a frame row; the 0.5 samples
            // at the pixel's centre.
            const double cy = double(region.first + r) + 0.5 - oy;
            if (cy < 0 || cy >= height) continue;
            // Rounding in the division could reach h at the far edge, one past the last row.
            const int64_t sy = std::min<int64_t>(h - 1, int64_t(cy / z));
            const uint8_t* src = source.row(uint64_t(y0 + sy));
            uint8_t* dst = rows.row(r);
            for (uint64_t x = 0; x < rows.width; ++x) {
                const double cx = double(x) + 0.5 - ox;
                if (cx < 0 || cx >= width) continue;
                const int64_t sx = std::min<int64_t>(w - 1, int64_t(cx / z));
                std::memcpy(dst + 4 * x, src + 4 * (x0 + sx), 4);
            }
        }
    });
}

Expected<gfx::ImageRef, gfx::ImageError> constrainCrop(const gfx::ImageRef& rendered)
{
    const gfx::PixelView px = rendered->pixels();
    // This is a bounding box, so the empty corners of a tilted picture stay inside the cut-out.
    const kernels::PixelBounds b = kernels::opaquePixelBounds(px);
    const int64_t w = int64_t(b.maxX) - int64_t(b.minX), h = int64_t(b.maxY) - int64_t(b.minY);
    const int64_t W = rendered->width(), H = rendered->height();
    // Without visible pixels there is no cut-out to scale, and z would divide by zero.
    if (w < 1 || h < 1) return rendered;
    if (w >= W && h >= H) return rendered;
    auto out = gfx::Bitmap::make(W, H, gfx::PixelFormat::rgba8Premultiplied);
    if (!out) return unexpected(renderError());
    // The smaller ratio keeps the whole cut-out in view: 100 by 80 in a 200 by 100 frame gives
    // min(2, 1.25), so it is drawn 125 by 100.
    const double z = std::min(double(W) / double(w), double(H) / double(h));
    drawCentredNearest(px, int64_t(b.minX), int64_t(b.minY), w, h, z, out->mutableView());
    return std::move(*out).intoImage();
}

} // namespace

CameraRawCorners perspectiveCorners(const CameraRawGeometrySettings& g, double W, double H, double v, double h,
                                    double r)
{
    const double f = g.projection == CameraRawProjection::perspective ? 1.0 : 0.55;
    // At vertical 100 in perspective each top corner moves out by 0.18 W, 180 pixels for W = 1000;
    // any other projection gets 0.55 of that, 99.
    const double kv = v / 100 * W * 0.18 * f, kh = h / 100 * H * 0.18 * f;
    const double tx = g.offsetX / 100 * W * 0.15, ty = g.offsetY / 100 * H * 0.15;
    const gfx::Point c{W / 2 + tx, H / 2 + ty};
    const double angle = r / degrees, cs = std::cos(angle), sn = std::sin(angle);
    const double a = 1 + g.aspect / 200, z = 1 + g.scale / 100;
    CameraRawCorners corners = {gfx::Point{-kv + tx, H + ty}, gfx::Point{W + kv + tx, H + ty},
                                gfx::Point{W + kh + tx, ty}, gfx::Point{-kh + tx, ty}};
    for (gfx::Point& p : corners) {
        double dx = p.x - c.x, dy = p.y - c.y;
        const double rx = dx * cs - dy * sn, ry = dx * sn + dy * cs;
        // The stretch follows the turn, so it runs along the frame's axes. Aspect 100 gives a =
        // 1.5, widening by 1.5 and flattening by the same factor, which keeps the area.
        dx = rx * a * z;
        dy = ry / a * z;
        p = {c.x + dx, c.y + dy};
    }
    return corners;
}

CameraRawGuidedCorrection guidedCorrection(const std::vector<CameraRawGeometryGuide>& guides)
{
    CameraRawGuidedCorrection out;
    if (guides.empty() || !isUsable(guides[0])) return out;
    // Image y grows downwards, so a line rising to the right has a negative
    // angle and the picture turns the other way to level it.
    double rot = -lineAngle(guides[0]);
    // Brings the turn into ±45 degrees: a guide at 80 gives -80 and ends as 10.
    if (rot > 45)
        rot -= 90;
    else if (rot < -45)
        rot += 90;
    out.rotate = rot;
    if (guides.size() < 2 || !isUsable(guides[1])) return out;
    const double a2 = lineAngle(guides[1]);
    // Only the sign depends on the lean, the size is fixed: 60 and 80 degrees both give vertical
    // 25, and -30 gives horizontal -25.
    const double s = a2 > 0 ? 25 : -25;
    if (std::abs(a2) > 45)
        out.vertical = s;
    else
        out.horizontal = s;
    return out;
}

std::optional<gfx::Homography> cameraRawOutputToSource(const CameraRawCorners& corners, double W, double H)
{
    // Into top-left coordinates, in the order the unit square's corners
    // (0, 0), (1, 0), (1, 1), (0, 1) go.
    const DistortCorners quad = {gfx::Point{corners[0].x, H - corners[0].y}, gfx::Point{corners[1].x, H - corners[1].y},
                                 gfx::Point{corners[2].x, H - corners[2].y}, gfx::Point{corners[3].x, H - corners[3].y}};
    for (const gfx::Point& p : quad)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    const QuadMapping q = quadMapping(quad);
    const gfx::Homography unitToOutput{{{q.a, q.b, q.x0}, {q.d, q.e, q.y0}, {q.g, q.h, 1}}};
    // The scale runs first: source (W, H) shrinks to (1, 1) and then lands on the quad's
    // bottom-right corner.
    const gfx::Homography sourceToOutput = unitToOutput.after(gfx::Homography::scale(1 / W, 1 / H));
    return sourceToOutput.inverted();
}

Expected<std::optional<gfx::Bitmap>, gfx::ImageError> warpCameraRawGeometry(const gfx::ImageRef& image,
                                                                             const CameraRawGeometrySettings& geometry)
{
    const CameraRawGeometrySettings g = geometry.sanitized();
    if (!image || g.isIdentity()) return std::nullopt;
    const int W = image->width(), H = image->height();
    if (W < 1 || H < 1) return std::nullopt;
    double v = g.vertical, h = g.horizontal, r = g.rotate;
    if (g.upright == CameraRawUprightMode::guided) {
        const CameraRawGuidedCorrection c = guidedCorrection(g.guides);
        // The sum is not clamped again: a vertical of 40 with a guide's 25 goes on as 65.
        v += c.vertical, h += c.horizontal, r += c.rotate;
    }
    const auto map = cameraRawOutputToSource(perspectiveCorners(g, W, H, v, h, r), W, H);
    auto source = image->tryPixels();
    if (!source) return unexpected(renderError());
    // The warp writes every pixel; a degenerate map (every corner on one
    // line) covers nothing and leaves the zeroed frame transparent.
    auto out = map ? gfx::Bitmap::makeUninitialized(W, H, image->format()) : gfx::Bitmap::make(W, H, image->format());
    if (!out) return unexpected(renderError());
    if (map && !gfx::warpPerspective(*source, out->mutableView(), *map)) return unexpected(renderError());
    return std::optional<gfx::Bitmap>(std::move(*out));
}

Expected<gfx::ImageRef, gfx::ImageError> applyCameraRawGeometry(const gfx::ImageRef& image,
                                                                const CameraRawGeometrySettings& geometry)
{
    std::optional<gfx::Bitmap> warped = LV_TRY(warpCameraRawGeometry(image, geometry));
    // No warp means the same image reference goes back, without a copy.
    if (!warped) return image;
    gfx::ImageRef rendered = std::move(*warped).intoImage();
    // constrainCrop copies four bytes per pixel, so other formats return uncropped.
    if (!geometry.sanitized().constrainCrop || rendered->format() != gfx::PixelFormat::rgba8Premultiplied) return rendered;
    return constrainCrop(rendered);
}

} // namespace lv
