/*
 * Lays out the raster a stroke paints on and keeps its pixels in tiles made on demand. make checks
 * the input and fixes the geometry: raster size, transforms to and from the document, and where
 * the source lies. After that ensureTile has to create a tile before it can be painted;
 * workingPixels then lends out its bitmap, publish gives it back, and imageOf turns it into an
 * image when someone reads it. The allocated bounds grow with each new tile and feed the limits
 * checked by checkArea and ensureTile. Selection and clone pieces are worked out once per tile and
 * cached there.
 */
#include "paint/engine/BrushStroke.h"

#include "detail/StrokePixels.h"
#include "kernels/WorkMemory.h"
#include "kernels/paint/BrushKernels.h"
#include "model/MaskPlacement.h"
#include "model/PixelBudget.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv {

using detail::failRender;
using detail::failTooLarge;

namespace {

// The integer nearest to a finite value, halves away from zero.
int64_t roundedSide(double v) { return static_cast<int64_t>(std::llround(v)); }

bool within(double v, double lo, double hi) { return v >= lo && v <= hi; } // false for NaN

} // namespace

BrushStroke::~BrushStroke() = default;

Expected<std::unique_ptr<BrushStroke>, PaintError> BrushStroke::make(const ImageLayer& layer, bool isMask,
                                                                     const BrushSettings& settings, bool coversCanvas,
                                                                     int64_t canvasWidth, int64_t canvasHeight,
                                                                     BrushCoverageProvider* coverage)
{
    // The settings first: nothing below is worth working out for a stroke
    // that cannot paint.
    if (!within(settings.diameter, 1, maxDiameter) || !within(settings.hardness, 0, 1) ||
        !within(settings.opacity, 0.01, 1) || !allFinite({settings.red, settings.green, settings.blue}))
        return failTooLarge();
    if (!within(double(canvasWidth), 1, double(maxRasterSide)) || !within(double(canvasHeight), 1, double(maxRasterSide)))
        return failTooLarge();

    std::unique_ptr<BrushStroke> s(new BrushStroke());
    s->layer_ = layer;
    s->isMask_ = isMask;
    s->settings_ = settings;
    s->provider_ = coverage;
    s->canvas_ = gfx::Rect(0, 0, double(canvasWidth), double(canvasHeight));
    s->pixelLimit = documentPixelBudget();
    s->memoryLimit = int64_t(kernels::workMemoryLimit());

    // The target's pixel grid: the layer's, or the mask's own placement.
    const ImportedImage* asset = nullptr;
    // The grid and the pixels are chosen separately. A mask without its own placement uses the
    // layer's grid, but its pixels still come from the mask's asset.
    LayerTransform grid = layer.transform;
    double w0 = 0, h0 = 0;
    const gfx::ImageRef layerImage = layer.asset ? layer.asset->image : nullptr;
    // The clamp comes before rounding because llround has no defined result for values beyond the
    // integer's range. Oversized results are left to the range check on w0 and h0.
    const auto roundedSize = [](const LayerTransform& t, double& w, double& h) {
        if (!allFinite({t.size.width, t.size.height})) return false;
        w = double(roundedSide(std::clamp(t.size.width, -1e12, 1e12)));
        h = double(roundedSide(std::clamp(t.size.height, -1e12, 1e12)));
        return true;
    };
    if (isMask && layer.mask && layer.mask->placement) {
        grid = *layer.mask->placement;
        const gfx::ImageRef maskImage = layer.mask->asset.image;
        // One side above 2 is enough to count as real pixels, so a 3 × 1 mask keeps its own size.
        // A 1 × 1 mask placed at 300.4 × 200 gets a 300 × 200 grid.
        if (maskImage && (maskImage->width() > 2 || maskImage->height() > 2)) {
            w0 = maskImage->width();
            h0 = maskImage->height();
        } else {
            // A mask of at most 2 × 2 pixels stands for a uniform one.
            if (!roundedSize(grid, w0, h0)) return failTooLarge();
            // A placement narrower than half a pixel rounds to 0, which would fail the range check
            // below.
            w0 = std::max(w0, 1.0);
            h0 = std::max(h0, 1.0);
        }
    } else if (layerImage) {
        w0 = layerImage->width();
        h0 = layerImage->height();
    } else if (!roundedSize(grid, w0, h0)) {
        return failTooLarge();
    }
    if (isMask) {
        if (layer.mask) asset = &layer.mask->asset;
    } else if (layer.asset) {
        asset = &*layer.asset;
    }
    if (!within(w0, 1, double(maxAllocatedSide)) || !within(h0, 1, double(maxAllocatedSide))) return failTooLarge();
    if (!allFinite({grid.origin.x, grid.origin.y, grid.rotation})) return failTooLarge();

    // T takes grid pixels to the document. Its inverse is needed to find the canvas on the grid,
    // so a placement with no area is refused here.
    const gfx::AffineTransform T = grid.affineTransform(w0, h0);
    const auto inverse = T.inverted();
    if (!inverse) return failTooLarge();

    // The raster: the target's own pixels, grown over the canvas for a layer
    // (and for a mask when asked) so that paint can land anywhere on it.
    gfx::Rect R(0, 0, w0, h0);
    if (!isMask || coversCanvas) {
        const gfx::Rect canvasInGrid = inverse->apply(s->canvas_);
        if (!allFinite({canvasInGrid.minX(), canvasInGrid.minY(), canvasInGrid.maxX(), canvasInGrid.maxY()}))
            return failTooLarge();
        // Beyond these the raster is refused below anyway; keep the numbers small.
        const double reach = 4.0 * double(maxRasterSide);
        const gfx::Rect bounded = canvasInGrid.intersection(gfx::Rect(-reach, -reach, 2 * reach, 2 * reach));
        if (bounded.isNull()) return failTooLarge();
        // Rounding outward keeps partly covered pixels, and the union keeps the target's own
        // pixels in the raster even where they lie off the canvas.
        R = bounded.integral().unionWith(R);
    }
    if (!within(R.width(), 1, double(maxRasterSide)) || !within(R.height(), 1, double(maxRasterSide)))
        return failTooLarge();

    s->maskBackground_ = isMask && layer.mask ? maskBorderFillValue(*layer.mask) : 1.0;
    s->width_ = int64_t(R.width());
    s->height_ = int64_t(R.height());
    // Rounded up, so a raster one pixel wider than a tile has two columns.
    s->columns_ = (s->width_ + tileSize - 1) / tileSize;
    // The raster starts at R's corner, so the target sits at the negated corner. An unscaled 100 ×
    // 100 layer at (50, 20) on a 400 × 300 canvas gives R from (-50, -20) with size 400 × 300, and
    // the source lies at (50, 20) in it.
    s->sourceRect_ = gfx::Rect(-R.minX(), -R.minY(), w0, h0);
    // The shift by R's corner applies first, then T, so raster pixel (0, 0) lands where grid point
    // (R.minX, R.minY) does.
    s->pixelToDocument_ = gfx::AffineTransform::translation(R.minX(), R.minY()).concatenating(T);
    const auto toPixels = s->pixelToDocument_.inverted();
    if (!toPixels) return failTooLarge();
    s->documentToPixel_ = *toPixels;

    LayerTransform paint = grid;
    // Keeps the document size of a pixel: a grid 100 pixels wide shown at 200, grown to 400
    // pixels, is shown at 800. The origin is worked back from the mapped centre, because under
    // rotation the raster's corner does not map to the origin.
    paint.size = {grid.size.width * R.width() / w0, grid.size.height * R.height() / h0};
    const gfx::Point centre = T.apply(gfx::Point{R.midX(), R.midY()});
    paint.origin = {centre.x - paint.size.width / 2, centre.y - paint.size.height / 2};
    s->paintTransform_ = paint;

    s->source_ = asset ? asset->image : nullptr;
    if (asset && asset->image) s->sourceRaster_ = asset->raster;

    // The canvas in raster pixels: the pixels whose centres lie on it.
    const gfx::Rect cp = s->documentToPixel_.apply(s->canvas_);
    // Pixel i has its centre at i + 0.5. A canvas from 0.6 to 10.5 gives x0 1, as the centre 0.5
    // lies outside, and x1 11, as pixel 10 has its centre exactly on the edge and counts.
    const double x0 = std::ceil(cp.minX() - 0.5), y0 = std::ceil(cp.minY() - 0.5);
    const double x1 = std::floor(cp.maxX() - 0.5) + 1, y1 = std::floor(cp.maxY() - 0.5) + 1;
    s->canvasPixels_ = gfx::Rect(x0, y0, std::max(x1 - x0, 0.0), std::max(y1 - y0, 0.0))
                           .intersection(gfx::Rect(0, 0, double(s->width_), double(s->height_)));

    // A prepared tip when dabs land on whole pixels; otherwise dabs are
    // worked out per pixel in document space.
    if (!coverage) {
        // The tip needs a transform without rotation or shear and with equal scale on both axes,
        // since one square of pixels then fits every dab. At 2 document pixels per raster pixel, a
        // diameter of 40 makes a tip of 20.
        const gfx::AffineTransform& m = s->pixelToDocument_;
        const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
        const bool aligned = std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9 && sx > 1e-9 && std::fabs(sx - sy) < 1e-9;
        const double tipPixels = settings.diameter / sx;
        // Outside this range the tip stays empty and that is not an error; only a tip that was
        // wanted and could not be made fails the stroke.
        if (aligned && tipPixels >= 1 && tipPixels <= 3000) {
            s->gridTipSide_ = std::max<int64_t>(1, int64_t(std::ceil(tipPixels)));
            s->gridTip_ = kernels::makeBrushTip(s->gridTipSide_, settings.hardness);
            if (s->gridTip_.empty()) return failRender();
        }
    }
    return s;
}

// In document pixels. A hard tip of 40 gives 0.6 and a soft one 1.0; a hard tip of 10 would give
// 0.15 and is held at 0.25.
double BrushStroke::spacing() const
{
    return std::max(0.25, settings_.diameter * (settings_.hardness >= 1 ? 0.015 : 0.025));
}

// Drops the pieces cached from the previous clone, so clonePieceFor works them out again from the
// new one. Pixels already painted stay as they are.
void BrushStroke::setClone(std::optional<CloneSource> clone, ClonePieceRenderer render)
{
    clone_ = std::move(clone);
    cloneRender_ = std::move(render);
    for (auto& [key, tile] : tiles_) {
        tile.clonePiece = gfx::Bitmap();
        tile.clonePieceReady = false;
    }
}

// Tiles in the last column and row are cut to the raster. The position must lie inside it, or the
// width or height turns out zero or negative; ensureTile checks this before calling.
gfx::IntRect BrushStroke::tileRect(int64_t column, int64_t row) const
{
    const int64_t x = column * tileSize, y = row * tileSize;
    return {x, y, std::min<int64_t>(tileSize, width_ - x), std::min<int64_t>(tileSize, height_ - y)};
}

BrushStroke::Tile* BrushStroke::findTile(int64_t key)
{
    const auto it = tiles_.find(key);
    return it == tiles_.end() ? nullptr : &it->second;
}

const BrushStroke::Tile* BrushStroke::findTile(int64_t key) const
{
    const auto it = tiles_.find(key);
    return it == tiles_.end() ? nullptr : &it->second;
}

int64_t BrushStroke::bytesPerTilePixel() const
{
    // Working pixels, their image and the base; coverage, the tail's backup
    // and the selection's tile; a clone stroke keeps the clone's piece of
    // every tile as well.
    const int64_t pixel = isMask_ ? 1 : 4;
    // A mask costs 6 bytes and a layer 15; with a clone these become 7 and 19. A new per-tile
    // buffer has to be added here, or the memory limit no longer holds what it promises.
    return 3 * pixel + 3 + (clone_ ? pixel : 0);
}

Expected<void, PaintError> BrushStroke::checkPixels(const gfx::Rect& proposed) const
{
    // What the document may hold: the target's side and its share of the
    // pixel budget. Only these give the document limit's message.
    if (proposed.width() > double(maxAllocatedSide) || proposed.height() > double(maxAllocatedSide) ||
        proposed.width() * proposed.height() > double(pixelLimit))
        return failTooLarge();
    return {};
}

// Lets a whole area be refused before any of its tiles is made. The pixel limit applies to the box
// around everything allocated, so two small tiles far apart count with all the space between them.
// The memory limit here looks at the area alone.
Expected<void, PaintError> BrushStroke::checkArea(const gfx::IntRect& area) const
{
    if (area.isEmpty()) return {};
    gfx::Rect proposed = area.toRect();
    // Before the first tile there are no bounds yet, so the target's own rectangle stands in for
    // them; ensureTile starts its bounds the same way.
    if (allocatedBounds_)
        proposed = proposed.unionWith(*allocatedBounds_);
    else if (source_)
        proposed = proposed.unionWith(sourceRect_);
    LV_TRY(checkPixels(proposed));
    if (double(area.width) * double(area.height) * double(bytesPerTilePixel()) > double(memoryLimit)) return failRender();
    return {};
}

gfx::IntRect BrushStroke::rasterRectOf(const gfx::Rect& documentRect) const
{
    if (documentRect.isEmpty()) return {};
    const gfx::Rect r = documentToPixel_.apply(documentRect)
                            .integral()
                            .intersection(gfx::Rect(0, 0, double(width_), double(height_)));
    if (r.isEmpty()) return {};
    return {int64_t(r.minX()), int64_t(r.minY()), int64_t(r.width()), int64_t(r.height())};
}

// The area must not start below zero, since division rounds toward zero and would give tile 0.
// Taking 1 off the far edge keeps an area that ends exactly on a tile border from reaching into
// the next tile. Tiles come row by row.
std::vector<std::pair<int64_t, int64_t>> BrushStroke::tilesUnder(const gfx::IntRect& area) const
{
    std::vector<std::pair<int64_t, int64_t>> tiles;
    if (area.isEmpty()) return tiles;
    const int64_t r0 = area.y / tileSize, r1 = (area.maxY() - 1) / tileSize;
    const int64_t c0 = area.x / tileSize, c1 = (area.maxX() - 1) / tileSize;
    tiles.reserve(size_t((r1 - r0 + 1) * (c1 - c0 + 1)));
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) tiles.emplace_back(c, r);
    return tiles;
}

// Does nothing for a tile that exists. The bounds and the map change only after every step that
// can fail, so a refused tile leaves the stroke as it was.
Expected<void, PaintError> BrushStroke::ensureTile(int64_t column, int64_t row)
{
    if (column < 0 || row < 0 || column >= columns_ || row * tileSize >= height_) return failRender();
    const int64_t key = tileKey(column, row);
    if (tiles_.contains(key)) return {};
    const gfx::IntRect rect = tileRect(column, row);
    gfx::Rect proposed = rect.toRect();
    if (allocatedBounds_)
        proposed = proposed.unionWith(*allocatedBounds_);
    else if (source_)
        proposed = proposed.unionWith(sourceRect_);
    LV_TRY(checkPixels(proposed));
    // Counts the new tile too, and takes edge tiles at full size, which errs on the high side.
    const double tilePixels = double(tiles_.size() + 1) * tileSize * tileSize;
    if (tilePixels * double(bytesPerTilePixel()) > double(memoryLimit)) return failRender();

    Tile tile;
    tile.rect = rect;
    // Tiles that miss the source get no base; restoreBase fills them with the plain background
    // instead, which saves their memory.
    const bool meetsSource = source_ && sourceRect_.intersects(rect.toRect());
    if (meetsSource) {
        auto bitmap = gfx::Bitmap::make(rect.width, rect.height, detail::formatOf(isMask_));
        if (!bitmap) return failRender();
        // Filled before drawing, so the parts of the tile outside the mask's pixels hold the
        // background value.
        if (isMask_) detail::fillGray(bitmap->mutableView(), detail::grayByte(maskBackground_));
        LV_TRY(detail::drawTargetInto(*bitmap, rect, source_, sourceRaster_, sourceRect_, isMask_));
        tile.base = std::move(*bitmap).intoImage();
    }
    allocatedBounds_ = proposed;
    tiles_.emplace(key, std::move(tile));
    return {};
}

// If the copy fails, the tile stays stale: the caller gets the last good image, or null if there
// is none, and the next read tries again.
const gfx::ImageRef& BrushStroke::imageOf(const Tile& tile) const
{
    if (tile.stale && tile.pixels.isValid()) {
        // Copied when read: a stroke may change a tile many times between two
        // frames of the canvas.
        auto copy = tile.pixels.makeImage();
        if (copy) {
            tile.image = *copy;
            tile.stale = false;
        }
    }
    return tile.image;
}

std::vector<BrushPatch> BrushStroke::patches() const
{
    std::vector<BrushPatch> list;
    // A tile that was created but not yet published has no image and is left out.
    for (const auto& [key, tile] : tiles_)
        if (const gfx::ImageRef& image = imageOf(tile)) list.push_back(BrushPatch{tile.rect.toRect(), image});
    return list;
}

// Takes a rectangle in raster pixels and keeps the paint's scale and rotation. With 400 raster
// pixels shown at 800, a rectangle 100 wide is shown at 200.
LayerTransform BrushStroke::transformForPixelRect(const gfx::Rect& rect) const
{
    const gfx::Point centre = pixelToDocument_.apply(gfx::Point{rect.midX(), rect.midY()});
    LayerTransform t = paintTransform_;
    t.size = {rect.width() * paintTransform_.size.width / double(width_),
              rect.height() * paintTransform_.size.height / double(height_)};
    t.origin = {centre.x - t.size.width / 2, centre.y - t.size.height / 2};
    return t;
}

// The view points into the tile's own bitmap, so it must not be kept beyond the next change to
// that tile's coverage.
std::optional<gfx::PixelView> BrushStroke::tileCoverage(int64_t key) const
{
    const Tile* tile = findTile(key);
    if (!tile || !tile->coverage.isValid()) return std::nullopt;
    return tile->coverage.view();
}

gfx::ImageRef BrushStroke::tileImage(int64_t key) const
{
    const Tile* tile = findTile(key);
    return tile ? imageOf(*tile) : nullptr;
}

std::vector<int64_t> BrushStroke::tileKeys() const
{
    std::vector<int64_t> keys;
    keys.reserve(tiles_.size());
    for (const auto& [key, tile] : tiles_) keys.push_back(key);
    return keys;
}

// ---- Working copies of tiles ----

Expected<gfx::Bitmap, PaintError> BrushStroke::workingPixels(Tile& tile) const
{
    // The bitmap is moved out, not copied, so the caller owns it and has to return it through
    // publish for the tile to keep the work done on it.
    if (tile.pixels.isValid()) return std::move(tile.pixels);
    auto bitmap = gfx::Bitmap::makeUninitialized(tile.rect.width, tile.rect.height, detail::formatOf(isMask_));
    if (!bitmap) return failRender();
    // The image comes first because it holds paint already laid down; the base holds only the
    // source as it was before the stroke. The new bitmap is uninitialized, so either branch has to
    // write all of it.
    const gfx::ImageRef& from = tile.image ? tile.image : tile.base;
    if (from) {
        auto pixels = from->tryPixels();
        if (!pixels) return failRender();
        detail::copyRows(bitmap->mutableView(), *pixels);
    } else {
        restoreBase(tile, *bitmap, {0, 0, tile.rect.width, tile.rect.height});
    }
    return std::move(*bitmap);
}

// Puts back the pixels from before the stroke within local, which is in the tile's own coordinates
// and is clipped to it.
void BrushStroke::restoreBase(const Tile& tile, gfx::Bitmap& pixels, const gfx::IntRect& local) const
{
    const gfx::IntRect r = local.intersection({0, 0, tile.rect.width, tile.rect.height});
    if (r.isEmpty()) return;
    const size_t bpp = size_t(gfx::bytesPerPixel(pixels.format()));
    if (tile.base) {
        const gfx::PixelView base = tile.base->pixels();
        for (int64_t y = r.y; y < r.maxY(); ++y)
            std::memcpy(pixels.row(int(y)) + size_t(r.x) * bpp, base.row(uint64_t(y)) + size_t(r.x) * bpp,
                        size_t(r.width) * bpp);
        return;
    }
    // One byte value can fill either format: a mask has one byte per pixel, and a transparent
    // layer pixel is zero in every byte.
    const uint8_t value = isMask_ ? detail::grayByte(maskBackground_) : 0;
    for (int64_t y = r.y; y < r.maxY(); ++y) std::memset(pixels.row(int(y)) + size_t(r.x) * bpp, value, size_t(r.width) * bpp);
}

// Takes the bitmap over and only marks the image stale, leaving the copy to imageOf. An invalid
// bitmap is refused before the tile is touched.
Expected<void, PaintError> BrushStroke::publish(Tile& tile, gfx::Bitmap pixels)
{
    if (!pixels.isValid()) return failRender();
    tile.pixels = std::move(pixels);
    tile.stale = true;
    return {};
}

// Adds the whole tile, not just the painted part, and clips it to the canvas; a tile wholly off
// the canvas adds nothing.
void BrushStroke::extendDirty(const Tile& tile)
{
    const gfx::Rect r = pixelToDocument_.apply(tile.rect.toRect()).intersection(canvas_);
    if (r.isEmpty()) return;
    dirtyDocumentRect = dirtyDocumentRect ? dirtyDocumentRect->unionWith(r) : r;
}

// A null result has two meanings, told apart by nothingPasses: false means there is no selection
// and paint is not limited, true means the selection lets nothing through in this tile. Callers
// have to check the flag before treating null as unlimited.
const uint8_t* BrushStroke::selectionRowsFor(Tile& tile, size_t& stride, bool& nothingPasses)
{
    nothingPasses = false;
    stride = 0;
    if (!selectionClip) return nullptr;
    if (!tile.selectionReady) {
        // Set before the work, so an empty result is remembered too and not worked out again for
        // each dab.
        tile.selectionReady = true;
        auto mask = detail::selectionOverTile(*selectionClip, tile.rect, pixelToDocument_);
        if (mask)
            tile.selection = std::move(*mask);
        else
            tile.selectionEmpty = true;
    }
    if (tile.selectionEmpty || !tile.selection.isValid()) {
        nothingPasses = true;
        return nullptr;
    }
    stride = tile.selection.rowBytes();
    return tile.selection.data();
}

// Null both without a clone and when the clone yields no piece for this tile. The second case is
// cached as well and stays until setClone resets the flag.
const gfx::Bitmap* BrushStroke::clonePieceFor(Tile& tile)
{
    if (!clone_) return nullptr;
    if (!tile.clonePieceReady) {
        tile.clonePieceReady = true;
        auto piece = detail::clonePieceOverTile(*clone_, cloneRender_, tile.rect, pixelToDocument_, isMask_);
        if (piece) tile.clonePiece = std::move(*piece);
    }
    return tile.clonePiece.isValid() ? &tile.clonePiece : nullptr;
}

} // namespace lv
