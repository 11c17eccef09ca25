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
#include <utility>

namespace lv {

namespace {

gpu::GpuError refusal(const char* why) { return gpu::gpuError(gpu::GpuError::Kind::badArgument, why); }

bool fitsTexture(int64_t side) { return side >= 1 && side <= GpuCanvasRenderer::maxTextureSide; }

gpu::TextureFormat levelFormat(bool mask) { return mask ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied; }

} // namespace

Expected<std::shared_ptr<GpuCanvasRenderer::StrokeTexture>, gpu::GpuError>
GpuCanvasRenderer::levelEntry(const void* id, const std::shared_ptr<const void>& source, int level, bool mask,
                              bool keepsFullSize,
                              const std::function<Expected<gpu::GpuTexture, gpu::GpuError>()>& fullSize,
                              bool replaced)
{
    if (level < 0 || level > gfx::DownsampleCache::maxLevel) return unexpected(refusal("no such level"));
    const Cache::Key key{id, level};
    const int64_t keep = replaced ? std::min<int64_t>(1, Cache::keepFor(level, false, keepsFullSize))
                                  : Cache::keepFor(level, false, keepsFullSize);
    if (auto found = cache_.find(key, keep)) return *found;
    auto entry = std::make_shared<StrokeTexture>();
    if (level == 0) {
        entry->texture = LV_TRY(fullSize());
    } else {
        // Every level is reduced from the full size in one go, as the
        // processor reduces it: halving the level above instead weighs the
        // pixels differently, up to 14 levels apart at hard edges (measured),
        // beyond the frame's tolerance. The full size is not kept for this.
        const auto full = LV_TRY(levelEntry(id, source, 0, mask, false, fullSize));
        entry->texture = LV_TRY(reduced(full->texture, mask, level));
    }
    cache_.store(key, source, entry, keep);
    return entry;
}

Expected<gpu::GpuTexture, gpu::GpuError> GpuCanvasRenderer::reduced(const gpu::GpuTexture& from, bool mask, int level,
                                                                    int shiftX, int shiftY)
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
    reduce->setInt("vertical", 0);
    reduce->setInt("last", 0);
    reduce->setInt("shift", shiftX);
    from.bindForSampling(0);
    LV_TRY(reduce->drawFullscreen(rows));
    reduce->setInt("vertical", 1);
    reduce->setInt("last", 1);
    reduce->setInt("shift", shiftY);
    rows.texture().bindForSampling(0);
    LV_TRY(reduce->drawFullscreen(target));
    gpu::GpuTexture texture = std::move(target.texture());
    texture.setFilter(gpu::TextureFilter::linear);
    return texture;
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::reducedTexture(const gpu::GpuTexture& from, int level, bool mask, int shiftX, int shiftY)
{
    if (level < 1 || level > 30) return unexpected(refusal("no such level"));
    return std::make_shared<const gpu::GpuTexture>(LV_TRY(reduced(from, mask, level, shiftX, shiftY)));
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::levelTexture(const gfx::ImageRef& image, int level, bool keepsFullSize, bool replaced)
{
    if (!image) return unexpected(refusal("no image"));
    const auto entry = LV_TRY(levelEntry(image.get(), image, level, image->isGray(), keepsFullSize,
                                         [&]() { return upload(*image); }, replaced));
    const gpu::GpuTexture* texture = &entry->texture;
    return std::shared_ptr<const gpu::GpuTexture>(entry, texture);
}

Expected<gpu::GpuTexture, gpu::GpuError> GpuCanvasRenderer::makeSnapshotTexture(const RasterSnapshot& snapshot)
{
    const int64_t width = snapshot.width(), height = snapshot.height();
    if (!fitsTexture(width) || !fitsTexture(height))
        return unexpected(gpu::logOnce(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a raster over the texture limit")));
    const bool mask = snapshot.isMask();
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, width, height, levelFormat(mask)));
    const float fill = mask ? static_cast<float>(std::clamp(snapshot.fill(), 0.0, 1.0)) : 0.0f;
    LV_TRY(target.clear(fill, fill, fill, mask ? 1.0f : 0.0f));
    gpu::GpuTexture texture = std::move(target.texture());
    // The base, then each tile in order, replacing what lies under it; a
    // piece that does not fit its rectangle is left out, as the tiled
    // drawing leaves it out.
    const auto put = [&](const gfx::ImageRef& image, const gfx::Rect& rect) -> Expected<void, gpu::GpuError> {
        if (!image) return {};
        const auto region = tileWriteRegion(rect, image->width(), image->height(), width, height);
        if (!region) return {};
        return writeTile(texture, BrushPatch{rect, image}, *region, mask);
    };
    LV_TRY(put(snapshot.base(), snapshot.baseRect()));
    for (const BrushPatch& patch : snapshot.patches()) LV_TRY(put(patch.image, patch.rect));
    texture.setFilter(gpu::TextureFilter::linear);
    return texture;
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::snapshotTexture(const std::shared_ptr<const RasterSnapshot>& snapshot, int level, bool keepsFullSize)
{
    if (!snapshot) return unexpected(refusal("no raster"));
    const auto entry = LV_TRY(levelEntry(snapshot.get(), snapshot, level, snapshot->isMask(), keepsFullSize,
                                         [&]() { return makeSnapshotTexture(*snapshot); }));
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
