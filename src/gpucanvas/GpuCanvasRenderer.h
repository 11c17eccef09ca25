#pragma once
// The graphics-processor canvas's one renderer: the context it draws with,
// the textures of layer rasters (uploaded once per image object and kept
// while frames use them) and the textures of live strokes, written tile by
// tile as the stroke changes. Main thread only; every failure is a value
// the canvas answers by drawing that frame on the processor.

#include "model/PerspectiveDistort.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/GpuTexture.h"
#include "render/CanvasSources.h"
#include "render/GpuMemoryPressure.h"
#include "render/GpuTextureCache.h"
#include "render/GpuTileWrites.h"
#include "render/gpu/GpuComposition.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lv {

class RasterSnapshot;

// Raster pixels by which a level's grid starts before the raster's corner.
struct LevelGridShift {
    int64_t x = 0, y = 0;
    bool isZero() const { return x == 0 && y == 0; }
};

class GpuCanvasRenderer {
public:
    // Largest texture side the canvas asks for, whatever the device offers.
    static constexpr int64_t maxTextureSide = 16384;

    explicit GpuCanvasRenderer(std::shared_ptr<gpu::GpuContext> context);
    ~GpuCanvasRenderer();

    const std::shared_ptr<gpu::GpuContext>& context() const { return context_; }

    // The texture of an image (8-bit gray as r8, else RGBA), uploaded on the
    // first ask and kept by the frame rules of GpuTextureCache.
    Expected<const gpu::GpuTexture*, gpu::GpuError> imageTexture(const gfx::ImageRef& image, bool keepsFullSize = true,
                                                                 bool transient = false);
    // The texture of a live stroke, the size of its grid, with every tile
    // painted since the last call written (only those).
    // `source` (the pixels the stroke starts from, stretched over its source
    // rectangle) is read when the texture is made: the first time, and again
    // when the source is another image or a tile written before is no longer
    // painted (a pixel move lays its lifted pixels elsewhere each frame).
    Expected<const gpu::GpuTexture*, gpu::GpuError> strokeTexture(const LiveStroke& stroke, const gfx::ImageRef& source);
    // The same texture, shared so that an image of the graph can hold it
    // past the cache's next trim.
    // `within` (stroke pixels): where alone the frame reads the texture (a
    // stroke drawn reduced shows its pieces only, the stored pixels beside
    // them). A colour stroke whose source lies on its grid pixel for pixel
    // then starts from its background and gets the source written only in
    // the 64-pixel blocks those rectangles touch, block by block as they
    // grow: the stored pixels are not uploaded whole for the pieces of a
    // stroke drawn small. A frame that asks without `within` gets every
    // block written.
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
    sharedStrokeTexture(const LiveStroke& stroke, const gfx::ImageRef& source,
                        const std::vector<gfx::Rect>* within = nullptr);

    // An image reduced 2^level times (level 0 is the image itself, at most
    // gfx::DownsampleCache::maxLevel), made on the graphics processor from
    // the uploaded full size with the processor's reduction filter.
    // Levels are kept 90 frames after their last use; the full-size texture
    // only while frames ask for it, unless keepsFullSize. Levels of an image
    // that is `replaced` now and then (an effects picture, whose successor
    // takes its place) are kept only through the next presented frame, so
    // that the pictures replaced are not held.
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError> levelTexture(const gfx::ImageRef& image, int level,
                                                                                 bool keepsFullSize = true,
                                                                                 bool replaced = false);
    // A colour texture reduced 2^level times (level ≥ 1) with the same
    // filter, made afresh (a texture that changes between frames). The
    // reduced grid may start `shiftX` and `shiftY` pixels (each 0 ... 2^level - 1) before
    // the texture, transparent there: its level pixels then lie on a grid
    // counted from another corner than the texture's. A mask given a
    // `beyond` is read as the processor's pieces of a painted mask hold it:
    // cut to `within` (texture pixels; by default the reduced grid), whose
    // edge pixels repeat past it, and that gray past the texture inside it.
    // Otherwise a mask repeats its own edge pixels.
    struct MaskBeyond {
        float gray = 1;
        std::optional<gfx::IntRect> within;
    };
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
    reducedTexture(const gpu::GpuTexture& from, int level, bool mask = false, int shiftX = 0, int shiftY = 0,
                   const std::optional<MaskBeyond>& beyond = std::nullopt);
    // A painted raster (a base image and changed tiles) at a level, cached
    // under the snapshot's identity like an image: the full size starts as
    // the snapshot's fill (a mask's gray, else transparent) with the base and
    // every tile written where they lie, without drawing the raster into one
    // bitmap first.
    // `onItsGrid`: a colour raster's level reduced on the grid of its chain's
    // first image (levelGridShift), as the processor reduces its pieces and
    // its base, rather than from the raster's own corner.
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
    snapshotTexture(const std::shared_ptr<const RasterSnapshot>& snapshot, int level, bool keepsFullSize = true,
                    bool onItsGrid = false);
    // A layer raster warped onto its four distort corners (document
    // pixels), in output pixels of the placement: the processor's warp of a
    // convex quad, drawn from the reduced level the quad's size on screen
    // calls for ("Nearest" layers always from the full size). Corners that
    // are no convex quad are an error (the caller draws the frame on the
    // processor).
    Expected<gpu::GpuImage, gpu::GpuError> distortedImage(const gfx::ImageRef& image, const LayerTransform& transform,
                                                          const DistortCorners& corners, bool isMask,
                                                          const GpuPlacement& placement);
    // Most stops a gradient drawn here may have: one texel each in a row of
    // a texture.
    static constexpr size_t maxGradientStops = size_t(maxTextureSide);
    // The layer under a gradient being dragged (`stroke.gradient`), made
    // here rather than from the tiles the processor filled: the stroke's
    // first content (kept while the stroke lasts) with the gradient laid
    // over it as the processor lays it, weighed by the selection's coverage
    // when one limits it. Made afresh on every call.
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError> gradientTexture(const LiveStroke& stroke,
                                                                                    const gfx::ImageRef& source);
    // Whether a texture of this source (an image or a snapshot) at this
    // level is kept.
    bool holdsLevel(const void* source, int level) const { return cache_.contains({source, level}); }

    // A program of "common/fullscreen.vert" and this fragment shader, built
    // once.
    Expected<const gpu::GpuProgram*, gpu::GpuError> program(const std::string& fragmentName);

    // After a frame was presented: counts it and lets unused textures go.
    void presented();
    void idleTick() { (void)cache_.idleTick(); }
    void memoryPressure(bool critical) { cache_.memoryPressure(critical); }
    // The system's memory running short: a warning keeps only the textures
    // the last presented frame used, a critical level lets every one go.
    void respondTo(MemoryPressure level)
    {
        if (level != MemoryPressure::none) memoryPressure(level == MemoryPressure::critical);
    }

    // Bytes written into textures so far (whole uploads and tiles), for the
    // benchmarks of painting.
    int64_t bytesUploaded() const { return bytesUploaded_; }
    int64_t tilesWritten() const { return tilesWritten_; }
    size_t cachedTextures() const { return cache_.size(); }

private:
    struct StrokeTexture {
        gpu::GpuTexture texture;
        TileWriteLedger ledger;
        gfx::ImageRef source; // the pixels it started from
        // A stroke's texture whose source is written block by block: the
        // 64-pixel blocks that hold it so far.
        bool sourceByBlocks = false;
        std::set<std::pair<int64_t, int64_t>> sourceBlocks;
    };
    using Cache = GpuTextureCache<std::shared_ptr<StrokeTexture>>;

    Expected<gpu::GpuTexture, gpu::GpuError> upload(const gfx::Image& image);
    Expected<std::shared_ptr<StrokeTexture>, gpu::GpuError>
    strokeEntry(const LiveStroke& stroke, const gfx::ImageRef& source, const std::vector<gfx::Rect>* within = nullptr);
    Expected<std::shared_ptr<StrokeTexture>, gpu::GpuError> startStroke(const LiveStroke& stroke,
                                                                        const gfx::ImageRef& source, bool byBlocks);
    // The source written into the blocks of a stroke's texture that
    // `within` touches (every block when none) and that lack it, and the
    // parts of tiles written before that lie there written again over it.
    Expected<void, gpu::GpuError> writeSourceBlocks(StrokeTexture& entry, const LiveStroke& stroke,
                                                    const gfx::ImageRef& source, const std::vector<gfx::Rect>* within);
    Expected<std::shared_ptr<StrokeTexture>, gpu::GpuError>
    levelEntry(const void* id, const std::shared_ptr<const void>& source, int level, bool mask, bool keepsFullSize,
               const std::function<Expected<void, gpu::GpuError>(StrokeTexture&)>& fullSize, bool replaced = false,
               LevelGridShift shift = {});
    Expected<gpu::GpuTexture, gpu::GpuError> reduced(const gpu::GpuTexture& from, bool mask, int level,
                                                     int shiftX = 0, int shiftY = 0,
                                                     const std::optional<MaskBeyond>& beyond = std::nullopt);
    Expected<void, gpu::GpuError> makeSnapshotTexture(const std::shared_ptr<const RasterSnapshot>& snapshot,
                                                      StrokeTexture& entry);
    // A snapshot's full size made from the full size of another raster of
    // the same base (one it follows, or a later one an undo leaves), or of
    // the image it was first painted over: copied on the device, then only
    // where a tile differs written again (its tiles there, its base or its
    // fill). False when none is kept, or when that is most of the raster.
    Expected<bool, gpu::GpuError> followSnapshot(const RasterSnapshot& snapshot, StrokeTexture& entry);
    // A snapshot's level made from the kept level of one it follows or
    // precedes (the same size, base and grid): copied on the device, then
    // only the level pixels the differing tiles reach reduced again from a
    // window of the full size written from the tiles that lie there; a
    // raster first painted over an image that covers it, likewise from the
    // image's kept level. False when no such level is kept, or when the
    // windows would be the whole.
    Expected<bool, gpu::GpuError> followSnapshotLevel(const RasterSnapshot& snapshot, int level, LevelGridShift shift,
                                                      int cacheLevel, StrokeTexture& entry);
    void rememberSnapshot(const std::shared_ptr<const RasterSnapshot>& made);
    // Marks the kept full size and levels of an image or raster used in this frame.
    void keepLevelsOf(const void* id);
    Expected<void, gpu::GpuError> writeTile(gpu::GpuTexture& texture, const BrushPatch& patch,
                                            const TileWriteRegion& region, bool mask);

    std::shared_ptr<gpu::GpuContext> context_;
    Cache cache_;
    std::map<std::string, std::unique_ptr<gpu::GpuProgram>> programs_;
    // The rasters whose full size was made last, newest last: a raster
    // painted again may follow one of them.
    std::vector<std::weak_ptr<const RasterSnapshot>> recentSnapshots_;
    // The raster drawn reduced whose full size is kept for the next stroke.
    std::weak_ptr<const RasterSnapshot> painted_;
    int64_t bytesUploaded_ = 0;
    int64_t tilesWritten_ = 0;
};

// How far (raster pixels, each less than 2^level) a colour raster's level
// grid lies before its corner when the level is counted from the corner of
// the first image of its chain (RasterSnapshot::alignment): level pixel
// (i, j) covers the raster from (i × 2^level − x, j × 2^level − y). Masks
// and level 0 keep their own corner.
LevelGridShift levelGridShift(const RasterSnapshot& snapshot, int level);

// The same along one axis for a level counted from `origin` (a raster's
// pixels): 0 ... 2^level − 1, 0 at level 0, none when the origin lies on no
// whole pixel (or beyond what a double counts exactly).
std::optional<int64_t> levelGridShift(double origin, int level);

// Whether the canvas draws a gradient being dragged from its settings rather
// than from the tiles the processor filled. Every kind a fill has (linear and
// radial, any opacity and stops, with or without a selection) is drawn from
// its settings; what is left to the processor is only what the device cannot
// hold: more stops than a texture row (16,384), or a selection whose
// coverage is over the texture side (a selection lies within the canvas, so
// only on a canvas over 16,384 pixels) or no gray image (a selection always
// renders gray coverage: a guard).
inline bool drawsGradientItself(const LiveGradient& gradient)
{
    if (gradient.stops.size() > GpuCanvasRenderer::maxGradientStops) return false;
    if (!gradient.selection || gradient.selection->isEmpty()) return true;
    const gfx::Image& coverage = *gradient.selection->coverage;
    return coverage.isGray() && coverage.width() >= 1 && coverage.height() >= 1 &&
           coverage.width() <= GpuCanvasRenderer::maxTextureSide && coverage.height() <= GpuCanvasRenderer::maxTextureSide;
}

} // namespace lv
