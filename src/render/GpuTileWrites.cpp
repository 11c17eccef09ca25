#include "render/GpuTileWrites.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace lv {

namespace {

// Doubles hold every integer up to 2^53 exactly; beyond ±2^52 a coordinate
// is not a pixel position we can place.
constexpr double coordinateLimit = 4503599627370496.0; // 2^52

bool placeable(double v) { return std::isfinite(v) && std::fabs(v) <= coordinateLimit; }

// Rounds halves away from zero, as the tile sizes are rounded.
int64_t roundedAway(double v) { return static_cast<int64_t>(std::round(v)); }

} // namespace

std::optional<TileWriteRegion> tileWriteRegion(const gfx::Rect& rect, int64_t imageWidth, int64_t imageHeight,
                                               int64_t textureWidth, int64_t textureHeight)
{
    if (rect.isNull() || !placeable(rect.minX()) || !placeable(rect.minY()) || !placeable(rect.maxX()) ||
        !placeable(rect.maxY()))
        return std::nullopt;
    if (imageWidth != roundedAway(rect.width()) || imageHeight != roundedAway(rect.height())) return std::nullopt;
    // The integral rectangle of `rect`, cut to the texture.
    const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(std::floor(rect.minX())), 0);
    const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(std::floor(rect.minY())), 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(rect.maxX())), textureWidth);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(std::ceil(rect.maxY())), textureHeight);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    TileWriteRegion region;
    region.x = x0;
    region.y = y0;
    region.width = x1 - x0;
    region.height = y1 - y0;
    region.sourceX = x0 - roundedAway(rect.minX());
    region.sourceY = y0 - roundedAway(rect.minY());
    // A fractional origin can put the copied part one pixel past the image.
    if (region.sourceX < 0 || region.sourceY < 0) return std::nullopt;
    region.width = std::min(region.width, imageWidth - region.sourceX);
    region.height = std::min(region.height, imageHeight - region.sourceY);
    if (region.width <= 0 || region.height <= 0) return std::nullopt;
    return region;
}

int64_t tileSourceOffset(const TileWriteRegion& region, int64_t rowBytes, int64_t bytesPerPixel)
{
    return region.sourceY * rowBytes + region.sourceX * bytesPerPixel;
}

std::pair<int64_t, int64_t> TileWriteLedger::keyOf(const gfx::Rect& rect)
{
    return {static_cast<int64_t>(std::floor(rect.minX())), static_cast<int64_t>(std::floor(rect.minY()))};
}

std::vector<TileWriteLedger::Pending> TileWriteLedger::pending(const std::vector<BrushPatch>& patches,
                                                               int64_t textureWidth, int64_t textureHeight) const
{
    std::vector<Pending> out;
    for (const BrushPatch& patch : patches) {
        if (!patch.image) continue;
        const auto region = tileWriteRegion(patch.rect, patch.image->width(), patch.image->height(), textureWidth,
                                            textureHeight);
        if (!region) continue;
        const auto found = written_.find(keyOf(patch.rect));
        if (found != written_.end() && found->second == patch.image) continue;
        out.push_back({&patch, *region});
    }
    return out;
}

void TileWriteLedger::written(const BrushPatch& patch)
{
    if (!placeable(patch.rect.minX()) || !placeable(patch.rect.minY())) return;
    written_[keyOf(patch.rect)] = patch.image;
}

bool TileWriteLedger::stillPainted(const std::vector<BrushPatch>& patches) const
{
    if (written_.empty()) return true;
    std::set<std::pair<int64_t, int64_t>> origins;
    for (const BrushPatch& patch : patches) origins.insert(keyOf(patch.rect));
    return std::all_of(written_.begin(), written_.end(), [&](const auto& entry) { return origins.contains(entry.first); });
}

} // namespace lv
