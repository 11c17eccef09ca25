// The renderer's reduced levels, painted rasters and distorted layers: every
// level is made on the graphics processor from the uploaded full size, so a
// raster is uploaded once whatever the zoom.

#include "gpucanvas/GpuCanvasRenderer.h"

#include "model/RasterSnapshot.h"
#include "platform/gfx/DownsampleCache.h"
#include "platform/gfx/PerspectiveWarp.h"
#include "platform/gpu/GpuFramebuffer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <utility>

namespace lv {

namespace {

gpu::GpuError refusal(const char* why) { return gpu::gpuError(gpu::GpuError::Kind::badArgument, why); }

bool fitsTexture(int64_t side) { return side >= 1 && side <= GpuCanvasRenderer::maxTextureSide; }

gpu::TextureFormat levelFormat(bool mask) { return mask ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied; }

// Cache levels of the keys of levels on a shifted grid.
constexpr int shiftedLevels = 64;

} // namespace

std::optional<int64_t> levelGridShift(double origin, int level)
{
    if (level <= 0) return 0;
    if (level > 62 || !std::isfinite(origin) || origin != std::round(origin) || std::fabs(origin) > 0x1p52)
        return std::nullopt;
    const int64_t factor = int64_t(1) << level;
    const int64_t into = ((int64_t(origin) % factor) + factor) % factor;
    return (factor - into) % factor;
}

LevelGridShift levelGridShift(const RasterSnapshot& snapshot, int level)
{
    if (level <= 0 || level > gfx::DownsampleCache::maxLevel || snapshot.isMask()) return {};
    const auto before = [&](double origin) { return levelGridShift(std::round(origin), level).value_or(0); };
    return {before(snapshot.alignment().x), before(snapshot.alignment().y)};
}

Expected<std::shared_ptr<GpuCanvasRenderer::StrokeTexture>, gpu::GpuError>
GpuCanvasRenderer::levelEntry(const void* id, const std::shared_ptr<const void>& source, int level, bool mask,
                              bool keepsFullSize,
                              const std::function<Expected<void, gpu::GpuError>(StrokeTexture&)>& fullSize,
                              bool replaced, LevelGridShift shift)
{
    if (level < 0 || level > gfx::DownsampleCache::maxLevel) return unexpected(refusal("no such level"));
    // A level on a shifted grid is another texture of the same source.
    const Cache::Key key{id, shift.isZero() ? level : shiftedLevels + level};
    const int64_t keep = replaced ? std::min<int64_t>(1, Cache::keepFor(level, false, keepsFullSize))
                                  : Cache::keepFor(level, false, keepsFullSize);
    if (auto found = cache_.find(key, keep)) return *found;
    auto entry = std::make_shared<StrokeTexture>();
    if (level == 0) {
        LV_TRY(fullSize(*entry));
    } else {
        // Every level is reduced from the full size in one go, as the
        // processor reduces it: halving the level above instead weighs the
        // pixels differently, up to 14 levels apart at hard edges (measured),
        // beyond the frame's tolerance. The full size is not kept for this.
        const auto full = LV_TRY(levelEntry(id, source, 0, mask, false, fullSize));
        entry->texture = LV_TRY(reduced(full->texture, mask, level, int(shift.x), int(shift.y)));
    }
    cache_.store(key, source, entry, keep);
    return entry;
}

Expected<gpu::GpuTexture, gpu::GpuError> GpuCanvasRenderer::reduced(const gpu::GpuTexture& from, bool mask, int level,
                                                                    int shiftX, int shiftY,
                                                                    const std::optional<MaskBeyond>& beyond)
{
    const int64_t factor = int64_t(1) << level;
    if (shiftX < 0 || shiftY < 0 || shiftX >= factor || shiftY >= factor) return unexpected(refusal("no such shift"));
    const int64_t width = (from.width() + shiftX + factor - 1) / factor;
    const int64_t height = (from.height() + shiftY + factor - 1) / factor;
    // Rows first into floats, then columns into the level's own format.
    auto rows = LV_TRY(gpu::GpuFramebuffer::create(context_, width, from.height(), gpu::TextureFormat::rgba32F));
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, width, height, levelFormat(mask)));
    const gpu::GpuProgram* reduce = LV_TRY(program("canvas/reduce.frag"));
    LV_TRY(reduce->use());
    reduce->setInt("factor", int(factor));
    reduce->setInt("isMask", mask ? 1 : 0);
    reduce->setInt("hasBeyond", mask && beyond ? 1 : 0);
    reduce->setFloat("beyond", beyond ? beyond->gray : 0.0f);
    // The window in pixels of the reduced grid's full size.
    const gfx::IntRect window = beyond && beyond->within
                                    ? gfx::IntRect{beyond->within->x + shiftX, beyond->within->y + shiftY,
                                                   beyond->within->width, beyond->within->height}
                                    : gfx::IntRect{0, 0, width * factor, height * factor};
    reduce->setInt("windowStart", int(window.x));
    reduce->setInt("windowEnd", int(window.x + window.width));
    reduce->setInt("vertical", 0);
    reduce->setInt("last", 0);
    reduce->setInt("shift", shiftX);
    reduce->setInt("sourceOrigin", 0);
    reduce->setInt("extent", int(from.width()));
    reduce->setInt("outOrigin", 0);
    from.bindForSampling(0);
    LV_TRY(reduce->drawFullscreen(rows));
    reduce->setInt("vertical", 1);
    reduce->setInt("last", 1);
    reduce->setInt("shift", shiftY);
    reduce->setInt("windowStart", int(window.y));
    reduce->setInt("windowEnd", int(window.y + window.height));
    reduce->setInt("extent", int(from.height()));
    rows.texture().bindForSampling(0);
    LV_TRY(reduce->drawFullscreen(target));
    gpu::GpuTexture texture = std::move(target.texture());
    texture.setFilter(gpu::TextureFilter::linear);
    return texture;
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::reducedTexture(const gpu::GpuTexture& from, int level, bool mask, int shiftX, int shiftY,
                                  const std::optional<MaskBeyond>& beyond)
{
    if (level < 1 || level > 30) return unexpected(refusal("no such level"));
    return std::make_shared<const gpu::GpuTexture>(LV_TRY(reduced(from, mask, level, shiftX, shiftY, beyond)));
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::levelTexture(const gfx::ImageRef& image, int level, bool keepsFullSize, bool replaced)
{
    if (!image) return unexpected(refusal("no image"));
    const auto entry = LV_TRY(levelEntry(image.get(), image, level, image->isGray(), keepsFullSize,
                                         [&](StrokeTexture& made) -> Expected<void, gpu::GpuError> {
                                             made.texture = LV_TRY(upload(*image));
                                             return {};
                                         },
                                         replaced));
    const gpu::GpuTexture* texture = &entry->texture;
    return std::shared_ptr<const gpu::GpuTexture>(entry, texture);
}

namespace {

// What of `rect` lies under none of the rectangles `over`, in pieces.
template <class R>
std::vector<R> uncoveredParts(const R& rect, const std::vector<R>& over)
{
    std::vector<R> left{rect};
    for (const R& c : over) {
        std::vector<R> next;
        for (const R& p : left) {
            const R i = p.intersection(c);
            if (i.isEmpty()) {
                next.push_back(p);
                continue;
            }
            for (const R& part : {R(p.minX(), p.minY(), p.width(), i.minY() - p.minY()),
                                  R(p.minX(), i.maxY(), p.width(), p.maxY() - i.maxY()),
                                  R(p.minX(), i.minY(), i.minX() - p.minX(), i.height()),
                                  R(i.maxX(), i.minY(), p.maxX() - i.maxX(), i.height())})
                if (part.width() > 0 && part.height() > 0) next.push_back(part);
        }
        left = std::move(next);
        if (left.empty()) break;
    }
    return left;
}

// An integral rectangle with the accessors the subtraction above asks for.
struct Cells {
    int64_t x = 0, y = 0, w = 0, h = 0;
    Cells(int64_t x_, int64_t y_, int64_t w_, int64_t h_) : x(x_), y(y_), w(w_), h(h_) {}
    int64_t minX() const { return x; }
    int64_t minY() const { return y; }
    int64_t maxX() const { return x + w; }
    int64_t maxY() const { return y + h; }
    int64_t width() const { return w; }
    int64_t height() const { return h; }
    int64_t area() const { return w * h; }
    bool isEmpty() const { return w <= 0 || h <= 0; }
    Cells intersection(const Cells& o) const
    {
        const int64_t x0 = std::max(x, o.x), y0 = std::max(y, o.y);
        const int64_t x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Cells united(const Cells& o) const
    {
        const int64_t x0 = std::min(x, o.x), y0 = std::min(y, o.y);
        return {x0, y0, std::max(maxX(), o.maxX()) - x0, std::max(maxY(), o.maxY()) - y0};
    }
};

Cells cellsOf(const TileWriteRegion& r) { return {r.x, r.y, r.width, r.height}; }

// The part `piece` of a tile's write, moved by (-ox, -oy): none when they do
// not meet.
std::optional<TileWriteRegion> partOfWrite(const TileWriteRegion& write, const Cells& piece, int64_t ox, int64_t oy)
{
    const Cells i = cellsOf(write).intersection(piece);
    if (i.isEmpty()) return std::nullopt;
    TileWriteRegion out;
    out.x = i.x - ox;
    out.y = i.y - oy;
    out.width = i.w;
    out.height = i.h;
    out.sourceX = write.sourceX + (i.x - write.x);
    out.sourceY = write.sourceY + (i.y - write.y);
    return out;
}

// Floor division for a positive divisor.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

} // namespace

Expected<void, gpu::GpuError> GpuCanvasRenderer::writeSourceBlocks(StrokeTexture& entry, const LiveStroke& stroke,
                                                                   const gfx::ImageRef& source,
                                                                   const std::vector<gfx::Rect>* within)
{
    if (!entry.sourceByBlocks || !source) return {};
    constexpr int64_t block = 64;
    const int64_t W = entry.texture.width(), H = entry.texture.height();
    const int64_t columns = (W + block - 1) / block, rows = (H + block - 1) / block;
    std::vector<std::pair<int64_t, int64_t>> wanted;
    const auto want = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        for (int64_t by = std::max<int64_t>(y0, 0); by < std::min(y1, rows); ++by)
            for (int64_t bx = std::max<int64_t>(x0, 0); bx < std::min(x1, columns); ++bx)
                if (!entry.sourceBlocks.contains({bx, by})) wanted.emplace_back(bx, by);
    };
    if (within) {
        for (const gfx::Rect& r : *within) {
            if (r.isNull() || r.isEmpty() || !std::isfinite(r.minX()) || !std::isfinite(r.minY()) ||
                !std::isfinite(r.maxX()) || !std::isfinite(r.maxY()))
                continue;
            const auto at = [&](double v, int64_t count) {
                return int64_t(std::clamp(std::floor(v / double(block)), -1.0, double(count)));
            };
            want(at(r.minX(), columns), at(r.minY(), rows), at(std::ceil(r.maxX()) + block - 1, columns),
                 at(std::ceil(r.maxY()) + block - 1, rows));
        }
    } else {
        want(0, 0, columns, rows);
    }
    // Row by row, so that blocks side by side go in one write.
    std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty()) return {};
    auto pixels = source->tryPixels();
    if (!pixels) return unexpected(refusal("unreadable pixels"));
    const auto rowBytes = static_cast<int64_t>(pixels->rowBytes);
    const Cells placed(std::llround(stroke.sourceRect.minX()), std::llround(stroke.sourceRect.minY()), source->width(),
                       source->height());
    std::vector<Cells> filled;
    for (size_t i = 0; i < wanted.size();) {
        const auto [bx, by] = wanted[i];
        size_t run = 1;
        while (i + run < wanted.size() && wanted[i + run].second == by && wanted[i + run].first == bx + int64_t(run))
            ++run;
        for (size_t k = 0; k < run; ++k) entry.sourceBlocks.insert(wanted[i + k]);
        i += run;
        const Cells part = Cells(bx * block, by * block, int64_t(run) * block, block)
                               .intersection({0, 0, W, H})
                               .intersection(placed);
        if (part.isEmpty()) continue;
        const uint8_t* first = pixels->row(0) + (part.y - placed.y) * rowBytes + (part.x - placed.x) * 4;
        LV_TRY(entry.texture.uploadRect({part.x, part.y, part.w, part.h}, first, rowBytes));
        bytesUploaded_ += part.area() * 4;
        filled.push_back(part);
    }
    // Tiles written before that lie there go over the source again; tiles
    // not written yet are written whole after this.
    const auto pending = entry.ledger.pending(stroke.patches, W, H);
    for (const BrushPatch& p : stroke.patches) {
        if (!p.image || std::any_of(pending.begin(), pending.end(), [&](const auto& q) { return q.patch == &p; }))
            continue;
        const auto region = tileWriteRegion(p.rect, p.image->width(), p.image->height(), W, H);
        if (!region) continue;
        for (const Cells& part : filled)
            if (const auto at = partOfWrite(*region, part, 0, 0)) LV_TRY(writeTile(entry.texture, p, *at, false));
    }
    if (int64_t(entry.sourceBlocks.size()) == columns * rows) entry.sourceByBlocks = false; // whole now
    return {};
}

Expected<bool, gpu::GpuError> GpuCanvasRenderer::followSnapshot(const RasterSnapshot& snapshot, StrokeTexture& entry)
{
    const int64_t width = snapshot.width(), height = snapshot.height();
    const std::vector<BrushPatch>& patches = snapshot.patches();
    const bool mask = snapshot.isMask();
    // A tile by its place and its image: the same on two rasters is the same pixels.
    using Tile = std::tuple<double, double, double, double, const void*>;
    const auto tileOf = [](const BrushPatch& p) {
        return Tile{p.rect.minX(), p.rect.minY(), p.rect.width(), p.rect.height(), p.image.get()};
    };
    const auto tilesOf = [&](const RasterSnapshot& r) {
        std::vector<Tile> out;
        out.reserve(r.patches().size());
        for (const BrushPatch& p : r.patches()) out.push_back(tileOf(p));
        std::sort(out.begin(), out.end());
        return out;
    };
    const std::vector<Tile> mine = tilesOf(snapshot);
    // Where each tile of this raster, and its base, land in its full size.
    std::vector<std::pair<const BrushPatch*, TileWriteRegion>> writes;
    for (const BrushPatch& p : patches)
        if (p.image)
            if (const auto region = tileWriteRegion(p.rect, p.image->width(), p.image->height(), width, height))
                writes.emplace_back(&p, *region);
    std::optional<TileWriteRegion> baseWrite;
    if (const gfx::ImageRef& base = snapshot.base())
        baseWrite = tileWriteRegion(snapshot.baseRect(), base->width(), base->height(), width, height);
    const float fill = mask ? static_cast<float>(std::clamp(snapshot.fill(), 0.0, 1.0)) : 0.0f;
    // Of the kept rasters of the same ground, the one that differs least.
    std::shared_ptr<StrokeTexture> nearest;
    std::vector<Cells> changed;
    int64_t changedArea = width * height / 2 + 1; // at half the raster, as dear as writing the whole
    for (auto it = recentSnapshots_.rbegin(); it != recentSnapshots_.rend(); ++it) {
        const std::shared_ptr<const RasterSnapshot> before = it->lock();
        if (!before || before.get() == &snapshot) continue;
        if (before->width() != width || before->height() != height || before->isMask() != mask ||
            before->fill() != snapshot.fill() || before->base() != snapshot.base() ||
            (snapshot.base() && before->baseRect() != snapshot.baseRect()))
            continue;
        const auto kept = cache_.find({before.get(), 0}, 0);
        if (!kept || !*kept || (*kept)->ledger.size() != before->patches().size()) continue;
        // The pixels that may differ lie under a tile one of the two has and
        // the other has not: one painted since (a stroke kept), or one the
        // other lacks (an undo to an older raster, whose pixels there are
        // its own tiles, its base or its fill again). Cut into parts that do
        // not overlap, each written once.
        const std::vector<Tile> theirs = tilesOf(*before);
        std::vector<Cells> parts;
        int64_t area = 0;
        const auto noteChanged = [&](const BrushPatch& p, const std::vector<Tile>& other) {
            if (!p.image || std::binary_search(other.begin(), other.end(), tileOf(p))) return;
            const gfx::Rect box = p.rect.intersection(gfx::Rect(0, 0, double(width), double(height)));
            if (box.isNull() || box.isEmpty()) return;
            const auto x0 = int64_t(std::floor(box.minX())), y0 = int64_t(std::floor(box.minY()));
            const Cells cell(x0, y0, int64_t(std::ceil(box.maxX())) - x0, int64_t(std::ceil(box.maxY())) - y0);
            for (const Cells& part : uncoveredParts(cell, parts)) {
                parts.push_back(part);
                area += part.area();
            }
        };
        for (const BrushPatch& p : patches)
            if (area < changedArea) noteChanged(p, theirs);
        for (const BrushPatch& p : before->patches())
            if (area < changedArea) noteChanged(p, mine);
        if (area >= changedArea) continue;
        nearest = *kept;
        changed = std::move(parts);
        changedArea = area;
    }
    if (nearest) {
        auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, width, height, levelFormat(mask)));
        gpu::GpuTexture texture = std::move(target.texture());
        LV_TRY(texture.copyFrom(nearest->texture));
        // Each part as the whole texture holds it: the fill where neither the
        // base nor a tile lies, the base where no tile lies, then the tiles.
        for (const Cells& part : changed) {
            std::vector<Cells> over;
            for (const auto& w : writes)
                if (const Cells c = cellsOf(w.second).intersection(part); !c.isEmpty()) over.push_back(c);
            std::vector<Cells> underBase = over;
            if (baseWrite) underBase.push_back(cellsOf(*baseWrite));
            for (const Cells& bare : uncoveredParts(part, underBase)) {
                // Cleared on the device, as a whole texture starts.
                auto cleared = LV_TRY(gpu::GpuFramebuffer::create(context_, bare.w, bare.h, levelFormat(mask)));
                LV_TRY(cleared.clear(fill, fill, fill, mask ? 1.0f : 0.0f));
                LV_TRY(texture.copyRectFrom(cleared.texture(), {0, 0, bare.w, bare.h}, bare.x, bare.y));
            }
            if (baseWrite)
                for (const Cells& piece : uncoveredParts(cellsOf(*baseWrite).intersection(part), over))
                    if (const auto at = partOfWrite(*baseWrite, piece, 0, 0))
                        LV_TRY(writeTile(texture, BrushPatch{snapshot.baseRect(), snapshot.base()}, *at, mask));
            for (const auto& [patch, region] : writes)
                if (const auto at = partOfWrite(region, part, 0, 0)) LV_TRY(writeTile(texture, *patch, *at, mask));
        }
        entry.ledger = {};
        for (const auto& w : writes) entry.ledger.written(*w.first);
        texture.setFilter(gpu::TextureFilter::linear);
        entry.texture = std::move(texture);
        return true;
    }
    // A raster first painted over an image that covers it, the image's
    // texture kept (a stroke started from it): that, every tile written.
    const gfx::ImageRef& base = snapshot.base();
    if (base && base->width() == width && base->height() == height && base->isGray() == snapshot.isMask() &&
        snapshot.baseRect() == gfx::Rect(0, 0, double(width), double(height))) {
        const auto kept = cache_.find({base.get(), 0}, 0);
        if (kept && *kept && (*kept)->texture.width() == width && (*kept)->texture.height() == height) {
            auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, width, height, levelFormat(mask)));
            gpu::GpuTexture texture = std::move(target.texture());
            LV_TRY(texture.copyFrom((*kept)->texture));
            entry.ledger = {};
            for (const BrushPatch& p : patches)
                if (p.image)
                    if (const auto region = tileWriteRegion(p.rect, p.image->width(), p.image->height(), width, height)) {
                        LV_TRY(writeTile(texture, p, *region, mask));
                        entry.ledger.written(p);
                    }
            texture.setFilter(gpu::TextureFilter::linear);
            entry.texture = std::move(texture);
            return true;
        }
    }
    return false;
}

Expected<bool, gpu::GpuError> GpuCanvasRenderer::followSnapshotLevel(const RasterSnapshot& snapshot, int level,
                                                                   LevelGridShift shift, int cacheLevel,
                                                                   StrokeTexture& entry)
{
    const int64_t width = snapshot.width(), height = snapshot.height();
    const int64_t factor = int64_t(1) << level;
    const int64_t levelWidth = (width + shift.x + factor - 1) / factor;
    const int64_t levelHeight = (height + shift.y + factor - 1) / factor;
    const bool mask = snapshot.isMask();
    using Tile = std::tuple<double, double, double, double, const void*>;
    const auto tilesOf = [](const RasterSnapshot& r) {
        std::vector<Tile> out;
        out.reserve(r.patches().size());
        for (const BrushPatch& p : r.patches())
            out.emplace_back(p.rect.minX(), p.rect.minY(), p.rect.width(), p.rect.height(), p.image.get());
        std::sort(out.begin(), out.end());
        return out;
    };
    // Where each tile of this raster lands in its full size.
    std::vector<std::pair<const BrushPatch*, TileWriteRegion>> writes;
    for (const BrushPatch& p : snapshot.patches())
        if (p.image)
            if (const auto region = tileWriteRegion(p.rect, p.image->width(), p.image->height(), width, height))
                writes.emplace_back(&p, *region);
    const std::vector<Tile> mine = tilesOf(snapshot);
    // The new level: `from` copied, the level pixels whose taps reach a
    // changed pixel reduced again. False when that would read the whole.
    const auto reduceFrom = [&](const gpu::GpuTexture& from,
                                const std::vector<Cells>& changed) -> Expected<bool, gpu::GpuError> {
        // The level pixels whose taps reach a changed pixel (the filter
        // reaches three level pixels around its own), merged where the box of
        // two costs no more than both.
        std::vector<Cells> parts;
        for (const Cells& c : changed) {
            const int64_t x0 = std::max<int64_t>(floorDiv(c.x + shift.x, factor) - 3, 0);
            const int64_t y0 = std::max<int64_t>(floorDiv(c.y + shift.y, factor) - 3, 0);
            const int64_t x1 = std::min(floorDiv(c.maxX() + shift.x + factor - 1, factor) + 3, levelWidth);
            const int64_t y1 = std::min(floorDiv(c.maxY() + shift.y + factor - 1, factor) + 3, levelHeight);
            if (x1 > x0 && y1 > y0) parts.emplace_back(x0, y0, x1 - x0, y1 - y0);
        }
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < parts.size() && !merged; ++i)
                for (size_t j = i + 1; j < parts.size() && !merged; ++j)
                    if (parts[i].united(parts[j]).area() <= parts[i].area() + parts[j].area()) {
                        parts[i] = parts[i].united(parts[j]);
                        parts.erase(parts.begin() + std::ptrdiff_t(j));
                        merged = true;
                    }
        }
        // The full-size pixels those taps read.
        const auto windowOf = [&](const Cells& part) {
            const int64_t x0 = std::max<int64_t>(part.x * factor - 3 * factor - shift.x - 1, 0);
            const int64_t y0 = std::max<int64_t>(part.y * factor - 3 * factor - shift.y - 1, 0);
            const int64_t x1 = std::min<int64_t>(part.maxX() * factor + 3 * factor - shift.x + 1, width);
            const int64_t y1 = std::min<int64_t>(part.maxY() * factor + 3 * factor - shift.y + 1, height);
            return Cells(x0, y0, x1 - x0, y1 - y0);
        };
        int64_t read = 0;
        for (const Cells& part : parts) read += windowOf(part).area();
        // Changed all over: the whole raster is cheaper.
        if (read >= width * height) return false;

        auto made = LV_TRY(gpu::GpuFramebuffer::create(context_, levelWidth, levelHeight, levelFormat(mask)));
        gpu::GpuTexture texture = std::move(made.texture());
        LV_TRY(texture.copyFrom(from));
        const gpu::GpuProgram* reduce = LV_TRY(program("canvas/reduce.frag"));
        const float fill = mask ? static_cast<float>(std::clamp(snapshot.fill(), 0.0, 1.0)) : 0.0f;
        std::optional<TileWriteRegion> baseWrite;
        if (const gfx::ImageRef& base = snapshot.base())
            baseWrite = tileWriteRegion(snapshot.baseRect(), base->width(), base->height(), width, height);
        std::vector<Cells> tileCells;
        tileCells.reserve(writes.size());
        for (const auto& w : writes) tileCells.push_back(cellsOf(w.second));
        for (const Cells& part : parts) {
            // The window of the full size, as the whole texture holds it: the
            // fill, the base where no tile lies, then the tiles.
            const Cells window = windowOf(part);
            auto source = LV_TRY(gpu::GpuFramebuffer::create(context_, window.w, window.h, levelFormat(mask)));
            LV_TRY(source.clear(fill, fill, fill, mask ? 1.0f : 0.0f));
            if (baseWrite) {
                std::vector<Cells> over;
                for (const Cells& t : tileCells)
                    if (!t.intersection(window).isEmpty()) over.push_back(t);
                for (const Cells& piece : uncoveredParts(cellsOf(*baseWrite).intersection(window), over))
                    if (const auto at = partOfWrite(*baseWrite, piece, window.x, window.y))
                        LV_TRY(writeTile(source.texture(), BrushPatch{snapshot.baseRect(), snapshot.base()}, *at, mask));
            }
            for (const auto& [patch, region] : writes)
                if (const auto at = partOfWrite(region, window, window.x, window.y))
                    LV_TRY(writeTile(source.texture(), *patch, *at, mask));
            // Rows, then columns, of only this part.
            auto rows = LV_TRY(gpu::GpuFramebuffer::create(context_, part.w, window.h, gpu::TextureFormat::rgba32F));
            auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, part.w, part.h, levelFormat(mask)));
            LV_TRY(reduce->use());
            reduce->setInt("factor", int(factor));
            reduce->setInt("isMask", mask ? 1 : 0);
            reduce->setInt("hasBeyond", 0);
            reduce->setInt("vertical", 0);
            reduce->setInt("last", 0);
            reduce->setInt("shift", int(shift.x));
            reduce->setInt("sourceOrigin", int(window.x));
            reduce->setInt("extent", int(width));
            reduce->setInt("outOrigin", int(part.x));
            source.texture().bindForSampling(0);
            LV_TRY(reduce->drawFullscreen(rows));
            reduce->setInt("vertical", 1);
            reduce->setInt("last", 1);
            reduce->setInt("shift", int(shift.y));
            reduce->setInt("sourceOrigin", int(window.y));
            reduce->setInt("extent", int(height));
            reduce->setInt("outOrigin", int(part.y));
            rows.texture().bindForSampling(0);
            LV_TRY(reduce->drawFullscreen(target));
            LV_TRY(texture.copyRectFrom(target.texture(), {0, 0, part.w, part.h}, part.x, part.y));
        }
        texture.setFilter(gpu::TextureFilter::linear);
        entry.texture = std::move(texture);
        return true;
    };
    for (auto it = recentSnapshots_.rbegin(); it != recentSnapshots_.rend(); ++it) {
        const std::shared_ptr<const RasterSnapshot> before = it->lock();
        if (!before || before.get() == &snapshot) continue;
        if (before->width() != width || before->height() != height || before->isMask() != mask ||
            before->fill() != snapshot.fill() || before->base() != snapshot.base() ||
            (snapshot.base() && before->baseRect() != snapshot.baseRect()))
            continue;
        const LevelGridShift theirs = levelGridShift(*before, level);
        if (theirs.x != shift.x || theirs.y != shift.y) continue;
        const auto kept = cache_.find({before.get(), cacheLevel}, 0);
        if (!kept || !*kept) continue;
        const gpu::GpuTexture& from = (*kept)->texture;
        if (from.width() != levelWidth || from.height() != levelHeight) continue;

        // The pixels that may differ lie under a tile one of the two has
        // and the other has not (the same image at the same place).
        const std::vector<Tile> theirTiles = tilesOf(*before);
        std::vector<Cells> changed;
        const auto noteChanged = [&](const BrushPatch& p, const std::vector<Tile>& other) {
            if (!p.image) return;
            if (std::binary_search(other.begin(), other.end(),
                                   Tile{p.rect.minX(), p.rect.minY(), p.rect.width(), p.rect.height(), p.image.get()}))
                return;
            const gfx::Rect box = p.rect.intersection(gfx::Rect(0, 0, double(width), double(height)));
            if (box.isNull() || box.isEmpty()) return;
            const auto x0 = int64_t(std::floor(box.minX())), y0 = int64_t(std::floor(box.minY()));
            changed.emplace_back(x0, y0, int64_t(std::ceil(box.maxX())) - x0, int64_t(std::ceil(box.maxY())) - y0);
        };
        for (const BrushPatch& p : snapshot.patches()) noteChanged(p, theirTiles);
        for (const BrushPatch& p : before->patches()) noteChanged(p, mine);

        return reduceFrom(from, changed);
    }
    // A raster first painted over an image that covers it: from the
    // image's own level, every tile changed.
    const gfx::ImageRef& base = snapshot.base();
    if (base && shift.isZero() && base->width() == width && base->height() == height && base->isGray() == mask &&
        snapshot.baseRect() == gfx::Rect(0, 0, double(width), double(height))) {
        const auto kept = cache_.find({base.get(), level}, 0);
        if (kept && *kept && (*kept)->texture.width() == levelWidth && (*kept)->texture.height() == levelHeight) {
            std::vector<Cells> changed;
            for (const auto& [patch, region] : writes) changed.push_back(cellsOf(region));
            return reduceFrom((*kept)->texture, changed);
        }
    }
    return false;
}

void GpuCanvasRenderer::keepLevelsOf(const void* id)
{
    (void)cache_.find({id, 0}, 0);
    for (int level = 1; level <= gfx::DownsampleCache::maxLevel; ++level) {
        (void)cache_.find({id, level}, 0);
        (void)cache_.find({id, shiftedLevels + level}, 0);
    }
}

void GpuCanvasRenderer::rememberSnapshot(const std::shared_ptr<const RasterSnapshot>& made)
{
    std::erase_if(recentSnapshots_, [&](const auto& r) { return r.expired() || r.lock() == made; });
    if (recentSnapshots_.size() >= 8) recentSnapshots_.erase(recentSnapshots_.begin());
    recentSnapshots_.push_back(made);
}

Expected<void, gpu::GpuError> GpuCanvasRenderer::makeSnapshotTexture(const std::shared_ptr<const RasterSnapshot>& made,
                                                                     StrokeTexture& entry)
{
    const RasterSnapshot& snapshot = *made;
    const int64_t width = snapshot.width(), height = snapshot.height();
    if (!fitsTexture(width) || !fitsTexture(height))
        return unexpected(gpu::logOnce(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a raster over the texture limit")));
    const auto remember = [&] { rememberSnapshot(made); };
    if (LV_TRY(followSnapshot(snapshot, entry))) {
        remember();
        return {};
    }
    const bool mask = snapshot.isMask();
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, width, height, levelFormat(mask)));
    const float fill = mask ? static_cast<float>(std::clamp(snapshot.fill(), 0.0, 1.0)) : 0.0f;
    LV_TRY(target.clear(fill, fill, fill, mask ? 1.0f : 0.0f));
    gpu::GpuTexture texture = std::move(target.texture());
    // The base, then each tile in order, replacing what lies under it; a
    // piece that does not fit its rectangle is left out, as the tiled
    // drawing leaves it out.
    if (const gfx::ImageRef& base = snapshot.base())
        if (const auto region = tileWriteRegion(snapshot.baseRect(), base->width(), base->height(), width, height))
            LV_TRY(writeTile(texture, BrushPatch{snapshot.baseRect(), base}, *region, mask));
    entry.ledger = {};
    for (const BrushPatch& patch : snapshot.patches()) {
        if (!patch.image) continue;
        const auto region = tileWriteRegion(patch.rect, patch.image->width(), patch.image->height(), width, height);
        if (!region) continue;
        LV_TRY(writeTile(texture, patch, *region, mask));
        entry.ledger.written(patch);
    }
    texture.setFilter(gpu::TextureFilter::linear);
    entry.texture = std::move(texture);
    remember();
    return {};
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::snapshotTexture(const std::shared_ptr<const RasterSnapshot>& snapshot, int level, bool keepsFullSize,
                                   bool onItsGrid)
{
    if (!snapshot) return unexpected(refusal("no raster"));
    const LevelGridShift shift = onItsGrid ? levelGridShift(*snapshot, level) : LevelGridShift{};
    // Whether this call makes the level (the raster is new to this zoom).
    const bool making = !cache_.contains({snapshot.get(), shift.isZero() ? level : shiftedLevels + level});
    if (level > 0 && level <= gfx::DownsampleCache::maxLevel) {
        // A raster painted again, or one an undo returns to, whose level is
        // not kept: made from the kept level of one it differs from by a few
        // tiles, only the level pixels those tiles reach reduced again.
        const Cache::Key key{snapshot.get(), shift.isZero() ? level : shiftedLevels + level};
        if (making) {
            auto entry = std::make_shared<StrokeTexture>();
            if (LV_TRY(followSnapshotLevel(*snapshot, level, shift, key.level, *entry))) {
                cache_.store(key, snapshot, std::move(entry), Cache::keepFor(level, false, keepsFullSize));
                rememberSnapshot(snapshot);
            }
        }
    }
    const auto entry = LV_TRY(levelEntry(snapshot.get(), snapshot, level, snapshot->isMask(), keepsFullSize,
                                         [&](StrokeTexture& made) { return makeSnapshotTexture(snapshot, made); },
                                         false, shift));
    if (level > 0) {
        // Reduced, the full size is not drawn, but the next stroke on this
        // raster starts from it: a raster that follows one whose full size
        // is kept (painted again, or first painted over a kept image) gets
        // its own from it on the device, and that one is kept while its
        // level is drawn. Only the last such raster: the one being painted.
        // Tried once, as the level is made, not on every frame that draws it.
        const Cache::Key full{snapshot.get(), 0};
        if (making && !cache_.contains(full) && snapshot != painted_.lock()) {
            auto made = std::make_shared<StrokeTexture>();
            if (LV_TRY(followSnapshot(*snapshot, *made))) {
                cache_.store(full, snapshot, std::move(made), Cache::keepFrames);
                rememberSnapshot(snapshot);
                painted_ = snapshot;
            }
        }
        if (snapshot == painted_.lock()) (void)cache_.find(full, 0);
    }
    const gpu::GpuTexture* texture = &entry->texture;
    return std::shared_ptr<const gpu::GpuTexture>(entry, texture);
}

Expected<gpu::GpuImage, gpu::GpuError> GpuCanvasRenderer::distortedImage(const gfx::ImageRef& image,
                                                                         const LayerTransform& transform,
                                                                         const DistortCorners& corners, bool isMask,
                                                                         const GpuPlacement& placement)
{
    if (!image || image->width() <= 0 || image->height() <= 0) return unexpected(refusal("no image"));
    if (!isValidDistortQuad(corners)) return unexpected(refusal("corners that are no convex quad"));
    DistortCorners quad = orientedQuadCorners(corners, transform.flipX, transform.flipY);
    for (gfx::Point& corner : quad) corner = placement.mapping.apply(corner);
    double minX = quad[0].x, minY = quad[0].y, maxX = minX, maxY = minY;
    for (const gfx::Point& c : quad) {
        minX = std::min(minX, c.x), minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x), maxY = std::max(maxY, c.y);
    }
    const double W = image->width(), H = image->height();
    const double span = std::max(maxX - minX, maxY - minY);
    const int level =
        transform.sampling == LayerSampling::nearest ? 0 : gfx::DownsampleCache::levelForScale(span / std::max(W, H));
    const auto texture = LV_TRY(levelTexture(image, level));

    // The quad's whole-pixel box in output pixels, as the processor boxes it.
    const double boxX = std::floor(minX), boxY = std::floor(minY);
    const auto boxWidth = static_cast<int64_t>(std::max(1.0, std::ceil(maxX) - boxX));
    const auto boxHeight = static_cast<int64_t>(std::max(1.0, std::ceil(maxY) - boxY));
    if (!fitsTexture(boxWidth) || !fitsTexture(boxHeight))
        return unexpected(gpu::logOnce(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a distorted layer over the texture limit")));
    const QuadMapping m = quadMapping(quad);
    const gfx::Homography unitToOutput{{{m.a, m.b, m.x0}, {m.d, m.e, m.y0}, {m.g, m.h, 1}}};
    const auto outputToUnit = unitToOutput.inverted();
    if (!outputToUnit) return unexpected(refusal("corners that map onto a line"));
    // A level's pixel is 2^level full-size pixels on a side.
    const double reduction = double(1 << level);
    const gfx::Homography boxToSource = gfx::Homography::scale(W / reduction, H / reduction)
                                            .after(*outputToUnit)
                                            .after(gfx::Homography::translation(boxX, boxY));
    float columns[9];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) columns[c * 3 + r] = static_cast<float>(boxToSource.m[r][c]);

    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, boxWidth, boxHeight, levelFormat(isMask)));
    const gpu::GpuProgram* warp = LV_TRY(program("canvas/distort.frag"));
    LV_TRY(warp->use());
    warp->setMat3("boxToSource", columns);
    texture->bindForSampling(0);
    LV_TRY(warp->drawFullscreen(target));
    auto drawn = std::make_shared<gpu::GpuTexture>(std::move(target.texture()));
    gpu::GpuPlacedRaster placed;
    placed.texture = std::move(drawn);
    placed.rasterToOutput = gfx::AffineTransform::translation(boxX, boxY);
    placed.rasterWidth = double(boxWidth);
    placed.rasterHeight = double(boxHeight);
    placed.grayMask = isMask;
    return gpu::GpuImage::raster(std::move(placed));
}

} // namespace lv
