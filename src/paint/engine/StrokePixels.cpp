/*
 * Fills, copies and resamples the pixels that brush tiles are built from. A plain source that lies
 * on whole pixels is copied row by row; other sources and raster snapshots are drawn through a
 * context that borrows the tile. selectionOverTile and clonePieceOverTile each build a map from
 * tile pixels back to image pixels and let sampleImage fill a new bitmap through it.
 * drawTargetInto reports failure as a render error, while those two return no bitmap.
 */
#include "detail/StrokePixels.h"

#include "platform/gfx/Context.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>
#include <cstring>

namespace lv::detail {

// Sets one byte per pixel, so the view must be gray; bytes past the width in each row stay as they
// are.
void fillGray(gfx::MutablePixelView view, uint8_t value)
{
    for (uint64_t y = 0; y < view.height; ++y) std::memset(view.row(y), value, view.width);
}

// Copies the area both views share, from their top left corners. The byte count comes from dst's
// format alone, so both need the same pixel size, and memcpy needs them not to overlap.
void copyRows(gfx::MutablePixelView dst, gfx::PixelView src)
{
    const uint64_t w = std::min(dst.width, src.width), h = std::min(dst.height, src.height);
    const size_t bytes = size_t(w) * size_t(gfx::bytesPerPixel(dst.format));
    for (uint64_t y = 0; y < h; ++y) std::memcpy(dst.row(y), src.row(y), bytes);
}

namespace {

bool isWhole(double v) { return std::floor(v) == v; }

// Moves a context's bitmap back out once it is done drawing.
Expected<void, PaintError> drawWithContext(gfx::Bitmap& tile, const auto& draw)
{
    // The context owns the pixels while draw runs. They are moved back before the result is
    // checked, so the caller has its bitmap again even when drawing failed.
    gfx::Context context(std::move(tile));
    context.setInterpolationQuality(gfx::InterpolationQuality::none);
    context.setShouldAntialias(false);
    const bool drawn = draw(context);
    tile = std::move(context.bitmap());
    if (!drawn) return failRender();
    return {};
}

} // namespace

// sourceRect and tileRect share one grid; subtracting the tile's origin gives tile pixels, so a
// source at x 300 lands at 44 in a tile at x 256. A raster snapshot takes precedence over source,
// and with neither the tile keeps its content and the call succeeds.
Expected<void, PaintError> drawTargetInto(gfx::Bitmap& tile, const gfx::IntRect& tileRect, const gfx::ImageRef& source,
                                          const std::shared_ptr<const RasterSnapshot>& raster, const gfx::Rect& sourceRect,
                                          bool isMask)
{
    const gfx::Rect local = sourceRect.offsetBy(-double(tileRect.x), -double(tileRect.y));
    if (raster)
        return drawWithContext(tile, [&](gfx::Context& c) { return bool(raster->draw(c, local)); });
    if (!source) return {};
    const bool sameFormat = source->format() == formatOf(isMask);
    // Equal sizes rule out scaling and whole offsets rule out blending between pixels, so copying
    // bytes is exact.
    if (sameFormat && isWhole(local.minX()) && isWhole(local.minY()) && local.width() == source->width() &&
        local.height() == source->height()) {
        // The usual case: the source lies on the tile's pixels one to one.
        auto pixels = source->tryPixels();
        if (!pixels) return failRender();
        const gfx::IntRect placed{int64_t(local.minX()), int64_t(local.minY()), source->width(), source->height()};
        // Clipping keeps both sides of the copy in bounds. A 100 pixel wide source at local x -10
        // over a 64 pixel tile gives r.x 0 and width 64, read from source column 10.
        const gfx::IntRect r = placed.intersection({0, 0, tile.width(), tile.height()});
        if (r.isEmpty()) return {};
        const size_t bpp = size_t(gfx::bytesPerPixel(tile.format()));
        for (int64_t y = r.y; y < r.maxY(); ++y)
            std::memcpy(tile.row(int(y)) + size_t(r.x) * bpp,
                        pixels->row(uint64_t(y - placed.y)) + size_t(r.x - placed.x) * bpp, size_t(r.width) * bpp);
        return {};
    }
    return drawWithContext(tile, [&](gfx::Context& c) {
        c.clipToRect(gfx::Rect(0, 0, double(tile.width()), double(tile.height())));
        if (isMask) return bool(gfx::copyGrayValues(c, *source, local));
        // Copy mode makes the image's clear pixels replace the tile's too, as the row copy above
        // does.
        c.setBlendMode(gfx::BlendMode::copy);
        return bool(c.drawImage(*source, local));
    });
}

// Fills dst by asking, for each of its pixels, where map puts it in the image; what falls outside
// becomes zero. If the pixel sizes differ or the image is empty, dst is left untouched.
void sampleImage(gfx::MutablePixelView dst, gfx::PixelView image, const gfx::AffineTransform& map)
{
    const int bpp = gfx::bytesPerPixel(dst.format);
    if (bpp != gfx::bytesPerPixel(image.format) || image.isEmpty()) return;
    const int64_t iw = int64_t(image.width), ih = int64_t(image.height);
    // A pure shift by whole pixels needs no blending. The size limit also turns away infinity,
    // which passes isWhole, and keeps the integer casts and sums below in range.
    if (map.a == 1 && map.b == 0 && map.c == 0 && map.d == 1 && isWhole(map.tx) && isWhole(map.ty) &&
        std::fabs(map.tx) < 4e9 && std::fabs(map.ty) < 4e9) {
        const int64_t dx = int64_t(map.tx), dy = int64_t(map.ty);
        for (uint64_t y = 0; y < dst.height; ++y) {
            uint8_t* out = dst.row(y);
            std::memset(out, 0, size_t(dst.width) * size_t(bpp));
            const int64_t sy = int64_t(y) + dy;
            if (sy < 0 || sy >= ih) continue;
            // The columns of dst that have an image pixel behind them. With dx -3, an image 10
            // wide and dst 8 wide, columns 3 to 7 are filled from image columns 0 to 4.
            const int64_t x0 = std::max<int64_t>(0, -dx), x1 = std::min<int64_t>(int64_t(dst.width), iw - dx);
            if (x1 > x0)
                std::memcpy(out + size_t(x0) * size_t(bpp), image.row(uint64_t(sy)) + size_t(x0 + dx) * size_t(bpp),
                            size_t(x1 - x0) * size_t(bpp));
        }
        return;
    }
    // Neighbours outside the image count as zero, so its border fades out over one pixel.
    const auto tap = [&](int64_t x, int64_t y, int channel) -> double {
        if (x < 0 || y < 0 || x >= iw || y >= ih) return 0;
        return image.row(uint64_t(y))[size_t(x) * size_t(bpp) + size_t(channel)];
    };
    for (uint64_t y = 0; y < dst.height; ++y) {
        uint8_t* out = dst.row(y);
        for (uint64_t x = 0; x < dst.width; ++x) {
            // Maps the pixel's centre, then takes the half off again so that whole values of fx
            // and fy mean image pixel centres.
            const gfx::Point q = map.apply(gfx::Point{double(x) + 0.5, double(y) + 0.5});
            const double fx = q.x - 0.5, fy = q.y - 0.5;
            // Written as a negation so that NaN also ends up here, before the casts to integers.
            if (!(fx > -1 && fy > -1 && fx < double(iw) && fy < double(ih))) {
                std::memset(out + x * uint64_t(bpp), 0, size_t(bpp));
                continue;
            }
            // Rounding down, not towards zero, matters left of the image: fx -0.25 gives ix -1 and
            // wx 0.75, so column 0 counts for three quarters.
            const int64_t ix = int64_t(std::floor(fx)), iy = int64_t(std::floor(fy));
            const double wx = fx - double(ix), wy = fy - double(iy);
            for (int ch = 0; ch < bpp; ++ch) {
                const double top = tap(ix, iy, ch) * (1 - wx) + tap(ix + 1, iy, ch) * wx;
                const double bottom = tap(ix, iy + 1, ch) * (1 - wx) + tap(ix + 1, iy + 1, ch) * wx;
                const double v = top * (1 - wy) + bottom * wy;
                out[x * uint64_t(bpp) + uint64_t(ch)] = static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
            }
        }
    }
}

// Gives the selection's coverage as a gray bitmap of the tile's size. No bitmap comes back for an
// empty clip, for a tile the clip doesn't touch, and for a failure alike.
std::optional<gfx::Bitmap> selectionOverTile(const SelectionClip& clip, const gfx::IntRect& tileRect,
                                             const gfx::AffineTransform& pixelToDocument)
{
    if (clip.isEmpty()) return std::nullopt;
    const gfx::Rect inDocument = pixelToDocument.apply(tileRect.toRect());
    if (!inDocument.intersects(clip.rect.toRect())) return std::nullopt;
    auto coverage = clip.coverage->tryPixels();
    if (!coverage || coverage->format != gfx::PixelFormat::gray8) return std::nullopt;
    auto bitmap = gfx::Bitmap::make(tileRect.width, tileRect.height, gfx::PixelFormat::gray8);
    if (!bitmap) return std::nullopt;
    // Tile pixel → document → coverage pixel.
    const gfx::AffineTransform map = gfx::AffineTransform::translation(double(tileRect.x), double(tileRect.y))
                                         .concatenating(pixelToDocument)
                                         .concatenating(gfx::AffineTransform::translation(-double(clip.rect.x),
                                                                                          -double(clip.rect.y)));
    // Coverage has one pixel per document pixel, counted from the clip's corner. With an identity
    // pixelToDocument, a tile at x 256 and a clip at x 300, the shift is -44, so tile column 44
    // reads coverage column 0.
    sampleImage(bitmap->mutableView(), *coverage, map);
    return std::move(*bitmap);
}

// Cuts out just the part of the clone image that the tile needs and samples it into a tile-sized
// bitmap. clone.placed is in the tile's grid when inGrid is set, otherwise in document units.
std::optional<gfx::Bitmap> clonePieceOverTile(const CloneSource& clone, const ClonePieceRenderer& render,
                                              const gfx::IntRect& tileRect, const gfx::AffineTransform& pixelToDocument,
                                              bool isMask)
{
    if (!clone.image || clone.placed.isEmpty()) return std::nullopt;
    const gfx::Rect tile = clone.inGrid ? tileRect.toRect() : pixelToDocument.apply(tileRect.toRect());
    const double iw = clone.image->width(), ih = clone.image->height();
    const double sx = iw / clone.placed.width(), sy = ih / clone.placed.height();
    // The tile's area in image pixels, with a margin of 2 for the sampler's neighbours, widened to
    // whole pixels. An image 2000 wide placed over 500 from x 0 has sx 4, so a tile at 100, 64
    // wide, wants 398 to 658.
    const gfx::Rect wanted = gfx::Rect((tile.minX() - clone.placed.minX()) * sx, (tile.minY() - clone.placed.minY()) * sy,
                                       tile.width() * sx, tile.height() * sy)
                                 .insetBy(-2, -2)
                                 .integral()
                                 .intersection(gfx::Rect(0, 0, iw, ih));
    if (wanted.isEmpty()) return std::nullopt;
    const gfx::IntRect cut{int64_t(wanted.minX()), int64_t(wanted.minY()), int64_t(wanted.width()), int64_t(wanted.height())};
    gfx::ImageRef piece;
    if (render) {
        piece = render(cut);
    } else if (auto cropped = clone.image->cropped(cut)) {
        piece = *cropped;
    }
    if (!piece || piece->format() != formatOf(isMask)) return std::nullopt;
    auto pixels = piece->tryPixels();
    if (!pixels) return std::nullopt;
    // Where the widened cut really lies in placed's units, so that margin and rounding don't shift
    // the picture: 398 to 658 at sx 4 goes back to 99.5, 65 wide.
    const gfx::Rect covers(clone.placed.minX() + wanted.minX() / sx, clone.placed.minY() + wanted.minY() / sy,
                           wanted.width() / sx, wanted.height() / sy);
    auto bitmap = gfx::Bitmap::make(tileRect.width, tileRect.height, formatOf(isMask));
    if (!bitmap) return std::nullopt;
    // Tile pixel → raster (or document) → the piece's pixels.
    gfx::AffineTransform map = gfx::AffineTransform::translation(double(tileRect.x), double(tileRect.y));
    if (!clone.inGrid) map = map.concatenating(pixelToDocument);
    // The scale uses the piece's own size, so a renderer may return fewer or more pixels than the
    // cut asked for.
    map = map.concatenating(gfx::AffineTransform::translation(-covers.minX(), -covers.minY()))
              .concatenating(gfx::AffineTransform::scale(double(piece->width()) / covers.width(),
                                                         double(piece->height()) / covers.height()));
    sampleImage(bitmap->mutableView(), *pixels, map);
    return std::move(*bitmap);
}

} // namespace lv::detail
