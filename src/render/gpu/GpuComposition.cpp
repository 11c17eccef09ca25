#include "render/gpu/GpuComposition.h"

#include "adjustments/engine/AdjustmentRendering.h"
#include "adjustments/engine/LevelsRendering.h"
#include "gpukernels/GpuNoise.h"
#include "kernels/blur/MotionBlur.h"
#include "model/EffectsPlacement.h"
#include "model/LayerHierarchy.h"
#include "model/LiveMaskLinks.h"
#include "model/MaskPlacement.h"
#include "platform/gfx/DownsampleCache.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuTexture.h"
#include "render/CanvasSources.h"
#include "render/LayerDrawing.h"
#include "render/MaskAloneDrawing.h"
#include "render/gpu/GpuBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace lv {

using gpu::GpuError;
using gpu::GpuImage;

namespace {

// A chain of live-mask sources is followed at most this deep, folders at
// most this high (the processor's limits).
constexpr size_t maxSourceDepth = 256;
constexpr int maxFolderDepth = 64;

GpuError unsupported(std::string what) { return gpu::logOnce(gpu::gpuError(GpuError::Kind::disabled, std::move(what))); }

const ImageLayer* lookUp(const LayerMap& layers, const Uuid& id)
{
    const auto it = layers.find(id);
    return it == layers.end() ? nullptr : it->second;
}

gfx::BlendMode gfxMode(LayerBlendMode mode) { return static_cast<gfx::BlendMode>(static_cast<uint8_t>(mode)); }

// ─── Colour cubes ────────────────────────────────────────────────────────────

constexpr int cubeSize = 33;
constexpr size_t cubeCacheLimit = 16;

struct CubeEntry {
    LayerAdjustment key;
    std::shared_ptr<const gpu::GpuColorCube> cube;
};

std::mutex cubeLock;
std::vector<CubeEntry>& cubeCache()
{
    static std::vector<CubeEntry> entries;
    return entries;
}

// The document in output pixels, out to whole pixels: what a blur may read.
gfx::IntRect documentInOutput(const CanvasDocument& document, const GpuPlacement& placement)
{
    const gfx::Rect r =
        placement.mapping.apply(gfx::Rect(0, 0, double(document.width), double(document.height))).integral();
    if (r.isNull() || !std::isfinite(r.minX()) || !std::isfinite(r.maxY()) || std::fabs(r.minX()) > 0x1p52 ||
        std::fabs(r.minY()) > 0x1p52 || r.width() > 0x1p52 || r.height() > 0x1p52)
        return {};
    return {int64_t(r.minX()), int64_t(r.minY()), int64_t(r.width()), int64_t(r.height())};
}

uint8_t latticeLevel(int k) { return static_cast<uint8_t>(std::lround(k * 255.0 / (cubeSize - 1))); }

} // namespace

GpuPlacement GpuPlacement::at(double scale, gfx::Point documentOrigin)
{
    return {gfx::AffineTransform::translation(-documentOrigin.x, -documentOrigin.y)
                .concatenating(gfx::AffineTransform::scale(scale, scale)),
            scale};
}

namespace {

// Whether the pixels of `level` land one to one on output pixels, unturned:
// the processor then draws them nearest, as it judges the scale of the level
// it draws (a layer at 25 % drawn from its quarter-size level is 1:1 there).
bool levelDrawnOneToOne(const LayerTransform& transform, int64_t pixelWidth, double outputScale, int level)
{
    const double s = transform.size.width * outputScale / double(pixelWidth) * std::ldexp(1.0, level);
    return std::fmod(transform.rotation, 360.0) == 0 && std::fabs(std::fabs(s) - 1) < 0.001;
}

} // namespace

RasterPlacementRule rasterPlacementRule(const LayerTransform& transform, int64_t pixelWidth, double outputScale)
{
    RasterPlacementRule rule;
    if (transform.sampling == LayerSampling::nearest || pixelWidth <= 0) return rule;
    const double s = transform.size.width * outputScale / double(pixelWidth);
    rule.level = gfx::DownsampleCache::levelForScale(s);
    const bool exact = levelDrawnOneToOne(transform, pixelWidth, outputScale, rule.level);
    rule.linear = !exact;
    rule.antialiased = true;
    rule.highQuality = !exact && transform.sampling == LayerSampling::high && std::fabs(s) > 1;
    return rule;
}

gpu::GpuPlacedRaster placedRaster(std::shared_ptr<const gpu::GpuTexture> texture, const LayerTransform& transform,
                                  int64_t width, int64_t height, const GpuPlacement& placement, int level,
                                  bool grayMask, bool resampled)
{
    const RasterPlacementRule rule = rasterPlacementRule(transform, width, placement.scale);
    gpu::GpuPlacedRaster placed;
    placed.texture = std::move(texture);
    placed.rasterToOutput = transform.affineTransform(double(width), double(height)).concatenating(placement.mapping);
    placed.rasterWidth = double(width);
    placed.rasterHeight = double(height);
    if (level > 0 && placed.texture) {
        // A reduced level is drawn over whole level pixels, as the processor
        // draws it: past the box's far edges by up to 2^level - 1 pixels
        // where the size is no multiple of 2^level (the last level pixel is
        // already faded by the transparency beyond the edge).
        placed.rasterWidth = double(placed.texture->width()) * std::ldexp(1.0, level);
        placed.rasterHeight = double(placed.texture->height()) * std::ldexp(1.0, level);
    }
    placed.level = level;
    // Judged at the level given, which may stop short of the rule's (a
    // raster already one pixel there). A level drawn one to one (zoomed out
    // to exactly 1 / 2^level, unturned) is shifted by whole pixels as the
    // processor draws it (its quality "none" for a scale of 1), not
    // resampled: at a pan by part of a pixel a bilinear shift parts from it
    // by up to half a hard edge's step. A `resampled` level is always
    // sampled bilinear.
    placed.linear = transform.sampling != LayerSampling::nearest && width > 0 &&
                    ((level > 0 && resampled) || !levelDrawnOneToOne(transform, width, placement.scale, level));
    placed.antialiased = rule.antialiased;
    placed.highQuality = rule.highQuality && level == 0;
    placed.grayMask = grayMask;
    return placed;
}

int reducedMaskSide(const LayerTransform& layer, double outputScale, bool transformDragged)
{
    const double longer = std::max(layer.size.width, layer.size.height) * outputScale;
    const double side = std::max(64.0, std::isfinite(longer) ? longer : 64.0);
    int t = int(std::min(30.0, std::ceil(std::log2(side))));
    int result = 1 << t;
    if (transformDragged) result = std::min(result, 2048);
    return result;
}

std::shared_ptr<const gpu::GpuColorCube> adjustmentColorCube(const LayerAdjustment& adjustment)
{
    {
        std::lock_guard lock(cubeLock);
        for (const CubeEntry& entry : cubeCache())
            if (entry.key == adjustment) return entry.cube;
    }
    // The lattice: row b, column g × 33 + r holds (r, g, b) at the lattice levels, opaque.
    auto lattice = gfx::Bitmap::make(cubeSize * cubeSize, cubeSize, gfx::PixelFormat::rgba8Premultiplied);
    if (!lattice) return nullptr;
    for (int b = 0; b < cubeSize; ++b) {
        uint8_t* row = lattice->row(b);
        for (int g = 0; g < cubeSize; ++g)
            for (int r = 0; r < cubeSize; ++r) {
                uint8_t* p = row + size_t(g * cubeSize + r) * 4;
                p[0] = latticeLevel(r), p[1] = latticeLevel(g), p[2] = latticeLevel(b), p[3] = 255;
            }
    }
    const gfx::ImageRef image = std::move(*lattice).intoImage();
    const auto adjusted = applyLayerAdjustment(adjustment, image, std::nullopt, 1);
    if (!adjusted || !*adjusted) return nullptr;
    const auto pixels = (*adjusted)->tryPixels();
    if (!pixels || pixels->width != uint64_t(cubeSize * cubeSize) || pixels->height != uint64_t(cubeSize) ||
        pixels->format != gfx::PixelFormat::rgba8Premultiplied)
        return nullptr;
    auto cube = std::make_shared<gpu::GpuColorCube>();
    cube->size = cubeSize;
    cube->rgb.resize(size_t(cubeSize) * cubeSize * cubeSize * 3);
    for (int b = 0; b < cubeSize; ++b)
        for (int g = 0; g < cubeSize; ++g)
            for (int r = 0; r < cubeSize; ++r) {
                const uint8_t* p = pixels->row(uint64_t(b)) + size_t(g * cubeSize + r) * 4;
                // The lattice is opaque; an adjustment that lowered alpha
                // still has its colour read straight.
                const float a = p[3] > 0 ? float(p[3]) : 255.f;
                float* out = &cube->rgb[(size_t(b) * cubeSize * cubeSize + size_t(g) * cubeSize + size_t(r)) * 3];
                for (int c = 0; c < 3; ++c) out[c] = std::min(1.f, float(p[c]) / a);
            }
    std::lock_guard lock(cubeLock);
    auto& entries = cubeCache();
    std::erase_if(entries, [&](const CubeEntry& e) { return e.key == adjustment; });
    entries.insert(entries.begin(), CubeEntry{adjustment, cube});
    if (entries.size() > cubeCacheLimit) entries.pop_back();
    return cube;
}

std::optional<gpu::GpuCurveTables> levelsCurveTables(const LevelsSettings& settings)
{
    // The processor's own tables: a slot the list does not hold is the
    // identity there too, so a short list never reads past its end.
    if (settings.isIdentity()) return std::nullopt;
    const std::array<float, 768> tables = levelsTables(settings);
    gpu::GpuCurveTables out;
    std::copy(tables.begin(), tables.end(), out.begin());
    return out;
}

// ─── The compositor ──────────────────────────────────────────────────────────

GpuCompositor::GpuCompositor(std::shared_ptr<gpu::GpuContext> context)
    : context_(std::move(context)), renderer_(context_)
{
}

GpuCompositor::~GpuCompositor()
{
    textures_.clear();
}

Expected<std::shared_ptr<const gpu::GpuTexture>, GpuError> GpuCompositor::texture(const gfx::ImageRef& image)
{
    if (!image) return unexpected(gpu::gpuError(GpuError::Kind::badArgument, "no image"));
    if (const auto hit = textures_.find(image.get()); hit != textures_.end()) {
        if (hit->second.image.lock() == image) {
            hit->second.lastFrame = frame_;
            return hit->second.texture;
        }
        textures_.erase(hit);
    }
    const auto pixels = image->tryPixels();
    if (!pixels) return unexpected(gpu::gpuError(GpuError::Kind::badArgument, "the image's pixels are unavailable"));
    const bool gray = image->format() == gfx::PixelFormat::gray8;
    const auto format = gray ? gpu::TextureFormat::r8 : gpu::TextureFormat::rgba8Premultiplied;
    auto made = gpu::GpuTexture::create(context_, image->width(), image->height(), format);
    if (!made && made.error().kind == GpuError::Kind::overLimit) {
        // Textures this frame has not used make room, once.
        std::erase_if(textures_, [&](const auto& entry) { return entry.second.lastFrame != frame_; });
        made = gpu::GpuTexture::create(context_, image->width(), image->height(), format);
    }
    if (!made) return unexpected(made.error());
    LV_TRY(made->upload(pixels->data, int64_t(pixels->rowBytes)));
    auto shared = std::make_shared<const gpu::GpuTexture>(std::move(made).value());
    textures_[image.get()] = CachedTexture{image, shared, frame_};
    return shared;
}

void GpuCompositor::endFrame()
{
    std::erase_if(textures_, [&](const auto& entry) {
        return entry.second.image.expired() || entry.second.lastFrame + 2 < frame_;
    });
    std::erase_if(resized_, [&](const ResizedTexture& entry) {
        return entry.image.expired() || entry.lastFrame + 2 < frame_;
    });
    ++frame_;
}

Expected<std::pair<std::shared_ptr<const gpu::GpuTexture>, int>, GpuError>
GpuCompositor::levelTexture(const gfx::ImageRef& image, int level, Levels levels)
{
    using Found = std::pair<std::shared_ptr<const gpu::GpuTexture>, int>;
    if (level == 0 && levelSource_ && levels != Levels::processor)
        if (auto made = levelSource_(image, 0, levels == Levels::replaced)) return Found(LV_TRY(std::move(*made)), 0);
    if (level > 0 && levelSource_ && levels != Levels::processor) {
        // The level the processor's cache would give: no deeper than the
        // first at which the image is one pixel.
        int deepest = 0;
        while ((int64_t(1) << deepest) < std::max(image->width(), image->height())) ++deepest;
        if (const int wanted = std::min({level, deepest, gfx::DownsampleCache::maxLevel}); wanted > 0)
            if (auto made = levelSource_(image, wanted, levels == Levels::replaced))
                return Found(LV_TRY(std::move(*made)), wanted);
    }
    gfx::ImageRef source = image;
    int got = 0;
    if (level > 0) {
        const auto reduced = gfx::DownsampleCache::shared().levelImage(image, level);
        source = reduced.image;
        got = reduced.level;
    }
    return Found(LV_TRY(texture(source)), got);
}

Expected<std::shared_ptr<const gpu::GpuTexture>, GpuError>
GpuCompositor::resizedTexture(const gfx::ImageRef& image, int level, const gpu::GpuTexture& source,
                              const gfx::TurnedReduction& reduction)
{
    const gfx::IntRect& cells = reduction.cells;
    for (ResizedTexture& entry : resized_)
        if (entry.level == level && entry.cells == cells && entry.fullWidth == reduction.fullWidth &&
            entry.fullHeight == reduction.fullHeight && entry.image.lock() == image) {
            entry.lastFrame = frame_;
            return entry.texture;
        }
    auto texture = LV_TRY(resizedPart(source, {0, 0, source.width(), source.height()}, reduction));
    resized_.push_back(
        ResizedTexture{image, level, cells, reduction.fullWidth, reduction.fullHeight, texture, frame_});
    return texture;
}

Expected<std::shared_ptr<const gpu::GpuTexture>, GpuError>
GpuCompositor::resizedPart(const gpu::GpuTexture& source, const gfx::IntRect& window,
                           const gfx::TurnedReduction& reduction)
{
    const gfx::IntRect& cells = reduction.cells;
    if (window.isEmpty() || window.x < 0 || window.y < 0 || window.maxX() > source.width() ||
        window.maxY() > source.height())
        return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a part outside the texture to resize"));
    if (!resize_.isValid())
        resize_ = LV_TRY(gpu::GpuProgram::graphics(context_, "common/fullscreen.vert", "image/resize.frag"));
    const double stepX = double(window.width) / double(reduction.fullWidth);
    const double stepY = double(window.height) / double(reduction.fullHeight);
    // Rows first into floats, then columns into the source's own format.
    // The rows pass covers the source rows the columns' taps reach (edge
    // rows repeated): the cells', 3 taps widened by the step around them.
    const double top = double(cells.y) * stepY, bottom = double(cells.y + cells.height) * stepY;
    const double reach = 3 * std::max(1.0, stepY) + 1;
    const int64_t first = std::clamp<int64_t>(int64_t(std::floor(top - reach)), 0, window.height - 1);
    const int64_t end = std::clamp<int64_t>(int64_t(std::ceil(bottom + reach)), first + 1, window.height);
    const bool gray = source.format() == gpu::TextureFormat::r8;
    auto rows = LV_TRY(gpu::GpuFramebuffer::create(context_, cells.width, end - first,
                                                   gray ? gpu::TextureFormat::r32F : gpu::TextureFormat::rgba32F));
    auto target = LV_TRY(gpu::GpuFramebuffer::create(context_, cells.width, cells.height, source.format()));
    LV_TRY(resize_.use());
    resize_.setFloat("origin", float(double(cells.x) * stepX));
    resize_.setFloat("step", float(stepX));
    resize_.setInt("firstRow", int(first));
    resize_.setInt("windowX", int(window.x));
    resize_.setInt("windowY", int(window.y));
    resize_.setInt("windowWidth", int(window.width));
    resize_.setInt("windowHeight", int(window.height));
    resize_.setInt("vertical", 0);
    resize_.setInt("last", 0);
    source.bindForSampling(0);
    LV_TRY(resize_.drawFullscreen(rows));
    resize_.setFloat("origin", float(top - double(first)));
    resize_.setFloat("step", float(stepY));
    resize_.setInt("firstRow", 0);
    resize_.setInt("windowX", 0);
    resize_.setInt("windowY", 0);
    resize_.setInt("windowWidth", int(cells.width));
    resize_.setInt("windowHeight", int(end - first));
    resize_.setInt("vertical", 1);
    resize_.setInt("last", 1);
    rows.texture().bindForSampling(0);
    LV_TRY(resize_.drawFullscreen(target));
    return std::make_shared<const gpu::GpuTexture>(std::move(target.texture()));
}

Expected<GpuImage, GpuError> GpuCompositor::placeRaster(const gfx::ImageRef& image, const LayerTransform& transform,
                                                        const GpuPlacement& placement, bool mask, Levels levels,
                                                        bool resampled)
{
    if (!image || image->width() <= 0 || image->height() <= 0) return GpuImage();
    const int64_t W = image->width(), H = image->height();
    const RasterPlacementRule rule = rasterPlacementRule(transform, W, placement.scale);
    auto [source, level] = LV_TRY(levelTexture(image, rule.level, levels));
    return GpuImage::raster(placedRaster(std::move(source), transform, W, H, placement, level, mask, resampled));
}

Expected<GpuImage, GpuError> GpuCompositor::placeLayerMask(const gfx::ImageRef& mask, const LayerTransform& transform,
                                                           const GpuPlacement& placement, int64_t rasterWidth,
                                                           Levels levels)
{
    if (!mask || rasterWidth <= 0 || mask->width() == rasterWidth)
        return placeRaster(mask, transform, placement, true, levels);
    if (mask->width() <= 0 || mask->height() <= 0) return GpuImage();
    const int64_t W = mask->width(), H = mask->height();
    const int wanted = transform.sampling == LayerSampling::nearest
                           ? 0
                           : gfx::DownsampleCache::levelForScale(transform.size.width * placement.scale / double(W));
    auto [source, level] = LV_TRY(levelTexture(mask, wanted, levels));
    gpu::GpuPlacedRaster placed = placedRaster(std::move(source), transform, W, H, placement, level, true);
    const RasterPlacementRule raster = rasterPlacementRule(transform, rasterWidth, placement.scale);
    placed.linear = raster.linear;
    placed.highQuality = raster.highQuality;
    if (placed.highQuality) {
        // Lanczos taps over the mask's level pixels, widened where they reduce.
        const gfx::AffineTransform& m = placed.rasterToOutput;
        const double k = std::ldexp(1.0, level);
        placed.lanczosReachX = 1 / std::max(std::hypot(m.a, m.b) * k, 1e-9);
        placed.lanczosReachY = 1 / std::max(std::hypot(m.c, m.d) * k, 1e-9);
    }
    return GpuImage::raster(std::move(placed));
}

Expected<GpuImage, GpuError> GpuCompositor::placeFolderMask(const gfx::ImageRef& mask, const LayerTransform& transform,
                                                            const GpuPlacement& placement, Levels levels,
                                                            const std::optional<gfx::IntRect>& drawn, bool reduced,
                                                            PaintedLevel* painted)
{
    if (!mask || mask->width() <= 0 || mask->height() <= 0) return GpuImage();
    const double shownWidth = transform.size.width * placement.scale;
    const auto [texture, level] = LV_TRY(levelTexture(
        mask, reduced ? gfx::DownsampleCache::levelForScale(shownWidth / double(mask->width())) : 0, levels));
    gpu::GpuPlacedRaster placed;
    placed.texture = texture;
    // The level's pixels on their own grid from the folder's box's corner,
    // the box cut where the mask's own pixels end: a mask of odd sides
    // rounds its level up, and that last part pixel lies past the box.
    const double unit = std::ldexp(1.0, level);
    placed.rasterWidth = std::min(double(texture->width()), double(mask->width()) / unit);
    placed.rasterHeight = std::min(double(texture->height()), double(mask->height()) / unit);
    placed.rasterToOutput =
        transform.affineTransform(placed.rasterWidth, placed.rasterHeight).concatenating(placement.mapping);
    placed.grayMask = true;
    placed.antialiased = true;
    const gfx::AffineTransform m = placed.rasterToOutput;
    const auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-9; };
    const bool keepsAxes = std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9;
    const bool copy = keepsAxes && std::fabs(m.a - 1) < 1e-9 && std::fabs(m.d - 1) < 1e-9 && whole(m.tx) && whole(m.ty);
    // Output pixels per level pixel along the level's axes.
    const double sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    switch (transform.sampling) {
    case LayerSampling::nearest: break;
    case LayerSampling::smooth: placed.linear = !copy; break;
    case LayerSampling::high:
        placed.highQuality = !copy;
        placed.lanczosReachX = 1 / std::max(sx, 1e-9);
        placed.lanczosReachY = 1 / std::max(sy, 1e-9);
        if (keepsAxes || (sx >= 1 && sy >= 1)) break;
        {
            // Turned and drawn smaller along an axis: the processor first
            // resizes the level to about its drawn size with its
            // high-quality filter (the cells of that grid its drawing
            // shows), then samples that with Catmull-Rom (which alone skips
            // pixels and aliases hard edges); so here, over the frame's
            // region. The box is then those cells': where they are cut, its
            // side lies beyond what is drawn.
            const int64_t W = texture->width(), H = texture->height();
            const double rasterW = placed.rasterWidth, rasterH = placed.rasterHeight;
            gfx::Rect seen(0, 0, double(W), double(H));
            const auto toLevel = m.inverted();
            if (drawn && toLevel) {
                const gfx::Rect box = m.apply(seen);
                const auto minX = int64_t(std::floor(box.minX())), minY = int64_t(std::floor(box.minY()));
                const gfx::IntRect area = gfx::IntRect{minX, minY, int64_t(std::ceil(box.maxX())) - minX,
                                                       int64_t(std::ceil(box.maxY())) - minY}
                                              .intersection(*drawn);
                if (area.isEmpty()) return GpuImage();
                seen = toLevel->apply(area.toRect()).insetBy(-4, -4).intersection(seen);
                if (seen.isEmpty()) return GpuImage();
            }
            const gfx::TurnedReduction r = gfx::turnedReduction(W, H, std::min(1.0, sx), std::min(1.0, sy), seen);
            if (r.fullWidth == W && r.fullHeight == H) break;
            if (painted && painted->texture) {
                if (painted->window.width != W || painted->window.height != H)
                    return unexpected(gpu::gpuError(gpu::GpuError::Kind::disabled, "a painted level of another size"));
                placed.texture = LV_TRY(resizedPart(*painted->texture, painted->window, r));
                painted->used = true;
            } else {
                placed.texture = LV_TRY(resizedTexture(mask, level, *texture, r));
            }
            const double stepX = double(W) / double(r.fullWidth), stepY = double(H) / double(r.fullHeight);
            placed.rasterToOutput = gfx::AffineTransform{stepX, 0, 0, stepY, double(r.cells.x) * stepX,
                                                         double(r.cells.y) * stepY}
                                        .concatenating(m);
            // Cut where the mask's own pixels end, once, as the level's box
            // is above and as the processor's clip cuts it.
            placed.rasterWidth = std::min(double(r.cells.width), rasterW / stepX - double(r.cells.x));
            placed.rasterHeight = std::min(double(r.cells.height), rasterH / stepY - double(r.cells.y));
            if (!(placed.rasterWidth > 0) || !(placed.rasterHeight > 0)) return GpuImage();
        }
        break;
    }
    return GpuImage::raster(std::move(placed));
}

namespace {

// A layer as the processor draws it: its image, and what it draws of the
// layer apart right under it (`beneath`), each blended on its own.
struct LayerPicture {
    GpuImage image, beneath;

    bool isEmpty() const { return image.isEmpty() && beneath.isEmpty(); }
    // Over `below` in `mode`, one blend after the other.
    GpuImage over(const GpuImage& below, gfx::BlendMode mode) const
    {
        if (beneath.isEmpty()) return image.blendedOver(below, mode);
        return image.blendedOver(below.isEmpty() ? beneath : beneath.blendedOver(below, mode), mode);
    }
    // Drawn into a transparent picture of its own in `mode` (over
    // transparency a blend in any mode leaves the upper picture as it is).
    GpuImage alone(gfx::BlendMode mode) const { return beneath.isEmpty() ? image : image.blendedOver(beneath, mode); }
    LayerPicture maskedByAlpha(const GpuImage& mask) const
    {
        return {image.maskedByAlpha(mask), beneath.isEmpty() ? beneath : beneath.maskedByAlpha(mask)};
    }
};

// One frame's composition: the per-frame tables of the layer-stack walk.
class Composition {
public:
    // `region`: the output pixels the frame draws, when known.
    Composition(GpuCompositor& compositor, const CanvasDocument& document, const GpuPlacement& placement,
                const GpuFrameOptions& options, const std::optional<gfx::IntRect>& region)
        : compositor_(compositor), document_(document), placement_(placement), options_(options),
          layers_(makeLayerMap(document.layers))
    {
        // What the processor draws for it: the region grown by the blurs'
        // reach within the document.
        if (region)
            drawn_ = blurInputRegion(*region, adjustmentMargin(document) * placement.scale,
                                     documentInOutput(document, placement));
    }

    Expected<GpuImage, GpuError> stack();

private:
    // The layer's picture with its mask and opacity and, when `folders`,
    // the masks of its folders.
    Expected<GpuImage, GpuError> layerImage(const ImageLayer& layer, bool folders);
    // The same with what the processor draws of it apart.
    Expected<LayerPicture, GpuError> layerPicture(const ImageLayer& layer, bool folders)
    {
        LayerPicture picture{LV_TRY(layerImage(layer, folders)), GpuImage()};
        if (options_.liveLayerBeneath)
            if (auto beneath = options_.liveLayerBeneath(layer)) picture.beneath = std::move(*beneath);
        return picture;
    }
    Expected<LayerPicture, GpuError> withLiveMask(const Uuid& id, bool folders);
    // The product of the masks of the layer's folders, or nothing when none has one.
    Expected<std::optional<GpuImage>, GpuError> folderMaskProduct(const Uuid& id);
    Expected<GpuImage, GpuError> folderMask(const Uuid& folderID);
    // The enabled mask of a folder or an adjustment layer placed by `T`:
    // the live one while it is edited, else the stored one (a folder's as
    // the processor clips to it).
    Expected<GpuImage, GpuError> maskImage(const ImageLayer& layer, const LayerTransform& T)
    {
        if (options_.liveMaskImage)
            if (auto live = options_.liveMaskImage(layer)) return std::move(*live);
        return compositor_.placeFolderMask(layer.mask->asset.image, T, placement_, GpuCompositor::Levels::lasting,
                                           drawn_, layer.isGroup);
    }
    Expected<GpuImage, GpuError> withFolderMasks(const Uuid& id, GpuImage image);
    Expected<GpuImage, GpuError> adjusted(const LayerAdjustment& adjustment, const GpuImage& below);
    Expected<GpuImage, GpuError> applyAdjustmentLayer(const GpuImage& below, const ImageLayer& layer,
                                                      bool folderMasks);
    Expected<GpuImage, GpuError> clipGroup(const Uuid& base, const std::vector<Uuid>& members, const GpuImage& below);
    Expected<GpuImage, GpuError> maskAlone(const ImageLayer& layer);
    LayerBlendMode modeOf(const ImageLayer& layer) const { return options_.display.modeOf(layer); }
    Expected<GpuImage, GpuError> draftsOver(const Uuid& id, const GpuImage& stack) const
    {
        return options_.draftsOver ? options_.draftsOver(id, stack) : Expected<GpuImage, GpuError>(stack);
    }

    GpuCompositor& compositor_;
    const CanvasDocument& document_;
    const GpuPlacement& placement_;
    const GpuFrameOptions& options_;
    std::optional<gfx::IntRect> drawn_;
    LayerMap layers_;
    std::unordered_map<Uuid, GpuImage> liveMasks_;
    std::unordered_set<Uuid> visiting_;
    std::unordered_map<Uuid, std::optional<GpuImage>> folderMasks_;
};

Expected<GpuImage, GpuError> Composition::layerImage(const ImageLayer& layer, bool folders)
{
    if (options_.liveLayerImage) {
        std::optional<GpuImage> folderMasks;
        if (folders) folderMasks = LV_TRY(folderMaskProduct(layer.id));
        if (auto live = options_.liveLayerImage(layer, folderMasks)) return std::move(*live);
    }
    if (!layer.asset || !layer.asset->image) return GpuImage();
    const gfx::ImageRef& pixels = layer.asset->image;
    const LayerTransform T = options_.display.transformOf(layer);
    const double opacity = LayerHierarchy::effectiveOpacity(layer, layers_);
    const int side = reducedMaskSide(T, placement_.scale, options_.transformEditOpen);
    const auto mask = layerMaskImage(layer.mask, options_.display.maskPlacementOf(layer), T, pixels->width(),
                                     pixels->height(), side);
    if (!mask) return unexpected(gpu::gpuError(GpuError::Kind::badArgument, "the layer's mask cannot be placed"));
    if (layer.effects) {
        auto drawn = options_.display.effects ? options_.display.effects(layer, pixels, *mask)
                                              : fullSizeEffects(layer, pixels, *mask);
        if (!drawn) return unexpected(gpu::gpuError(GpuError::Kind::badArgument, "the layer's effects cannot be drawn"));
        if (*drawn && (*drawn)->image) {
            const EffectsImage& effects = **drawn;
            const LayerTransform widened =
                expandedForMargin(T, effects.image->width(), effects.image->height(), effects.margin);
            const GpuImage image = LV_TRY(
                compositor_.placeRaster(effects.image, widened, placement_, false, GpuCompositor::Levels::replaced));
            // Its folders' masks and the opacity in one step, as for plain pixels.
            if (folders)
                if (const auto product = LV_TRY(folderMaskProduct(layer.id)))
                    return image.maskedByRed(*product, GpuImage(), opacity);
            return image.withOpacity(opacity);
        }
    }
    GpuImage image = LV_TRY(compositor_.placeRaster(pixels, T, placement_, false, GpuCompositor::Levels::lasting));
    // The layer's mask (it lies in the layer's frame: placed like the
    // pixels) and its folders' masks as one gray product, then the image
    // scaled by it and the opacity in one step, as the processor clips and
    // fades the layer once.
    std::optional<GpuImage> coverage;
    if (*mask)
        coverage = LV_TRY(
            compositor_.placeLayerMask(*mask, T, placement_, pixels->width(), GpuCompositor::Levels::lasting));
    if (folders)
        if (const auto product = LV_TRY(folderMaskProduct(layer.id)))
            coverage = coverage ? coverage->maskedByRed(*product, GpuImage::constant(0, 0, 0, 1)) : *product;
    if (!coverage) return image.withOpacity(opacity);
    return image.cutByRed(*coverage, opacity);
}

Expected<LayerPicture, GpuError> Composition::withLiveMask(const Uuid& id, bool folders)
{
    const ImageLayer* layer = lookUp(layers_, id);
    if (!layer) return LayerPicture();
    LayerPicture picture = LV_TRY(layerPicture(*layer, folders));
    const std::optional<Uuid> source = layerMaskSourceID(layers_, id);
    if (!source) return picture;
    GpuImage mask;
    if (const auto hit = liveMasks_.find(*source); hit != liveMasks_.end()) {
        mask = hit->second;
    } else {
        // A loop of sources, or a chain deeper than the limit, hides the layer.
        if (visiting_.contains(*source) || visiting_.size() >= maxSourceDepth) return LayerPicture();
        visiting_.insert(*source);
        auto drawn = withLiveMask(*source, false);
        visiting_.erase(*source);
        if (!drawn) return unexpected(drawn.error());
        // Its coverage: the same in every mode.
        mask = drawn->alone(gfx::BlendMode::normal);
        liveMasks_[*source] = mask;
    }
    if (mask.isEmpty()) return LayerPicture();
    return picture.maskedByAlpha(mask);
}

Expected<GpuImage, GpuError> Composition::folderMask(const Uuid& folderID)
{
    if (const auto hit = folderMasks_.find(folderID); hit != folderMasks_.end())
        return hit->second ? *hit->second : GpuImage::constant(1, 1, 1, 1);
    const ImageLayer* folder = lookUp(layers_, folderID);
    std::optional<GpuImage> mask;
    if (folder && folder->mask && folder->mask->isEnabled && folder->mask->asset.image)
        mask = LV_TRY(maskImage(*folder, options_.display.transformOf(*folder)));
    folderMasks_[folderID] = mask;
    return mask ? *mask : GpuImage::constant(1, 1, 1, 1);
}

Expected<std::optional<GpuImage>, GpuError> Composition::folderMaskProduct(const Uuid& id)
{
    const ImageLayer* layer = lookUp(layers_, id);
    std::optional<GpuImage> product;
    std::optional<Uuid> folderID = layer ? layer->parentID : std::nullopt;
    for (int step = 0; step < maxFolderDepth && folderID; ++step) {
        const ImageLayer* folder = lookUp(layers_, *folderID);
        if (!folder) break;
        if (folder->mask && folder->mask->isEnabled && folder->mask->asset.image) {
            GpuImage mask = LV_TRY(folderMask(*folderID));
            product = product ? product->maskedByRed(mask, GpuImage::constant(0, 0, 0, 1)) : mask;
        }
        folderID = folder->parentID;
    }
    return product;
}

Expected<GpuImage, GpuError> Composition::withFolderMasks(const Uuid& id, GpuImage image)
{
    const ImageLayer* layer = lookUp(layers_, id);
    if (!layer) return image;
    std::optional<Uuid> folderID = layer->parentID;
    for (int step = 0; step < maxFolderDepth && folderID; ++step) {
        const ImageLayer* folder = lookUp(layers_, *folderID);
        if (!folder) break;
        if (folder->mask && folder->mask->isEnabled && folder->mask->asset.image) {
            GpuImage mask = LV_TRY(folderMask(*folderID));
            image = image.maskedByRed(mask);
        }
        folderID = folder->parentID;
    }
    return image;
}

Expected<GpuImage, GpuError> Composition::adjusted(const LayerAdjustment& adjustment, const GpuImage& below)
{
    switch (adjustment.kind) {
    case AdjustmentKind::levels: {
        const auto tables = levelsCurveTables(adjustment.levels);
        if (!tables) return below;
        return below.withCurves(std::make_shared<const gpu::GpuCurveTables>(*tables));
    }
    case AdjustmentKind::hsv:
    case AdjustmentKind::curves:
    case AdjustmentKind::exposure:
    case AdjustmentKind::gradientMap:
    case AdjustmentKind::invert:
    case AdjustmentKind::blackWhite:
    case AdjustmentKind::colorBalance: {
        auto cube = adjustmentColorCube(adjustment);
        if (!cube) return unexpected(unsupported("no colour cube for the adjustment"));
        return below.withColorCube(std::move(cube));
    }
    case AdjustmentKind::grain: {
        // The processor's own checks: settings it declines fall back to it.
        const GrainSettings g = adjustment.grainSettings.value_or(GrainSettings{});
        if (!g.isValid()) return unexpected(unsupported("grain settings out of range"));
        if (!(g.amount > 0)) return below;
        return below.withKernel(
            gpukernels::grainPass({g.seed, g.amount, g.size, g.roughness, 0, 0, 1}, placement_.mapping));
    }
    case AdjustmentKind::addNoise: {
        kernels::NoiseSettings n;
        n.amount = float(adjustment.noiseAmount.value_or(defaultNoiseAmount));
        n.gaussian = adjustment.noiseGaussian.value_or(false);
        n.monochromatic = adjustment.noiseMonochromatic.value_or(false);
        n.seed = adjustment.noiseSeed.value_or(0);
        return below.withKernel(gpukernels::noisePass(n, placement_.mapping));
    }
    // A blur reads around each pixel: the stack below is drawn over the
    // region grown by the blur's reach within the document, then blurred.
    case AdjustmentKind::gaussianBlur: {
        const double radius = adjustment.blurRadius.value_or(defaultBlurRadius);
        if (!std::isfinite(radius) || radius < 0) return unexpected(unsupported("blur radius out of range"));
        return below.withNeighbourhoodPass(
            gaussianBlurPass(radius * placement_.scale, documentInOutput(document_, placement_)));
    }
    case AdjustmentKind::motionBlur: {
        // The processor's checks and scale (AdjustmentRendering).
        const double angle = adjustment.motionAngle.value_or(defaultMotionAngle);
        const double distance = adjustment.motionDistance.value_or(defaultMotionDistance);
        if (!(angle >= -90 && angle <= 90) || !(distance >= 1 && distance <= 2000))
            return unexpected(unsupported("motion blur settings out of range"));
        const double sigma = placement_.scale * distance * kernels::motionBlurRadiusScale;
        return below.withNeighbourhoodPass(motionBlurPass(sigma, angle, documentInOutput(document_, placement_)));
    }
    }
    return unexpected(unsupported(std::string("adjustment kind ") + std::string(rawValue(adjustment.kind)) +
                                  " is drawn on the processor"));
}

Expected<GpuImage, GpuError> Composition::applyAdjustmentLayer(const GpuImage& below, const ImageLayer& layer,
                                                               bool folderMasks)
{
    const double opacity = std::clamp(LayerHierarchy::effectiveOpacity(layer, layers_), 0.0, 1.0);
    if (!(opacity > 0)) return below;
    GpuImage result = LV_TRY(adjusted(*layer.adjustment, below));
    const LayerBlendMode mode = modeOf(layer);
    if (mode != LayerBlendMode::normal)
        result = result.opaque().blendedOver(below.opaque(), gfxMode(mode)).maskedByAlpha(below);
    // The opacity first, with its own float weight (after × o + below ×
    // (1 − o), one rounding), then the masks: the processor fades the
    // adjusted pixels and then lays them in through the masks' clip, and a
    // mask × opacity product rounded to 8 bits parted from that by 2 levels.
    if (opacity < 1) {
        const float o = float(opacity);
        result = result.maskedByRed(GpuImage::constant(o, o, o, 1), below);
    }
    // One gray mask: the layer's own mask and its folders' masks.
    std::optional<GpuImage> combined;
    const auto multiply = [&](const GpuImage& mask) {
        combined = combined ? combined->maskedByRed(mask, GpuImage::constant(0, 0, 0, 1)) : mask;
    };
    if (layer.mask && layer.mask->isEnabled && layer.mask->asset.image)
        multiply(LV_TRY(maskImage(layer, layer.transform)));
    if (folderMasks) {
        std::optional<Uuid> folderID = layer.parentID;
        for (int step = 0; step < maxFolderDepth && folderID; ++step) {
            const ImageLayer* folder = lookUp(layers_, *folderID);
            if (!folder) break;
            if (folder->mask && folder->mask->isEnabled && folder->mask->asset.image)
                multiply(LV_TRY(folderMask(*folderID)));
            folderID = folder->parentID;
        }
    }
    if (!combined) return result;
    return result.maskedByRed(*combined, below);
}

Expected<GpuImage, GpuError> Composition::clipGroup(const Uuid& baseID, const std::vector<Uuid>& members,
                                                    const GpuImage& below)
{
    const ImageLayer* baseLayer = lookUp(layers_, baseID);
    if (!baseLayer) return below;
    // Drawn into the group's own transparent picture in its mode.
    const GpuImage base = LV_TRY(layerPicture(*baseLayer, false)).alone(gfxMode(modeOf(*baseLayer)));
    GpuImage group = LV_TRY(draftsOver(baseID, base.opaque()));
    for (const Uuid& id : members) {
        const ImageLayer* member = lookUp(layers_, id);
        if (!member) continue;
        if (member->adjustment) {
            group = LV_TRY(applyAdjustmentLayer(group, *member, false));
        } else {
            group = LV_TRY(layerPicture(*member, false)).over(group, gfxMode(modeOf(*member)));
        }
        group = LV_TRY(draftsOver(id, group));
    }
    // The group's colour taken as opaque and cut to the base's coverage, as
    // the processor does: where a blur drew transparency in from beyond the
    // document, the colour stays and the base's coverage is the alpha.
    GpuImage clipped = group.withAlphaOne().maskedByAlpha(base);
    clipped = LV_TRY(withFolderMasks(baseID, clipped));
    return clipped.blendedOver(below, gfxMode(modeOf(*baseLayer)));
}

Expected<GpuImage, GpuError> Composition::maskAlone(const ImageLayer& layer)
{
    const LayerMask& mask = *layer.mask;
    const gfx::Image& border = mask.asset.thumbnail ? *mask.asset.thumbnail : *mask.asset.image;
    const float g = float(maskBorderFillValue(border));
    const gfx::Rect documentRect = placement_.mapping.apply(gfx::Rect(0, 0, double(document_.width),
                                                                      double(document_.height)));
    const GpuImage ground = GpuImage::constant(g, g, g, 1).croppedTo(documentRect);
    const std::optional<LayerTransform> maskPlacement = options_.display.maskPlacementOf(layer);
    const LayerTransform T = maskPlacement ? *maskPlacement : options_.display.transformOf(layer);
    const GpuImage placed =
        LV_TRY(compositor_.placeRaster(mask.asset.image, T, placement_, true, GpuCompositor::Levels::lasting));
    return placed.redAsGray().blendedOver(ground, gfx::BlendMode::normal);
}

Expected<GpuImage, GpuError> Composition::stack()
{
    if (options_.maskAloneLayer)
        if (const ImageLayer* layer = lookUp(layers_, *options_.maskAloneLayer);
            layer && layer->mask && layer->mask->asset.image)
            return maskAlone(*layer);

    std::vector<const ImageLayer*> visible = document_.visibleLayers();
    // Clipping stacks: a base (no mask source, no adjustment) and the run of
    // layers right after it, in its folder, whose source it is.
    std::unordered_map<Uuid, std::vector<Uuid>> groups;
    std::unordered_set<Uuid> clipped;
    for (size_t t = 0; t < visible.size(); ++t) {
        const ImageLayer& base = *visible[t];
        if (layerMaskSourceID(layers_, base.id) || base.adjustment) continue;
        std::vector<Uuid> members;
        for (size_t k = t + 1; k < visible.size(); ++k) {
            if (layerMaskSourceID(layers_, visible[k]->id) != base.id || visible[k]->parentID != base.parentID) break;
            members.push_back(visible[k]->id);
        }
        if (members.empty()) continue;
        clipped.insert(members.begin(), members.end());
        groups[base.id] = std::move(members);
    }

    GpuImage stack;
    for (const ImageLayer* layer : visible) {
        if (clipped.contains(layer->id)) continue;
        if (layer->adjustment) {
            // An adjustment layer with a live mask of its own has nothing to
            // adjust through: it is not drawn.
            if (layerMaskSourceID(layers_, layer->id)) continue;
            stack = LV_TRY(applyAdjustmentLayer(stack, *layer, true));
            continue;
        }
        if (const auto group = groups.find(layer->id); group != groups.end()) {
            stack = LV_TRY(clipGroup(layer->id, group->second, stack));
            continue;
        }
        const LayerPicture picture = LV_TRY(withLiveMask(layer->id, true));
        if (!picture.isEmpty()) stack = picture.over(stack, gfxMode(modeOf(*layer)));
        stack = LV_TRY(draftsOver(layer->id, stack));
    }
    if (options_.topDraft) {
        const GpuImage top = LV_TRY(options_.topDraft());
        stack = top.blendedOver(stack, gfx::BlendMode::normal);
    }
    return stack;
}

} // namespace

Expected<GpuImage, GpuError> GpuCompositor::layerStackImage(const CanvasDocument& document,
                                                            const GpuPlacement& placement,
                                                            const GpuFrameOptions& options,
                                                            const std::optional<gfx::IntRect>& region)
{
    Composition composition(*this, document, placement, options, region);
    return composition.stack();
}

Expected<void, GpuError> GpuCompositor::composeFrame(const CanvasDocument& document, const GpuPlacement& placement,
                                                     const gfx::IntRect& region, gpu::GpuFramebuffer& target,
                                                     const GpuFrameOptions& options)
{
    const GpuImage image = LV_TRY(layerStackImage(document, placement, options, region));
    return renderer_.render(image, region, target);
}

Expected<gfx::ImageRef, GpuError> GpuCompositor::composeImage(const CanvasDocument& document,
                                                              const GpuPlacement& placement,
                                                              const gfx::IntRect& region,
                                                              const GpuFrameOptions& options)
{
    const GpuImage image = LV_TRY(layerStackImage(document, placement, options, region));
    gpu::GpuFramebuffer target = LV_TRY(renderer_.render(image, region));
    auto bitmap = gfx::Bitmap::make(region.width, region.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) return unexpected(gpu::gpuError(GpuError::Kind::overLimit, "no bitmap for the read-back"));
    LV_TRY(target.texture().readBack(bitmap->row(0), int64_t(bitmap->rowBytes())));
    return std::move(*bitmap).intoImage();
}

Expected<gfx::ImageRef, RenderError> composedPicture(GpuCompositor* compositor, const CanvasDocument& document,
                                                     const GpuPlacement& placement, const gfx::IntRect& region,
                                                     const GpuFrameOptions& options, bool* usedGraphicsProcessor)
{
    if (usedGraphicsProcessor) *usedGraphicsProcessor = false;
    if (region.isEmpty()) return unexpected(RenderError::bitmap());
    if (compositor) {
        auto drawn = compositor->composeImage(document, placement, region, options);
        compositor->endFrame();
        if (drawn) {
            if (usedGraphicsProcessor) *usedGraphicsProcessor = true;
            return *drawn;
        }
        gpu::logOnce(drawn.error());
    }
    const ImageLayer* alone = options.maskAloneLayer ? findLayer(document.layers, *options.maskAloneLayer) : nullptr;
    const bool maskShownAlone = alone && alone->mask && alone->mask->asset.image;
    // Blurs read around each pixel: the region grown by their reach within
    // the document is drawn, then cut back (as the canvas's frame does).
    const gfx::IntRect drawn = maskShownAlone ? region
                                              : blurInputRegion(region, adjustmentMargin(document) * placement.scale,
                                                                documentInOutput(document, placement));
    auto context = gfx::Context::make(drawn.width, drawn.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) return unexpected(RenderError::bitmap());
    context->concat(placement.mapping.concatenating(
        gfx::AffineTransform::translation(-double(drawn.x), -double(drawn.y))));
    if (maskShownAlone) {
        CanvasLiveSources live;
        live.display = options.display;
        drawMaskAlone(*context, *alone, document, live);
    } else {
        LV_TRY(drawDocumentLayers(document, *context, options.display));
    }
    gfx::ImageRef picture = std::move(*context).intoImage();
    if (drawn == region) return picture;
    auto cut = gfx::Bitmap::make(region.width, region.height, gfx::PixelFormat::rgba8Premultiplied);
    if (!cut) return unexpected(RenderError::bitmap());
    const gfx::PixelView from = picture->pixels();
    for (int64_t y = 0; y < region.height; ++y)
        std::memcpy(cut->row(int(y)), from.row(uint64_t(y + region.y - drawn.y)) + (region.x - drawn.x) * 4,
                    size_t(region.width) * 4);
    return std::move(*cut).intoImage();
}

} // namespace lv
