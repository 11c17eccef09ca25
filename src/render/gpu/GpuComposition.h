#pragma once
// The visible layers of a document composed on the graphics processor, as
// one image of the graph (platform/gpu/GpuImage.h) in output pixels, and the
// frame entry point that renders a region of it. The picture is the one the
// processor draws (render/DocumentDrawing.h) within the tolerances the
// parity tests state; whatever this path cannot draw (a GL error, a texture
// over the device's limit, an adjustment kind it does not run) is an error,
// and the caller draws that frame on the processor.

#include "model/CanvasDocument.h"
#include "model/LayerAdjustment.h"
#include "model/LayerTransform.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Resample.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "platform/gpu/GpuImage.h"
#include "platform/gpu/GpuRenderer.h"
#include "render/DocumentDrawing.h"
#include "render/RenderError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lv {

// Where the document lands in the output: document pixels to output pixels,
// and the output pixels per document pixel.
struct GpuPlacement {
    gfx::AffineTransform mapping;
    double scale = 1;

    // The document at `scale`, its point `documentOrigin` at output (0, 0).
    static GpuPlacement at(double scale, gfx::Point documentOrigin = {});
};

struct GpuFrameOptions {
    // What running edits show in place of stored values (the processor's hooks).
    LayerDisplayHooks display;
    // Show this layer's mask alone, in gray, instead of the layers.
    std::optional<Uuid> maskAloneLayer;
    // A free transform is being dragged: reduced masks stay at most 2048
    // pixels on their longer side.
    bool transformEditOpen = false;
    // The canvas's live sources, each unset by default:
    // - the image of a layer under a live edit (a stroke, a warp, a pixel
    //   move, a preview) in output pixels, with its opacity and mask applied
    //   and, when given, the product of its folders' masks (output pixels,
    //   red is the coverage) in the same step as its own mask and opacity,
    //   as the processor clips and fades a layer once; nothing lets the
    //   stored layer be drawn; an error gives up the frame.
    std::function<std::optional<Expected<gpu::GpuImage, gpu::GpuError>>(
        const ImageLayer&, const std::optional<gpu::GpuImage>& folderMasks)>
        liveLayerImage;
    // - what the processor draws of that layer apart, right under the image
    //   liveLayerImage just gave for it, with the same masks and opacity
    //   applied: each is blended on its own in the layer's mode (a layer's
    //   cached effects under its stroke while the live effects are not
    //   drawn); nothing: the image alone.
    std::function<std::optional<gpu::GpuImage>(const ImageLayer&)> liveLayerBeneath;
    // - the enabled mask of a folder or an adjustment layer under a live
    //   edit (a stroke on it), as a gray image in output pixels (red is the
    //   coverage, as the processor draws that mask while it is painted), in
    //   place of the stored mask wherever the composition reads it; nothing
    //   keeps the stored mask; an error gives up the frame.
    std::function<std::optional<Expected<gpu::GpuImage, gpu::GpuError>>(const ImageLayer&)> liveMaskImage;
    // The stack (or clipping group) after the layer with this id has been
    // drawn into it, with the drafts over that layer added (shape and text
    // drafts, gradient previews); returns the stack unchanged when there are none.
    std::function<Expected<gpu::GpuImage, gpu::GpuError>(const Uuid& layerID, const gpu::GpuImage& stack)> draftsOver;
    // The image drawn over everything (a new text layer's draft), or an empty image.
    std::function<Expected<gpu::GpuImage, gpu::GpuError>()> topDraft;
};

// How a raster is placed at this scale: the reduced level it is drawn from
// and whether it is sampled nearest (a "Nearest" layer, or one whose level
// lands unrotated at 1:1 on output pixels) or bilinear.
struct RasterPlacementRule {
    int level = 0;
    bool linear = false;
    bool antialiased = false;
    // A "High quality" raster drawn enlarged: the processor's high-quality filter.
    bool highQuality = false;
};
RasterPlacementRule rasterPlacementRule(const LayerTransform& transform, int64_t pixelWidth, double outputScale);

// A texture of a `width` × `height` raster (or of its level `level`)
// placed by a layer transform at `placement`, sampled as
// rasterPlacementRule says: the one placement of stored layers, masks,
// stroke and snapshot textures. `grayMask`: one channel shown as opaque gray.
// A level drawn one to one (zoomed out to exactly 1 / 2^level) is shifted
// by whole pixels, as the processor draws a level, unless `resampled` (an
// folder's or an adjustment layer's mask is placed by placeFolderMask).
gpu::GpuPlacedRaster placedRaster(std::shared_ptr<const gpu::GpuTexture> texture, const LayerTransform& transform,
                                  int64_t width, int64_t height, const GpuPlacement& placement, int level = 0,
                                  bool grayMask = false, bool resampled = false);

// The side of the reduced mask a layer needs at this scale: the next power
// of two of its longer side on screen, at least 64 (at most 2048 while a
// transform is dragged).
int reducedMaskSide(const LayerTransform& layer, double outputScale, bool transformDragged);

// A colour adjustment as a 33³ cube of straight colours, from the
// processor's own rendering of a lattice of colours; the 16 most recently
// made cubes are kept. Nothing when the adjustment cannot be rendered.
std::shared_ptr<const gpu::GpuColorCube> adjustmentColorCube(const LayerAdjustment& adjustment);
// Levels as per-channel tables; nothing when the settings change nothing.
// Channel ranges the list does not hold count as the identity.
std::optional<gpu::GpuCurveTables> levelsCurveTables(const LevelsSettings& settings);

class GpuCompositor;

// The region (output pixels) of the document picture at `placement`: from
// the graphics processor when a compositor is given and draws it, else from
// the processor (the graphics processor's error is logged once per kind).
// `usedGraphicsProcessor`, when given, tells which path drew it.
Expected<gfx::ImageRef, RenderError> composedPicture(GpuCompositor* compositor, const CanvasDocument& document,
                                                     const GpuPlacement& placement, const gfx::IntRect& region,
                                                     const GpuFrameOptions& options = {},
                                                     bool* usedGraphicsProcessor = nullptr);

class GpuCompositor {
public:
    explicit GpuCompositor(std::shared_ptr<gpu::GpuContext> context);
    ~GpuCompositor();

    gpu::GpuRenderer& renderer() { return renderer_; }
    const std::shared_ptr<gpu::GpuContext>& context() const { return context_; }

    // The visible layers as one image in output pixels, to be drawn over
    // `region` (output pixels) when it is given: what the processor draws
    // in part (a turned folder's mask) is then drawn as for that region.
    Expected<gpu::GpuImage, gpu::GpuError> layerStackImage(const CanvasDocument& document,
                                                           const GpuPlacement& placement,
                                                           const GpuFrameOptions& options = {},
                                                           const std::optional<gfx::IntRect>& region = std::nullopt);
    // The region (output pixels) of the composed document drawn into
    // `target`, whose size is the region's. On an error nothing usable is in
    // the target: draw the frame on the processor.
    Expected<void, gpu::GpuError> composeFrame(const CanvasDocument& document, const GpuPlacement& placement,
                                               const gfx::IntRect& region, gpu::GpuFramebuffer& target,
                                               const GpuFrameOptions& options = {});
    // The same read back into an image (tests, sampling).
    Expected<gfx::ImageRef, gpu::GpuError> composeImage(const CanvasDocument& document, const GpuPlacement& placement,
                                                        const gfx::IntRect& region,
                                                        const GpuFrameOptions& options = {});

    // Where a raster placed small takes its reduced level from: the
    // processor's downsample cache, or the level source (when one is set),
    // for a raster of the document that lasts (a layer's pixels, a mask) or
    // for one replaced now and then (an effects picture).
    enum class Levels : uint8_t { processor, lasting, replaced };
    // A raster placed by a layer transform (colour, or a gray mask shown as
    // opaque gray), from the texture cache.
    // `resampled`: as placedRaster.
    Expected<gpu::GpuImage, gpu::GpuError> placeRaster(const gfx::ImageRef& image, const LayerTransform& transform,
                                                       const GpuPlacement& placement, bool mask,
                                                       Levels levels = Levels::processor, bool resampled = false);
    // A layer's mask (gray, in the layer's frame) placed by the layer's
    // transform under a raster `rasterWidth` pixels wide: from the mask's own
    // level, sampled as that raster is (as the processor clips a layer's
    // drawing with its mask), which differs where the two sizes differ.
    Expected<gpu::GpuImage, gpu::GpuError> placeLayerMask(const gfx::ImageRef& mask, const LayerTransform& transform,
                                                          const GpuPlacement& placement, int64_t rasterWidth,
                                                          Levels levels = Levels::processor);
    // A folder's mask placed as the processor clips to it: the reduced level
    // the zoom calls for spread over the folder's box and sampled by the
    // folder's own sampling at any scale ("High quality": Lanczos taps,
    // widened where they reduce, or turned, the level resized to about its
    // size on the output, as much of it as `drawn` (output pixels; all when
    // not given) shows, and sampled by Catmull-Rom; a whole-pixel copy taken
    // as it is).
    // `reduced` false: the mask at its full size however small it is shown,
    // as the processor clips an adjustment layer's drawing with it.
    // `painted`: where the level is resized before it is sampled, the level
    // as a stroke paints it (`window` of `texture`, the level's size) is
    // resized in its place, made afresh; `used` tells whether it was.
    struct PaintedLevel {
        std::shared_ptr<const gpu::GpuTexture> texture;
        gfx::IntRect window;
        bool used = false;
    };
    Expected<gpu::GpuImage, gpu::GpuError> placeFolderMask(const gfx::ImageRef& mask, const LayerTransform& transform,
                                                           const GpuPlacement& placement,
                                                           Levels levels = Levels::processor,
                                                           const std::optional<gfx::IntRect>& drawn = std::nullopt,
                                                           bool reduced = true, PaintedLevel* painted = nullptr);

    // The cells of `reduction` of the part `window` of `source` (as a
    // texture of that part alone), made afresh with the processor's
    // high-quality filter.
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
    resizedPart(const gpu::GpuTexture& source, const gfx::IntRect& window, const gfx::TurnedReduction& reduction);

    // The texture of an image (uploaded once and kept while it is used).
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError> texture(const gfx::ImageRef& image);

    // The level source: an image's reduced level (1 ... the image's
    // deepest, at most gfx::DownsampleCache::maxLevel), kept long or (for
    // `replaced`) only a frame or two after its last use; answering nothing
    // for an image leaves it to the processor's cache. Asked for level 0 (the
    // full size) too, where answering nothing uploads the image here.
    using LevelSource = std::function<std::optional<Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>>(
        const gfx::ImageRef& image, int level, bool replaced)>;
    void setLevelSource(LevelSource source) { levelSource_ = std::move(source); }
    // Ends a frame: textures no frame used in the last two go.
    void endFrame();
    size_t cachedTextures() const { return textures_.size(); }

private:
    // The texture of `image` reduced to `level` (or the level it stops at)
    // and the level it is: from the level source for `levels` other than
    // `processor` when it answers, else from the processor's cache.
    Expected<std::pair<std::shared_ptr<const gpu::GpuTexture>, int>, gpu::GpuError>
    levelTexture(const gfx::ImageRef& image, int level, Levels levels);
    // The cells of `reduction` of `source`, the level `level` of `image`,
    // made here with the processor's high-quality filter; kept while frames
    // use them, as the textures are.
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError>
    resizedTexture(const gfx::ImageRef& image, int level, const gpu::GpuTexture& source,
                   const gfx::TurnedReduction& reduction);

    struct CachedTexture {
        std::weak_ptr<const gfx::Image> image;
        std::shared_ptr<const gpu::GpuTexture> texture;
        uint64_t lastFrame = 0;
    };

    std::shared_ptr<gpu::GpuContext> context_;
    gpu::GpuRenderer renderer_;
    std::unordered_map<const gfx::Image*, CachedTexture> textures_;
    struct ResizedTexture {
        std::weak_ptr<const gfx::Image> image;
        int level = 0;
        gfx::IntRect cells;
        int64_t fullWidth = 0, fullHeight = 0;
        std::shared_ptr<const gpu::GpuTexture> texture;
        uint64_t lastFrame = 0;
    };
    std::vector<ResizedTexture> resized_;
    gpu::GpuProgram resize_;
    uint64_t frame_ = 1;
    LevelSource levelSource_;
};

} // namespace lv
