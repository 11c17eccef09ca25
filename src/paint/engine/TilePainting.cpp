// Turning a stroke's coverage into tile pixels: every redraw starts again from
// the tile's base and applies the paint of the whole stroke once, through the
// coverage, at the brush opacity and within the selection; spot healing runs
// once the path is finished.

#include "paint/engine/BrushStroke.h"

#include "detail/StrokePixels.h"
#include "kernels/healing/SpotHealing.h"
#include "kernels/paint/BrushKernels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lv {

using detail::failRender;
using detail::failTooLarge;

namespace {

// The healing preview: a dark gray at 45 %.
constexpr float healPreviewGray = 0.12f * 255.0f;
// Takes the place of the brush opacity in the preview's row scale, so the preview looks equally
// strong whatever opacity the stroke has.
constexpr float healPreviewAlpha = 0.45f;

// One shared row of 255s, built on the first call and kept for the life of the program. It holds
// tileSize bytes, so a row painted with it must not be wider than that.
const uint8_t* fullCoverageRow()
{
    static const std::array<uint8_t, BrushStroke::tileSize> row = [] {
        std::array<uint8_t, BrushStroke::tileSize> r{};
        r.fill(255);
        return r;
    }();
    return row.data();
}

} // namespace

// Every key must name an existing tile: an unknown one ends the call with an error, and the tiles
// handled before it stay published.
Expected<void, PaintError> BrushStroke::refreshTiles(const std::set<int64_t>& keys)
{
    dirtyDocumentRect.reset();
    const float opacity = float(settings_.opacity);
    // On a mask the clone image is used just for blur; any other mask stroke goes on to paint a
    // plain gray.
    const bool clonePath = clone_ && (!isMask_ || isBlur);
    for (const int64_t key : keys) {
        Tile* tile = findTile(key);
        if (!tile) return failRender();
        // A tile without coverage has no paint to apply. It is published once so that it has
        // pixels to show, and later calls find those and merely report its area.
        if (!tile->coverage.isValid()) {
            if (!tile->image && !tile->pixels.isValid()) {
                auto pixels = LV_TRY(workingPixels(*tile));
                LV_TRY(publish(*tile, std::move(pixels)));
            }
            extendDirty(*tile);
            continue;
        }
        // Tile-local coordinates. No recorded rectangle means the whole tile, and a recorded one
        // is cut to the tile so that the row pointers below stay inside its buffers.
        const gfx::IntRect dirty =
            tile->dirty.value_or(gfx::IntRect{0, 0, tile->rect.width, tile->rect.height})
                .intersection({0, 0, tile->rect.width, tile->rect.height});
        tile->dirty.reset();
        if (dirty.isEmpty()) continue;

        gfx::Bitmap pixels = LV_TRY(workingPixels(*tile));
        // Without this the paint would build up with each redraw: at opacity 0.5, a value of 200
        // over a base of 0 gives 100 the first time, but would give 150 the second.
        restoreBase(*tile, pixels, dirty);
        size_t selectionStride = 0;
        bool nothingPasses = false;
        const uint8_t* selection = selectionRowsFor(*tile, selectionStride, nothingPasses);
        const gfx::Bitmap* piece = clonePath ? clonePieceFor(*tile) : nullptr;
        // When the selection lets nothing through, or the clone has no piece here, the restored
        // base is still published below. A clone stroke without a piece must not fall through to
        // the colour branches.
        if (!nothingPasses && (!clonePath || piece)) {
            const size_t bpp = isMask_ ? 1 : 4;
            for (int64_t y = dirty.y; y < dirty.maxY(); ++y) {
                kernels::PaintRow row;
                row.coverage = tile->coverage.row(int(y)) + dirty.x;
                row.selection = selection ? selection + size_t(y) * selectionStride + size_t(dirty.x) : nullptr;
                row.count = uint64_t(dirty.width);
                // 65025 is 255 × 255, which brings a coverage byte times a selection byte back to
                // 0..1. With opacity 0.5, coverage 255 and selection 128 the paint's share is
                // about 0.25.
                row.scale = opacity / 65025.0f;
                uint8_t* out = pixels.row(int(y)) + size_t(dirty.x) * bpp;
                // The clone is tested first, so a stroke that has a piece paints it even when
                // healing or erasing is also set.
                if (piece) {
                    const uint8_t* src = piece->row(int(y)) + size_t(dirty.x) * bpp;
                    if (isMask_)
                        kernels::paintGrayImageRow(out, src, row);
                    else
                        kernels::paintImageRow(out, src, row, replacesWithClone, opacity);
                } else if (isMask_) {
                    // A mask has one channel, and its gray level is taken from red alone; green
                    // and blue are ignored.
                    kernels::paintGrayRow(out, row, float(settings_.red * 255.0));
                } else if (settings_.healing) {
                    row.scale = healPreviewAlpha / 65025.0f;
                    const float color[4] = {healPreviewGray, healPreviewGray, healPreviewGray, 255.0f};
                    kernels::paintColorRow(out, row, color);
                } else if (settings_.erasing) {
                    kernels::eraseRow(out, row);
                } else {
                    const float color[4] = {float(settings_.red * 255.0), float(settings_.green * 255.0),
                                            float(settings_.blue * 255.0), 255.0f};
                    kernels::paintColorRow(out, row, color);
                }
            }
        }
        // Reached for unpainted tiles too, so that restored base pixels replace what an earlier
        // redraw showed.
        LV_TRY(publish(*tile, std::move(pixels)));
        extendDirty(*tile);
    }
    return {};
}

// Gathers what healSpot needs into a job, so that the healing reads nothing from the stroke
// itself. An empty optional means there is nothing to heal and is not an error.
Expected<std::optional<BrushStroke::SpotHealingJob>, PaintError> BrushStroke::prepareSpotHealing(uint32_t seed) const
{
    if (!settings_.healing || isMask_) return std::optional<SpotHealingJob>{};
    gfx::IntRect painted;
    bool any = false;
    for (const auto& [key, tile] : tiles_) {
        if (!tile.coverage.isValid()) continue;
        const kernels::PixelBounds b = kernels::maskNonZeroBounds(tile.coverage.view());
        // Coverage can exist and still be zero throughout; such a tile must not widen the painted
        // area.
        if (b.maxX <= b.minX || b.maxY <= b.minY) continue;
        const gfx::IntRect r{tile.rect.x + int64_t(b.minX), tile.rect.y + int64_t(b.minY), int64_t(b.maxX - b.minX),
                             int64_t(b.maxY - b.minY)};
        if (!any) {
            painted = r;
            any = true;
        } else {
            // The union runs from the smallest corner to the largest far edge: x spans 10..20 and
            // 30..50 give x = 10 and width 40.
            const int64_t x0 = std::min(painted.x, r.x), y0 = std::min(painted.y, r.y);
            painted = {x0, y0, std::max(painted.maxX(), r.maxX()) - x0, std::max(painted.maxY(), r.maxY()) - y0};
        }
    }
    if (!any) return std::optional<SpotHealingJob>{};
    // Leaves surroundings for the healing to draw on, by the longer side: a 100 × 40 spot grows by
    // 3.2 × 132 = 422.4 pixels on each side before it is cut to the target's bounds.
    const double grow = 3.2 * (double(std::max(painted.width, painted.height)) + 32);
    const gfx::Rect working = painted.toRect()
                                  .insetBy(-grow, -grow)
                                  .intersection(gfx::Rect(0, 0, double(width_), double(height_)))
                                  .integral();
    const gfx::IntRect area{int64_t(working.minX()), int64_t(working.minY()), int64_t(working.width()),
                            int64_t(working.height())};
    // The healing works on a copy of the area and a mask of it: held to the
    // stroke's memory before anything is made.
    if (area.width > maxAllocatedSide || area.height > maxAllocatedSide) return failTooLarge();
    // Five bytes a pixel: four for the RGBA copy and one for the mask. The product is taken in
    // double, so it cannot overflow an integer.
    if (double(area.width) * double(area.height) * 5.0 > double(memoryLimit)) return failRender();

    SpotHealingJob job;
    job.area = area;
    job.source = source_;
    job.raster = sourceRaster_;
    job.sourceRect = sourceRect_;
    job.mode = settings_.healingMode;
    job.strength = float(settings_.opacity);
    job.seed = seed;
    for (const auto& [key, tile] : tiles_) {
        if (!tile.coverage.isValid()) continue;
        auto copy = gfx::Image::copyOf(tile.coverage.view());
        if (!copy) return failRender();
        job.coverage.push_back({tile.rect.toRect(), *copy});
    }
    return std::optional<SpotHealingJob>(std::move(job));
}

// Works from the job alone and returns an image the size of job.area, whose pixel (0, 0) is the
// area's corner.
Expected<gfx::ImageRef, PaintError> BrushStroke::healSpot(const SpotHealingJob& job)
{
    const gfx::IntRect& area = job.area;
    auto pixels = gfx::Bitmap::make(area.width, area.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!pixels) return failRender();
    // Draws the target from its source or raster, not from the stroke's tiles, so the gray preview
    // never gets into the pixels being healed.
    LV_TRY(detail::drawTargetInto(*pixels, area, job.source, job.raster, job.sourceRect, false));
    std::vector<uint8_t> mask;
    try {
        // Zero marks pixels outside every patch as unpainted. An allocation failure is turned into
        // an error result here instead of leaving as an exception.
        mask.assign(size_t(area.width) * size_t(area.height), 0);
    } catch (const std::bad_alloc&) {
        return failRender();
    }
    for (const BrushPatch& patch : job.coverage) {
        const gfx::IntRect r{int64_t(patch.rect.minX()), int64_t(patch.rect.minY()), int64_t(patch.rect.width()),
                             int64_t(patch.rect.height())};
        // The patch is cut to the area, then each side is addressed from its own corner: with the
        // area at x = 100 and a patch at x = 256, coverage column 0 lands in mask column 156. Mask
        // rows are packed at area.width bytes.
        const gfx::IntRect both = r.intersection(area);
        if (both.isEmpty()) continue;
        const gfx::PixelView cov = patch.image->pixels();
        for (int64_t y = both.y; y < both.maxY(); ++y)
            std::memcpy(mask.data() + size_t(y - area.y) * size_t(area.width) + size_t(both.x - area.x),
                        cov.row(uint64_t(y - r.y)) + (both.x - r.x), size_t(both.width));
    }
    const auto healed = kernels::healMaskedRegion(pixels->mutableView(), mask.data(),
                                                  kernels::HealingMode(int32_t(job.mode)), job.strength, job.seed);
    if (healed != kernels::HealResult::done) return unexpected(PaintError::of(PaintError::Code::healing));
    return std::move(*pixels).intoImage();
}

// Expects the job that `healed` was made from, since job.area places the image's pixels on the
// tiles.
Expected<void, PaintError> BrushStroke::applyHealedSpot(const SpotHealingJob& job, const gfx::ImageRef& healed)
{
    if (!healed) return failRender();
    const gfx::PixelView healedPixels = healed->pixels();
    dirtyDocumentRect.reset();
    for (auto& [key, tile] : tiles_) {
        if (!tile.coverage.isValid()) continue;
        gfx::Bitmap pixels = LV_TRY(workingPixels(tile));
        const gfx::IntRect whole{0, 0, tile.rect.width, tile.rect.height};
        // The whole tile goes back to its base, not just the part inside the area, because this is
        // what removes the gray preview.
        restoreBase(tile, pixels, whole);
        size_t selectionStride = 0;
        bool nothingPasses = false;
        const uint8_t* selection = selectionRowsFor(tile, selectionStride, nothingPasses);
        const gfx::IntRect both = job.area.intersection(tile.rect);
        if (!nothingPasses && !both.isEmpty()) {
            for (int64_t y = both.y; y < both.maxY(); ++y) {
                // Document rows and columns become tile-local: a tile at x = 256 and an area
                // starting at x = 300 give tx = 44, which is read from healed column 0.
                const int64_t ty = y - tile.rect.y, tx = both.x - tile.rect.x;
                kernels::PaintRow row;
                // The brush coverage and the opacity already went into the healing as mask and
                // strength; applying them again would weaken the result twice. The selection was
                // not part of the job, so it is applied here.
                row.coverage = fullCoverageRow();
                row.selection = selection ? selection + size_t(ty) * selectionStride + size_t(tx) : nullptr;
                row.count = uint64_t(both.width);
                row.scale = 1.0f / 65025.0f;
                kernels::paintImageRow(pixels.row(int(ty)) + size_t(tx) * 4,
                                       healedPixels.row(uint64_t(y - job.area.y)) + size_t(both.x - job.area.x) * 4,
                                       row, true, 1.0f);
            }
        }
        LV_TRY(publish(tile, std::move(pixels)));
        extendDirty(tile);
    }
    return {};
}

// Runs the three steps in order on the calling thread. A stroke with nothing to heal succeeds and
// leaves its tiles as they are, and a failed healing returns before any tile is changed.
Expected<void, PaintError> BrushStroke::applySpotHealing(uint32_t seed)
{
    const auto job = LV_TRY(prepareSpotHealing(seed));
    if (!job) return {};
    const gfx::ImageRef healed = LV_TRY(healSpot(*job));
    return applyHealedSpot(*job, healed);
}

} // namespace lv
