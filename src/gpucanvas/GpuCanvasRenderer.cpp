#include "gpucanvas/GpuCanvasRenderer.h"

#include "model/RasterSnapshot.h"
#include "platform/gpu/GpuFramebuffer.h"

#include <QOpenGLFunctions_4_3_Core>

#include <cmath>
#include <utility>

namespace lv {

namespace {

gpu::GpuError imageError(const gfx::ImageError&) { return gpu::gpuError(gpu::GpuError::Kind::badArgument, "unreadable pixels"); }

bool sideFits(int64_t side) { return side >= 1 && side <= GpuCanvasRenderer::maxTextureSide; }

// The painted raster whose pixels a stroke's first content `source` is (the
// layer's pixels, or its mask for a mask stroke), if it is one: its texture,
// written tile by tile, stands for the image, which is not uploaded again.
std::shared_ptr<const RasterSnapshot> rasterOf(const LiveStroke& stroke, const gfx::ImageRef& source)
{
    if (!source) return nullptr;
    const ImportedImage* asset = nullptr;
    if (stroke.isMask) {
        if (stroke.layer.mask) asset = &stroke.layer.mask->asset;
    } else if (stroke.layer.asset) {
        asset = &*stroke.layer.asset;
    }
    if (!asset || asset->image != source || !asset->raster) return nullptr;
    const RasterSnapshot& raster = *asset->raster;
    if (raster.width() != source->width() || raster.height() != source->height() || raster.isMask() != source->isGray())
        return nullptr;
    return asset->raster;
}

} // namespace

GpuCanvasRenderer::GpuCanvasRenderer(std::shared_ptr<gpu::GpuContext> context) : context_(std::move(context)) {}

GpuCanvasRenderer::~GpuCanvasRenderer() = default;

Expected<gpu::GpuTexture, gpu::GpuError> GpuCanvasRenderer::upload(const gfx::Image& image)
{
    if (!sideFits(image.width()) || !sideFits(image.height()))
        return unexpected(gpu::logOnce(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a raster over the texture limit")));
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(imageError(pixels.error()));
    const auto format = image.isGray() ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied;
    auto texture = LV_TRY(gpu::GpuTexture::create(context_, image.width(), image.height(), format));
    LV_TRY(texture.upload(pixels->row(0), static_cast<int64_t>(pixels->rowBytes)));
    texture.setFilter(gpu::TextureFilter::linear);
    bytesUploaded_ += int64_t(image.width()) * image.height() * (image.isGray() ? 1 : 4);
    return texture;
}

Expected<const gpu::GpuTexture*, gpu::GpuError> GpuCanvasRenderer::imageTexture(const gfx::ImageRef& image,
                                                                                bool keepsFullSize, bool transient)
{
    if (!image) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "no image"));
    const Cache::Key key{image.get(), 0};
    const int64_t keep = Cache::keepFor(0, transient, keepsFullSize);
    if (auto found = cache_.find(key, keep)) return &(*found)->texture;
    auto texture = LV_TRY(upload(*image));
    auto entry = std::make_shared<StrokeTexture>(StrokeTexture{std::move(texture), {}, nullptr, false, {}});
    const gpu::GpuTexture* result = &entry->texture;
    cache_.store(key, image, std::move(entry), keep);
    return result;
}

namespace {

// Whether a stroke's source lies on its grid pixel for pixel (a colour
// image the size of the source rectangle, at a whole pixel): its texture can
// then take the source's pixels as they are, block by block.
bool sourceOnItsGrid(const LiveStroke& stroke, const gfx::ImageRef& source)
{
    const gfx::Rect& S = stroke.sourceRect;
    if (!source || stroke.isMask || source->isGray() || S.isNull() || S.isEmpty()) return false;
    const auto whole = [](double v) { return std::isfinite(v) && std::fabs(v) < 0x1p40 && v == std::round(v); };
    return whole(S.minX()) && whole(S.minY()) && S.width() == double(source->width()) &&
           S.height() == double(source->height());
}

} // namespace

Expected<std::shared_ptr<GpuCanvasRenderer::StrokeTexture>, gpu::GpuError>
GpuCanvasRenderer::startStroke(const LiveStroke& stroke, const gfx::ImageRef& source, bool byBlocks)
{
    byBlocks = byBlocks && sourceOnItsGrid(stroke, source);
    if (byBlocks)
        if (const auto raster = rasterOf(stroke, source)) {
            // A painted raster whose full size is on the device, or can be
            // made there from another's (only the tiles they differ by
            // written), starts the stroke whole: fewer bytes than its blocks.
            if (!cache_.contains({raster.get(), 0})) {
                auto made = std::make_shared<StrokeTexture>();
                if (LV_TRY(followSnapshot(*raster, *made))) {
                    cache_.store({raster.get(), 0}, raster, std::move(made), Cache::keepFrames);
                    rememberSnapshot(raster);
                }
            }
            if (cache_.contains({raster.get(), 0})) byBlocks = false;
        }
    if (!sideFits(stroke.width) || !sideFits(stroke.height))
        return unexpected(gpu::logOnce(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a stroke over the texture limit")));
    const auto format = stroke.isMask ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied;
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, stroke.width, stroke.height, format));
    const gpu::GpuProgram* start = LV_TRY(program("canvas/stroke_start.frag"));
    const gpu::GpuTexture* sourceTexture = nullptr;
    std::shared_ptr<const gpu::GpuTexture> painted; // held through the draw
    if (source && !stroke.sourceRect.isEmpty() && !byBlocks) {
        if (const auto raster = rasterOf(stroke, source)) {
            painted = LV_TRY(snapshotTexture(raster, 0));
            sourceTexture = painted.get();
        } else {
            sourceTexture = LV_TRY(imageTexture(source));
        }
    }
    LV_TRY(start->use());
    const float g = stroke.isMask ? static_cast<float>(stroke.maskBackground) : 0.0f;
    start->setVec4("background", g, g, g, stroke.isMask ? 1.0f : 0.0f);
    start->setInt("hasSource", sourceTexture ? 1 : 0);
    start->setVec4("sourceRect", float(stroke.sourceRect.minX()), float(stroke.sourceRect.minY()),
                          float(stroke.sourceRect.width()), float(stroke.sourceRect.height()));
    if (sourceTexture) sourceTexture->bindForSampling(0);
    LV_TRY(start->drawFullscreen(target));
    // The framebuffer's texture becomes the stroke's: keep the framebuffer
    // object alive with it by moving the texture out only after the draw.
    auto entry = std::make_shared<StrokeTexture>();
    entry->texture = std::move(target.texture());
    entry->source = source;
    entry->sourceByBlocks = byBlocks;
    return entry;
}

Expected<void, gpu::GpuError> GpuCanvasRenderer::writeTile(gpu::GpuTexture& texture, const BrushPatch& patch,
                                                           const TileWriteRegion& region, bool mask)
{
    if (patch.image->isGray() != mask) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "tile of another format"));
    auto pixels = patch.image->tryPixels();
    if (!pixels) return unexpected(imageError(pixels.error()));
    const int64_t bpp = mask ? 1 : 4;
    const auto rowBytes = static_cast<int64_t>(pixels->rowBytes);
    const uint8_t* first = pixels->row(0) + tileSourceOffset(region, rowBytes, bpp);
    LV_TRY(texture.uploadRect({region.x, region.y, region.width, region.height}, first, rowBytes));
    bytesUploaded_ += region.width * region.height * bpp;
    ++tilesWritten_;
    return {};
}

Expected<const gpu::GpuTexture*, gpu::GpuError>
GpuCanvasRenderer::strokeTexture(const LiveStroke& stroke, const gfx::ImageRef& source)
{
    const auto entry = LV_TRY(strokeEntry(stroke, source));
    return &entry->texture;
}

Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
GpuCanvasRenderer::sharedStrokeTexture(const LiveStroke& stroke, const gfx::ImageRef& source,
                                       const std::vector<gfx::Rect>* within)
{
    auto entry = LV_TRY(strokeEntry(stroke, source, within));
    const gpu::GpuTexture* texture = &entry->texture;
    return std::shared_ptr<const gpu::GpuTexture>(std::move(entry), texture);
}

Expected<std::shared_ptr<GpuCanvasRenderer::StrokeTexture>, gpu::GpuError>
GpuCanvasRenderer::strokeEntry(const LiveStroke& stroke, const gfx::ImageRef& source,
                               const std::vector<gfx::Rect>* within)
{
    if (!stroke.identity) return unexpected(gpu::gpuError(gpu::GpuError::Kind::badArgument, "a stroke without identity"));
    const Cache::Key key{stroke.identity.get(), Cache::strokeLevel};
    std::shared_ptr<StrokeTexture> entry;
    auto found = cache_.find(key, Cache::keepFrames);
    if (found && (*found)->source == source && (*found)->ledger.stillPainted(stroke.patches)) {
        entry = *found;
        // The raster it started from is kept while the stroke shows: the
        // raster the stroke leaves behind follows it (only its new tiles
        // written).
        if (const auto raster = rasterOf(stroke, source)) (void)cache_.find({raster.get(), 0}, Cache::keepFrames);
    } else {
        auto made = LV_TRY(startStroke(stroke, source, within != nullptr));
        entry = made;
        cache_.store(key, stroke.identity, entry, Cache::keepFrames);
    }
    // The levels of the pixels it started from too: the raster the stroke
    // leaves behind is made from them, reduced again around its tiles.
    if (const auto raster = rasterOf(stroke, source))
        keepLevelsOf(raster.get());
    else if (source)
        keepLevelsOf(source.get());
    LV_TRY(writeSourceBlocks(*entry, stroke, source, within));
    for (const auto& pending : entry->ledger.pending(stroke.patches, entry->texture.width(), entry->texture.height())) {
        // A tile that cannot be written now is tried again next frame.
        if (writeTile(entry->texture, *pending.patch, pending.region, stroke.isMask)) entry->ledger.written(*pending.patch);
    }
    return entry;
}

Expected<const gpu::GpuProgram*, gpu::GpuError> GpuCanvasRenderer::program(const std::string& fragmentName)
{
    auto& slot = programs_[fragmentName];
    if (!slot) {
        auto made = LV_TRY(gpu::GpuProgram::graphics(context_, "common/fullscreen.vert", fragmentName));
        slot = std::make_unique<gpu::GpuProgram>(std::move(made));
    }
    return slot.get();
}

void GpuCanvasRenderer::presented() { cache_.presented(); }

} // namespace lv
