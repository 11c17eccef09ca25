#include "model/RasterSnapshot.h"

#include "model/ImportedImage.h"
#include "platform/gfx/RasterHelpers.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace lv {

namespace {

gfx::ImageError renderFailed()
{
    return gfx::ImageError{gfx::ImageError::Code::renderFailed, gfx::renderFailedMessage};
}

gfx::PixelFormat formatOf(bool isMask) { return isMask ? gfx::PixelFormat::gray8 : gfx::PixelFormat::rgba8Premultiplied; }

// The image cropped to r (image pixels); nothing unless r is whole pixels
// inside the image.
gfx::ImageRef crop(const gfx::ImageRef& image, const gfx::Rect& r)
{
    if (!image) return nullptr;
    const auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
    if (r.isEmpty() || !whole(r.minX()) || !whole(r.minY()) || !whole(r.maxX()) || !whole(r.maxY())) return nullptr;
    const gfx::IntRect ir{std::llround(r.minX()), std::llround(r.minY()), std::llround(r.width()), std::llround(r.height())};
    if (ir.x == 0 && ir.y == 0 && ir.width == image->width() && ir.height == image->height()) return image;
    auto cropped = image->cropped(ir);
    return cropped ? *cropped : nullptr;
}

BrushPatch moved(BrushPatch p, double dx, double dy)
{
    p.rect = p.rect.offsetBy(dx, dy);
    return p;
}

// Draws an image so that its pixels replace what lies under `dest`: values for
// gray rasters, colour and alpha for colour ones.
Expected<void, gfx::ImageError> replaceWith(gfx::Context& context, const gfx::Image& image, const gfx::Rect& dest)
{
    context.save();
    context.setBlendMode(gfx::BlendMode::copy);
    auto drawn = context.drawImage(image, dest);
    context.restore();
    return drawn;
}

} // namespace

RasterSnapshot::RasterSnapshot(Key, Fields f)
    : width_(f.width), height_(f.height), base_(std::move(f.base)), baseRect_(f.baseRect), patches_(std::move(f.patches)),
      isMask_(f.isMask), fill_(f.fill), alignment_(f.alignment)
{
}

std::vector<TileIndex> RasterSnapshot::tilesCovering(const gfx::Rect& rect)
{
    if (rect.isEmpty()) return {};
    const auto first = [](double v) { return static_cast<int64_t>(std::floor(v / tileSize)); };
    const auto last = [](double v) { return static_cast<int64_t>(std::ceil(v / tileSize)) - 1; };
    const int64_t y0 = first(rect.minY()), y1 = last(rect.maxY()), x0 = first(rect.minX()), x1 = last(rect.maxX());
    std::vector<TileIndex> tiles;
    if (y1 < y0 || x1 < x0) return tiles;
    tiles.reserve(static_cast<size_t>((y1 - y0 + 1) * (x1 - x0 + 1)));
    for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) tiles.push_back({x, y});
    return tiles;
}

std::vector<BrushPatch> RasterSnapshot::uncoveredPieces(const BrushPatch& patch, const TileMap& index,
                                                        const std::vector<BrushPatch>& added)
{
    std::set<size_t> candidates;
    for (const TileIndex& tile : tilesCovering(patch.rect))
        if (auto it = index.find(tile); it != index.end()) candidates.insert(it->second.begin(), it->second.end());
    std::vector<BrushPatch> pieces{patch};
    for (size_t k : candidates) {
        const gfx::Rect c = added[k].rect;
        std::vector<BrushPatch> next;
        for (const BrushPatch& p : pieces) {
            const gfx::Rect i = p.rect.intersection(c);
            if (i.isEmpty()) {
                next.push_back(p);
                continue;
            }
            const gfx::Rect P = p.rect;
            const gfx::Rect parts[4] = {
                gfx::Rect(P.minX(), P.minY(), P.width(), i.minY() - P.minY()), // top
                gfx::Rect(P.minX(), i.maxY(), P.width(), P.maxY() - i.maxY()), // bottom
                gfx::Rect(P.minX(), i.minY(), i.minX() - P.minX(), i.height()), // left
                gfx::Rect(i.maxX(), i.minY(), P.maxX() - i.maxX(), i.height()), // right
            };
            for (const gfx::Rect& part : parts) {
                if (!(part.size.width > 0) || !(part.size.height > 0)) continue;
                if (gfx::ImageRef image = crop(p.image, part.offsetBy(-P.minX(), -P.minY()))) next.push_back({part, image});
            }
        }
        pieces = std::move(next);
    }
    return pieces;
}

Expected<std::shared_ptr<const RasterSnapshot>, gfx::ImageError>
RasterSnapshot::withPatches(const ImportedImage* asset, std::vector<BrushPatch> patches, bool isMask, const gfx::Rect& S,
                            const gfx::Rect& T, double fill)
{
    if (!std::isfinite(T.size.width) || !std::isfinite(T.size.height) || !std::isfinite(T.origin.x) ||
        !std::isfinite(T.origin.y) || !std::isfinite(S.origin.x) || !std::isfinite(S.origin.y) ||
        std::fabs(T.size.width) > double(gfx::maxImageSide) || std::fabs(T.size.height) > double(gfx::maxImageSide))
        return unexpected(renderFailed());
    const auto width = static_cast<int64_t>(T.size.width), height = static_cast<int64_t>(T.size.height);
    if (!gfx::checkedImageBytes(width, height, gfx::PixelFormat::rgba8Premultiplied)) return unexpected(renderFailed());

    const RasterSnapshot* old = asset && asset->raster ? asset->raster.get() : nullptr;
    const double dx = S.minX() - T.minX(), dy = S.minY() - T.minY();
    std::vector<BrushPatch> existing;
    if (old)
        for (const BrushPatch& p : old->patches()) existing.push_back(moved(p, dx, dy));
    std::vector<BrushPatch> added;
    added.reserve(patches.size());
    for (BrushPatch& p : patches) added.push_back(moved(std::move(p), -T.minX(), -T.minY()));

    TileMap index;
    for (size_t i = 0; i < added.size(); ++i)
        for (const TileIndex& tile : tilesCovering(added[i].rect)) index[tile].push_back(i);

    std::vector<BrushPatch> candidates;
    for (const BrushPatch& p : existing) {
        std::vector<BrushPatch> pieces = uncoveredPieces(p, index, added);
        candidates.insert(candidates.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    }
    candidates.insert(candidates.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));

    const gfx::Rect bounds(0, 0, T.width(), T.height());
    Fields f;
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);
    for (BrushPatch& c : candidates) {
        const gfx::Rect i = c.rect.intersection(bounds);
        if (i.isEmpty() || !c.image) continue;
        if (i == c.rect.standardized()) {
            f.patches.push_back(std::move(c));
            continue;
        }
        if (gfx::ImageRef image = crop(c.image, i.offsetBy(-c.rect.minX(), -c.rect.minY())))
            f.patches.push_back({i, std::move(image)});
    }
    if (old) {
        f.base = old->base();
        f.baseRect = old->baseRect().offsetBy(dx, dy);
        f.alignment = old->alignment() + gfx::Point{dx, dy};
    } else {
        f.base = asset ? asset->image : nullptr;
        f.baseRect = S.offsetBy(-T.minX(), -T.minY());
        f.alignment = {dx, dy};
    }
    f.isMask = isMask;
    f.fill = fill;
    return std::shared_ptr<const RasterSnapshot>(std::make_shared<RasterSnapshot>(Key{}, std::move(f)));
}

Expected<void, gfx::ImageError> RasterSnapshot::draw(gfx::Context& context, const gfx::Rect& R) const
{
    context.save();
    context.clipToRect(R);
    context.setShouldAntialias(false);
    context.setInterpolationQuality(gfx::InterpolationQuality::none);
    context.setAlpha(1);
    context.setBlendMode(gfx::BlendMode::normal);
    if (isMask_) {
        context.setFillColor(gfx::Color::gray(fill_));
        context.fillRect(R);
    }
    const double sx = R.width() / width_, sy = R.height() / height_;
    const gfx::Rect visible = context.clipBoundingBox();
    Expected<void, gfx::ImageError> result;
    const auto place = [&](const gfx::Rect& r) {
        return gfx::Rect(R.minX() + r.minX() * sx, R.minY() + r.minY() * sy, r.width() * sx, r.height() * sy);
    };
    if (base_) {
        const gfx::Rect dest = place(baseRect_);
        if (dest.intersects(visible)) result = replaceWith(context, *base_, dest);
    }
    for (const BrushPatch& p : patches_) {
        if (!result) break;
        const gfx::Rect dest = place(p.rect);
        if (dest.intersects(visible)) result = replaceWith(context, *p.image, dest);
    }
    context.restore();
    return result;
}

Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> RasterSnapshot::materializedStorage() const
{
    std::lock_guard guard(lock_);
    if (materialized_) return materialized_;
    auto context = LV_TRY(gfx::makeBitmapContext(width_, height_, isMask_));
    LV_TRY(draw(context, gfx::Rect(0, 0, width_, height_)));
    materialized_ = std::move(context.bitmap()).intoStorage();
    return materialized_;
}

Expected<gfx::PixelView, gfx::ImageError> RasterSnapshot::materializedPixels() const
{
    const auto storage = LV_TRY(materializedStorage());
    const gfx::PixelFormat format = formatOf(isMask_);
    return gfx::PixelView{storage->data(), uint64_t(width_), uint64_t(height_),
                          static_cast<size_t>(width_) * gfx::bytesPerPixel(format), format};
}

bool RasterSnapshot::isMaterialized() const
{
    std::lock_guard guard(lock_);
    return materialized_ != nullptr;
}

Expected<gfx::ImageRef, gfx::ImageError> RasterSnapshot::makeImage() const
{
    std::shared_ptr<const RasterSnapshot> self = shared_from_this();
    auto image = gfx::Image::makeLazy(width_, height_, formatOf(isMask_), [self] { return self->materializedStorage(); });
    if (!image) return unexpected(renderFailed());
    return image;
}

Expected<gfx::ImageRef, gfx::ImageError> RasterSnapshot::thumbnail() const
{
    const double s = std::min(96.0 / std::max(width_, height_), 1.0);
    const int64_t tw = std::max<int64_t>(1, static_cast<int64_t>(width_ * s));
    const int64_t th = std::max<int64_t>(1, static_cast<int64_t>(height_ * s));
    auto context = LV_TRY(gfx::makeBitmapContext(tw, th, isMask_));
    LV_TRY(draw(context, gfx::Rect(0, 0, double(tw), double(th))));
    return std::move(context).intoImage();
}

} // namespace lv
