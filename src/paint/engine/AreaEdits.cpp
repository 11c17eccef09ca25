// Edits of a stroke raster that rewrite every tile under the selection in one
// go: the gradient fill, Clear and Fill, and lifting and moving the selected
// pixels. Each pass redraws its tiles from their bases, so repeating a pass
// replaces what the previous one drew instead of adding to it.

#include "paint/engine/BrushStroke.h"

#include "detail/StrokePixels.h"
#include "kernels/paint/BrushKernels.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace lv {

using detail::failRender;

namespace {

const uint8_t* fullRow()
{
    static const std::array<uint8_t, BrushStroke::tileSize> row = [] {
        std::array<uint8_t, BrushStroke::tileSize> r{};
        r.fill(255);
        return r;
    }();
    return row.data();
}

// Runs `paint` over the tiles side by side: each tile is its own work.
template <class Tiles, class Paint>
void eachTileInParallel(Tiles& tiles, const Paint& paint)
{
    parallelFor(0, int64_t(tiles.size()), 1, [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            auto& t = tiles[size_t(i)];
            if (t.weights.isValid()) paint(t);
        }
    });
}

} // namespace

Expected<std::optional<std::vector<BrushStroke::AreaTile>>, PaintError>
BrushStroke::prepareArea(const gfx::Rect& region, bool limitToSource)
{
    using Result = std::optional<std::vector<AreaTile>>;
    gfx::Rect area = region.intersection(canvas_);
    if (selectionClip) area = area.intersection(selectionClip->rect.toRect());
    if (area.isEmpty()) return Result{};
    gfx::IntRect pixels = rasterRectOf(area);
    if (limitToSource) {
        const gfx::Rect s = sourceRect_.integral();
        pixels = pixels.intersection({int64_t(s.minX()), int64_t(s.minY()), int64_t(s.width()), int64_t(s.height())});
    }
    if (pixels.isEmpty()) return Result{};
    LV_TRY(checkArea(pixels));

    const bool gridAligned = pixelToDocument_.b == 0 && pixelToDocument_.c == 0;
    std::vector<AreaTile> tiles;
    for (const auto& [column, row] : tilesUnder(pixels)) {
        LV_TRY(ensureTile(column, row));
        Tile& tile = *findTile(tileKey(column, row));
        auto bitmap = gfx::Bitmap::makeUninitialized(tile.rect.width, tile.rect.height, detail::formatOf(isMask_));
        if (!bitmap) return failRender();
        restoreBase(tile, *bitmap, {0, 0, tile.rect.width, tile.rect.height});
        AreaTile t;
        t.tile = &tile;
        t.pixels = std::move(*bitmap);
        size_t stride = 0;
        bool nothingPasses = false;
        const uint8_t* selection = selectionRowsFor(tile, stride, nothingPasses);
        if (!nothingPasses) {
            auto weights = gfx::Bitmap::make(tile.rect.width, tile.rect.height, gfx::PixelFormat::gray8);
            if (!weights) return failRender();
            for (int64_t y = 0; y < tile.rect.height; ++y) {
                uint8_t* w = weights->row(int(y));
                if (selection)
                    std::memcpy(w, selection + size_t(y) * stride, size_t(tile.rect.width));
                else
                    std::memset(w, 255, size_t(tile.rect.width));
                for (int64_t x = 0; x < tile.rect.width; ++x) {
                    const gfx::Point c{double(tile.rect.x + x) + 0.5, double(tile.rect.y + y) + 0.5};
                    const bool onCanvas =
                        gridAligned ? canvasPixels_.contains(c) : canvas_.contains(pixelToDocument_.apply(c));
                    if (!onCanvas) w[x] = 0;
                }
            }
            t.weights = std::move(*weights);
        }
        tiles.push_back(std::move(t));
    }
    return Result(std::move(tiles));
}

Expected<void, PaintError> BrushStroke::finishArea(std::vector<AreaTile>& tiles)
{
    for (AreaTile& t : tiles) LV_TRY(publish(*t.tile, std::move(t.pixels)));
    dirtyDocumentRect = canvas_;
    return {};
}

Expected<void, PaintError> BrushStroke::drawGradient(bool limitToSource, const GradientFill& fill)
{
    if (fill.stops.empty()) return {};
    auto prepared = LV_TRY(prepareArea(canvas_, limitToSource));
    if (!prepared) return {};
    const double alpha = std::isfinite(fill.opacity) ? std::clamp(fill.opacity, 0.0, 1.0) : 0.0;
    const double dx = fill.end.x - fill.start.x, dy = fill.end.y - fill.start.y;
    const double length2 = dx * dx + dy * dy, length = std::sqrt(length2);
    const size_t n = fill.stops.size();
    const bool mask = isMask_;
    const gfx::AffineTransform toDocument = pixelToDocument_;
    eachTileInParallel(*prepared, [&](auto& t) {
        const gfx::IntRect& rect = t.tile->rect;
        for (int64_t y = 0; y < rect.height; ++y) {
            const uint8_t* w = t.weights.row(int(y));
            uint8_t* out = t.pixels.row(int(y));
            for (int64_t x = 0; x < rect.width; ++x) {
                if (w[x] == 0) continue;
                const gfx::Point p = toDocument.apply(gfx::Point{double(rect.x + x) + 0.5, double(rect.y + y) + 0.5});
                // Linear along start → end, or radial about start; both
                // extend their end colours beyond the two points.
                double u = 1;
                if (length > 0)
                    u = fill.radial ? std::hypot(p.x - fill.start.x, p.y - fill.start.y) / length
                                    : ((p.x - fill.start.x) * dx + (p.y - fill.start.y) * dy) / length2;
                double c[4];
                if (n == 1) {
                    const GradientStop& s = fill.stops[0];
                    c[0] = s.red, c[1] = s.green, c[2] = s.blue, c[3] = s.alpha;
                } else {
                    const double position = std::clamp(u, 0.0, 1.0) * double(n - 1);
                    const size_t i = std::min(size_t(position), n - 2);
                    const double f = position - double(i);
                    const GradientStop &a = fill.stops[i], &b = fill.stops[i + 1];
                    c[0] = a.red + (b.red - a.red) * f;
                    c[1] = a.green + (b.green - a.green) * f;
                    c[2] = a.blue + (b.blue - a.blue) * f;
                    c[3] = a.alpha + (b.alpha - a.alpha) * f;
                }
                const double a = std::clamp(c[3], 0.0, 1.0) * alpha * double(w[x]) / 255.0;
                const auto blend = [a](uint8_t& d, double value) {
                    d = uint8_t(std::clamp(std::floor(std::clamp(value, 0.0, 1.0) * 255.0 * a + double(d) * (1 - a) + 0.5),
                                           0.0, 255.0));
                };
                if (mask) {
                    blend(out[x], c[0]);
                } else {
                    uint8_t* px = out + 4 * x;
                    blend(px[0], c[0]);
                    blend(px[1], c[1]);
                    blend(px[2], c[2]);
                    blend(px[3], 1.0);
                }
            }
        }
    });
    return finishArea(*prepared);
}

Expected<void, PaintError> BrushStroke::clearSelection(bool limitToSource)
{
    auto prepared = LV_TRY(prepareArea(canvas_, limitToSource));
    if (!prepared) return {};
    const bool mask = isMask_;
    eachTileInParallel(*prepared, [&](auto& t) {
        for (int64_t y = 0; y < t.tile->rect.height; ++y) {
            kernels::PaintRow row{t.weights.row(int(y)), nullptr, uint64_t(t.tile->rect.width), 1.0f / 65025.0f};
            if (mask)
                kernels::paintGrayRow(t.pixels.row(int(y)), row, 0.0f);
            else
                kernels::eraseRow(t.pixels.row(int(y)), row);
        }
    });
    return finishArea(*prepared);
}

Expected<void, PaintError> BrushStroke::fillSelection(bool limitToSource, const gfx::Color& color)
{
    auto prepared = LV_TRY(prepareArea(canvas_, limitToSource));
    if (!prepared) return {};
    const bool mask = isMask_;
    const auto unit = [](double v) { return float(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); };
    const float alpha = unit(color.alpha);
    // Premultiplied paint laid over the pixels as far as they are selected:
    // s × k + d × (1 − k × α).
    const float paint[4] = {unit(color.red) * alpha * 255.0f, unit(color.green) * alpha * 255.0f,
                            unit(color.blue) * alpha * 255.0f, alpha * 255.0f};
    const float gray = unit(color.red) * 255.0f;
    eachTileInParallel(*prepared, [&](auto& t) {
        for (int64_t y = 0; y < t.tile->rect.height; ++y) {
            const uint8_t* w = t.weights.row(int(y));
            uint8_t* out = t.pixels.row(int(y));
            for (int64_t x = 0; x < t.tile->rect.width; ++x) {
                const float k = float(w[x]) / 255.0f;
                if (mask) {
                    const float a = k * alpha;
                    out[x] = uint8_t(gray * a + float(out[x]) * (1.0f - a) + 0.5f);
                    continue;
                }
                for (int ch = 0; ch < 4; ++ch)
                    out[4 * x + ch] = uint8_t(paint[ch] * k + float(out[4 * x + ch]) * (1.0f - k * alpha) + 0.5f);
            }
        }
    });
    return finishArea(*prepared);
}

Expected<bool, PaintError> BrushStroke::liftSelection()
{
    if (isMask_ || !source_ || !selectionClip || !selectionClip->coverage) return false;
    const gfx::Rect s = sourceRect_.integral();
    const gfx::IntRect rect = rasterRectOf(selectionClip->rect.toRect())
                                  .intersection({int64_t(s.minX()), int64_t(s.minY()), int64_t(s.width()), int64_t(s.height())});
    if (rect.isEmpty()) return false;

    // The lifted pixels: the source times the selection.
    auto lifted = gfx::Bitmap::make(rect.width, rect.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!lifted) return failRender();
    LV_TRY(detail::drawTargetInto(*lifted, rect, source_, sourceRaster_, sourceRect_, false));
    const auto liftedSelection = detail::selectionOverTile(*selectionClip, rect, pixelToDocument_);
    for (int64_t y = 0; y < rect.height; ++y) {
        uint8_t* row = lifted->row(int(y));
        const uint8_t* sel = liftedSelection ? liftedSelection->row(int(y)) : nullptr;
        for (int64_t x = 0; x < rect.width; ++x) {
            const uint32_t k = sel ? sel[x] : 0;
            for (int ch = 0; ch < 4; ++ch) row[4 * x + ch] = gfx::premultiply(row[4 * x + ch], k);
        }
    }

    // The source with them removed.
    const gfx::IntRect whole{int64_t(s.minX()), int64_t(s.minY()), int64_t(s.width()), int64_t(s.height())};
    auto holed = gfx::Bitmap::make(whole.width, whole.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!holed) return failRender();
    LV_TRY(detail::drawTargetInto(*holed, whole, source_, sourceRaster_, sourceRect_, false));
    // Erased as the moved tiles erase them, so that the two agree pixel for pixel.
    eraseSelected(*holed, whole, false);
    lifted_ = Lifted{std::move(*lifted).intoImage(), rect.toRect()};
    holed_ = std::move(*holed).intoImage();
    return true;
}

void BrushStroke::eraseSelected(gfx::Bitmap& pixels, const gfx::IntRect& rect, bool duplicate) const
{
    if (duplicate || !selectionClip) return;
    const auto selection = detail::selectionOverTile(*selectionClip, rect, pixelToDocument_);
    if (!selection) return;
    const std::vector<uint8_t> full(size_t(rect.width), 255);
    for (int64_t y = 0; y < rect.height; ++y) {
        kernels::PaintRow row{full.data(), selection->row(int(y)), uint64_t(rect.width), 1.0f / 65025.0f};
        kernels::eraseRow(pixels.row(int(y)), row);
    }
}

Expected<std::optional<BrushPatch>, PaintError> BrushStroke::liftedPixelsPatch(bool duplicate, gfx::Point offset) const
{
    if (!lifted_ || !selectionClip) return std::optional<BrushPatch>();
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return std::optional<BrushPatch>();
    const gfx::Size shift = documentToPixel_.applyToSize({offset.x, offset.y});
    const gfx::Rect moved = lifted_->rect.offsetBy(shift.width, shift.height);
    const gfx::Rect covered = moved.integral().intersection(gfx::Rect(0, 0, double(width_), double(height_)));
    if (covered.isEmpty()) return std::optional<BrushPatch>();
    const gfx::IntRect area{int64_t(covered.minX()), int64_t(covered.minY()), int64_t(covered.width()),
                            int64_t(covered.height())};
    LV_TRY(checkArea(area));
    // What the moved tiles hold there: the layer (erased where selected
    // unless duplicating) with the lifted pixels laid over it.
    auto pixels = gfx::Bitmap::make(area.width, area.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!pixels) return failRender();
    LV_TRY(detail::drawTargetInto(*pixels, area, source_, sourceRaster_, sourceRect_, false));
    eraseSelected(*pixels, area, duplicate);
    auto placed = gfx::Bitmap::make(area.width, area.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!placed) return failRender();
    detail::sampleImage(placed->mutableView(), lifted_->image->pixels(),
                        gfx::AffineTransform::translation(double(area.x) - moved.minX(), double(area.y) - moved.minY()));
    const std::vector<uint8_t> full(size_t(area.width), 255);
    for (int64_t y = 0; y < area.height; ++y) {
        kernels::PaintRow row{full.data(), nullptr, uint64_t(area.width), 1.0f / 65025.0f};
        kernels::paintImageRow(pixels->row(int(y)), placed->row(int(y)), row, false, 1.0f);
    }
    return std::optional<BrushPatch>(BrushPatch{covered, std::move(*pixels).intoImage()});
}

Expected<void, PaintError> BrushStroke::moveLiftedPixels(bool duplicate, gfx::Point offset)
{
    if (!lifted_ || !selectionClip) return {};
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return {};
    const gfx::Size shift = documentToPixel_.applyToSize({offset.x, offset.y});
    const gfx::Rect moved = lifted_->rect.offsetBy(shift.width, shift.height);
    const gfx::Rect affectedRect =
        lifted_->rect.unionWith(moved).integral().intersection(gfx::Rect(0, 0, double(width_), double(height_)));
    if (!affectedRect.isEmpty()) {
        const gfx::IntRect area{int64_t(affectedRect.minX()), int64_t(affectedRect.minY()), int64_t(affectedRect.width()),
                                int64_t(affectedRect.height())};
        LV_TRY(checkArea(area));
        for (const auto& [column, row] : tilesUnder(area)) {
            LV_TRY(ensureTile(column, row));
            moveTiles_.insert(tileKey(column, row));
        }
    }
    const gfx::PixelView liftedPixels = lifted_->image->pixels();
    for (const int64_t key : moveTiles_) {
        Tile* tile = findTile(key);
        if (!tile) continue;
        auto pixels = gfx::Bitmap::makeUninitialized(tile->rect.width, tile->rect.height, gfx::PixelFormat::rgba8Premultiplied);
        if (!pixels) return failRender();
        restoreBase(*tile, *pixels, {0, 0, tile->rect.width, tile->rect.height});
        size_t stride = 0;
        bool nothingPasses = false;
        const uint8_t* selection = selectionRowsFor(*tile, stride, nothingPasses);
        if (!duplicate && !nothingPasses) {
            for (int64_t y = 0; y < tile->rect.height; ++y) {
                kernels::PaintRow row{fullRow(), selection ? selection + size_t(y) * stride : nullptr,
                                      uint64_t(tile->rect.width), 1.0f / 65025.0f};
                kernels::eraseRow(pixels->row(int(y)), row);
            }
        }
        // The lifted pixels at their new place, resampled (bilinear) unless
        // they stay on whole pixels, where they are copied as they are.
        auto placed = gfx::Bitmap::make(tile->rect.width, tile->rect.height, gfx::PixelFormat::rgba8Premultiplied);
        if (!placed) return failRender();
        const gfx::AffineTransform map =
            gfx::AffineTransform::translation(double(tile->rect.x) - moved.minX(), double(tile->rect.y) - moved.minY());
        detail::sampleImage(placed->mutableView(), liftedPixels, map);
        for (int64_t y = 0; y < tile->rect.height; ++y) {
            kernels::PaintRow row{fullRow(), nullptr, uint64_t(tile->rect.width), 1.0f / 65025.0f};
            kernels::paintImageRow(pixels->row(int(y)), placed->row(int(y)), row, false, 1.0f);
        }
        LV_TRY(publish(*tile, std::move(*pixels)));
    }
    dirtyDocumentRect = canvas_;
    return {};
}

} // namespace lv
