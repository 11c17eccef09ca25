#include "platform/gfx/DownsampleCache.h"

#include "platform/gfx/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv::gfx {

namespace {

int64_t pixelsOf(const std::vector<ImageRef>& levels)
{
    int64_t total = 0;
    for (const ImageRef& image : levels) total += int64_t(image->width()) * image->height();
    return total;
}

} // namespace

DownsampleCache& DownsampleCache::shared()
{
    static DownsampleCache cache;
    return cache;
}

DownsampleCache::DownsampleCache(int64_t budgetPixels) : budget_(budgetPixels) {}

int DownsampleCache::levelForScale(double scale)
{
    if (!std::isfinite(scale) || !(scale > 0) || !(scale < 0.5)) return 0;
    return std::min(static_cast<int>(std::floor(std::log2(1 / scale))), maxLevel);
}

DownsampleCache::Level DownsampleCache::imageForScale(const ImageRef& image, double scale)
{
    return levelImage(image, levelForScale(scale));
}

DownsampleCache::Level DownsampleCache::levelImage(const ImageRef& image, int level)
{
    if (!image || level < 1 || (image->width() <= 1 && image->height() <= 1)) return {image, 0};
    level = std::min(level, maxLevel);
    std::vector<ImageRef> levels;
    {
        std::lock_guard guard(lock_);
        ++clock_;
        if (auto it = entries_.find(image.get()); it != entries_.end() && it->second.source == image) levels = it->second.levels;
    }
    // The halving, the costly part, runs without the lock.
    while (static_cast<int>(levels.size()) < level) {
        const Image& last = levels.empty() ? *image : *levels.back();
        if (last.width() <= 1 && last.height() <= 1) break;
        ImageRef half = halveImage(last);
        if (!half) break;
        levels.push_back(std::move(half));
    }
    if (levels.empty()) return {image, 0};
    {
        std::lock_guard guard(lock_);
        auto it = entries_.find(image.get());
        if (it != entries_.end() && it->second.source == image && it->second.levels.size() >= levels.size())
            it->second.lastUse = clock_;
        else
            entries_[image.get()] = Entry{image, levels, clock_};
        evictKeeping(image.get());
    }
    const int used = std::min(static_cast<int>(levels.size()), level);
    return {levels[static_cast<size_t>(used - 1)], used};
}

void DownsampleCache::evictKeeping(const Image* keep)
{
    int64_t total = 0;
    for (const auto& [key, entry] : entries_) total += pixelsOf(entry.levels);
    while (total > budget_) {
        auto victim = entries_.end();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first != keep && (victim == entries_.end() || it->second.lastUse < victim->second.lastUse)) victim = it;
        if (victim == entries_.end()) break;
        total -= pixelsOf(victim->second.levels);
        entries_.erase(victim);
    }
}

int64_t DownsampleCache::levelPixelCount() const
{
    std::lock_guard guard(lock_);
    int64_t total = 0;
    for (const auto& [key, entry] : entries_) total += pixelsOf(entry.levels);
    return total;
}

std::vector<ImageRef> DownsampleCache::cachedLevels(const ImageRef& image) const
{
    std::lock_guard guard(lock_);
    auto it = entries_.find(image.get());
    if (it == entries_.end() || it->second.source != image) return {};
    return it->second.levels;
}

ImageRef DownsampleCache::halveImage(const Image& image)
{
    auto pixels = image.tryPixels();
    if (!pixels) return nullptr;
    const PixelView src = *pixels;
    const int w = src.width, h = src.height;
    const int hw = (w + 1) / 2, hh = (h + 1) / 2;
    if (src.format == PixelFormat::gray8) {
        // Odd sides repeat their last column and row instead of fading to black.
        auto padded = Bitmap::make(2 * int64_t(hw), 2 * int64_t(hh), PixelFormat::gray8);
        if (!padded) return nullptr;
        for (int y = 0; y < 2 * hh; ++y) {
            uint8_t* row = padded->row(y);
            std::memcpy(row, src.row(std::min(y, h - 1)), static_cast<size_t>(w));
            if (2 * hw > w) row[w] = row[w - 1];
        }
        auto half = resizeHighQuality(padded->view(), hw, hh);
        if (!half) return nullptr;
        return std::move(*half).intoImage();
    }
    // Colour: filtered as if framed by transparent pixels, so that the edges
    // fade as on the canvas.
    auto half = halveInTransparency(src);
    if (!half) return nullptr;
    return std::move(*half).intoImage();
}

} // namespace lv::gfx
