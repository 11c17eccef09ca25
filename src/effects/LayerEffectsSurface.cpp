#include "effects/LayerEffectsSurface.h"

#include "effects/engine/LayerEffectsRenderer.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv {

namespace {

gfx::Rect grown(const gfx::Rect& r, double by) { return gfx::Rect(r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by); }

// Multiplies premultiplied pixels by gray values of the same size.
void multiplyBy(gfx::Bitmap& pixels, const gfx::PixelView& gray)
{
    parallelFor(0, pixels.height(), 32, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* p = pixels.row(int(y));
            const uint8_t* g = gray.row(int(y));
            for (int x = 0; x < pixels.width(); ++x)
                for (int i = 0; i < 4; ++i) p[4 * x + i] = static_cast<uint8_t>((p[4 * x + i] * g[x] + 127) / 255);
        }
    });
}

// The layer as it looks now over `region` (grid pixels): the source over the
// source rectangle and the stroke's tiles over theirs, the mask applied within
// the source rectangle (tiles painted beyond it show unmasked); for a mask
// stroke, the source through the mask as painted so far.
std::optional<gfx::Bitmap> layerPixels(const gfx::ImageRef& source, const std::vector<BrushPatch>& patches,
                                       const gfx::ImageRef& mask, const std::optional<LiveEffectsSurface::MaskStroke>& maskStroke,
                                       const gfx::Rect& sourceRect, const gfx::Rect& region)
{
    if (region.width() < 1 || region.height() < 1) return std::nullopt;
    auto context = gfx::Context::make(int64_t(region.width()), int64_t(region.height()), gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return std::nullopt;
    context->translate(-region.minX(), -region.minY());
    context->setBlendMode(gfx::BlendMode::copy);
    context->setInterpolationQuality(gfx::InterpolationQuality::none);
    if (source && !context->drawImage(*source, sourceRect)) return std::nullopt;
    if (maskStroke) {
        const gfx::ImageRef coverage = maskStroke->coverage ? maskStroke->coverage(region) : nullptr;
        const auto gray = coverage ? coverage->tryPixels() : Expected<gfx::PixelView, gfx::ImageError>(unexpected(gfx::ImageError{}));
        if (!gray || gray->width != uint64_t(context->width()) || gray->height != uint64_t(context->height())) return std::nullopt;
        multiplyBy(context->bitmap(), *gray);
        return std::move(context->bitmap());
    }
    for (const BrushPatch& p : patches)
        if (p.image && p.rect.intersects(region) && !context->drawImage(*p.image, p.rect)) return std::nullopt;
    if (mask) {
        // White outside the source rectangle: paint there is not masked.
        auto gray = gfx::makeBitmapContext(int64_t(region.width()), int64_t(region.height()), true);
        if (!gray) return std::nullopt;
        gray->setFillColor(gfx::Color::gray(1));
        gray->fillRect(gfx::Rect(0, 0, region.width(), region.height()));
        gray->translate(-region.minX(), -region.minY());
        if (!gfx::copyGrayValues(*gray, *mask, sourceRect, gfx::InterpolationQuality::high)) return std::nullopt;
        multiplyBy(context->bitmap(), gray->bitmap().view());
    }
    return std::move(context->bitmap());
}

} // namespace

std::unique_ptr<LayerEffectsSurface> LayerEffectsSurface::make(const Uuid& layerID, const LayerEffects& effects,
                                                               gfx::Size grid, const gfx::Rect& sourceRect)
{
    const LayerEffects enabled = effects.enabledOnly();
    if (!enabled.isValid()) return nullptr;
    const int64_t M = effectsMargin(enabled);
    if (!(grid.width >= 0 && grid.height >= 0 && grid.width < 1e9 && grid.height < 1e9)) return nullptr;
    const int64_t W = int64_t(grid.width) + 2 * M, H = int64_t(grid.height) + 2 * M;
    if (W <= 0 || H <= 0 || W > maxPixels / H) return nullptr;
    const auto bytes = gfx::checkedImageBytes(W, H, gfx::PixelFormat::rgba8Premultiplied);
    if (!bytes) return nullptr;
    auto storage = gfx::PixelStorage::allocate(*bytes);
    if (!storage) return nullptr;
    std::unique_ptr<LayerEffectsSurface> surface(new LayerEffectsSurface());
    surface->layerID = layerID;
    surface->effects = effects;
    surface->grid = grid;
    surface->sourceRect = sourceRect;
    surface->margin = double(M);
    surface->storage_ = std::move(*storage);
    surface->width_ = W;
    surface->height_ = H;
    surface->rowBytes_ = size_t(W) * 4;
    surface->enabled_ = enabled;
    surface->reach_ = effectsReach(enabled);
    return surface;
}

void LayerEffectsSurface::update(const gfx::ImageRef& source, const std::vector<BrushPatch>& patches,
                                 const gfx::ImageRef& mask, const std::optional<MaskStroke>& maskStroke)
{
    lastRedrawn_ = gfx::Rect::null();
    const std::vector<BrushPatch>& tiles = maskStroke ? maskStroke->patches : patches;
    std::map<std::pair<int64_t, int64_t>, const gfx::Image*> taken;
    gfx::Rect dirty = gfx::Rect::null();
    for (const BrushPatch& tile : tiles) {
        const std::pair key{int64_t(tile.rect.minX()), int64_t(tile.rect.minY())};
        taken[key] = tile.image.get();
        const auto old = taken_.find(key);
        if (old != taken_.end() && old->second == tile.image.get()) continue;
        const gfx::Rect changed = maskStroke ? grown(maskStroke->toGrid.apply(tile.rect), 1) : tile.rect;
        dirty = dirty.unionWith(changed);
    }
    taken_ = std::move(taken);
    if (!image) dirty = gfx::Rect(0, 0, grid.width, grid.height);
    else if (dirty.isNull()) return;
    if (!ownPixels()) return;
    renderRegion(source, patches, mask, maskStroke, dirty.integral());
    // A new image object over the same pixels: a new identity for the canvas
    // without a copy.
    if (auto snapshot = gfx::Image::make(int(width_), int(height_), gfx::PixelFormat::rgba8Premultiplied, storage_, rowBytes_))
        image = *snapshot;
}

bool LayerEffectsSurface::ownPixels()
{
    // The last image is ours alone: nobody can see it change.
    if (!image || image.use_count() == 1) return true;
    auto copy = gfx::PixelStorage::allocate(storage_->size(), false);
    if (!copy) return false;
    std::memcpy((*copy)->data(), storage_->data(), storage_->size());
    storage_ = std::move(*copy);
    return true;
}

void LayerEffectsSurface::renderRegion(const gfx::ImageRef& source, const std::vector<BrushPatch>& patches,
                                       const gfx::ImageRef& mask, const std::optional<MaskStroke>& maskStroke,
                                       const gfx::Rect& dirty)
{
    const double M = margin;
    const gfx::Rect full = grown(gfx::Rect(0, 0, grid.width, grid.height), M);
    // Outer effects spread a change by up to the margin, inner ones (an inner
    // shadow, an inner glow, an inside stroke) by up to their reach: both are
    // redrawn, or they would go stale beyond the changed tiles.
    const gfx::Rect clipped = grown(dirty, double(std::max<int64_t>(int64_t(M), reach_))).integral().intersection(full);
    if (clipped.isNull() || clipped.width() < 1 || clipped.height() < 1) return;
    const gfx::Rect padded = grown(clipped, double(reach_)).integral();
    const auto pixels = layerPixels(source, patches, mask, maskStroke, sourceRect, padded);
    if (!pixels) return;
    // The padded region is its own frame (no extra margin): every pixel of
    // `clipped` lies at least the reach inside it, so it sees all it depends on.
    const auto frame = renderEffectsFrame(pixels->view(), enabled_, 0);
    if (!frame) return;
    const gfx::PixelView f = (*frame)->pixels();
    const int64_t fx = int64_t(clipped.minX() - padded.minX()), fy = int64_t(clipped.minY() - padded.minY());
    const int64_t bx = int64_t(clipped.minX() + M), by = int64_t(clipped.minY() + M);
    const auto w = size_t(clipped.width()) * 4;
    for (int64_t y = 0; y < int64_t(clipped.height()); ++y)
        std::memcpy(row(by + y) + bx * 4, f.row(int(fy + y)) + fx * 4, w);
    lastRedrawn_ = clipped;
}

} // namespace lv
