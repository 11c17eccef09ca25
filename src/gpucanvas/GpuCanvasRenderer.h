#pragma once
// The graphics-processor canvas's one renderer: the context it draws with,
// the textures of layer rasters (uploaded once per image object and kept
// while frames use them) and the textures of live strokes, written tile by
// tile as the stroke changes. Main thread only; every failure is a value
// the canvas answers by drawing that frame on the processor.

#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/GpuTexture.h"
#include "render/CanvasSources.h"
#include "render/GpuTextureCache.h"
#include "render/GpuTileWrites.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lv {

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
    Expected<std::shared_ptr<const gpu::GpuTexture>, gpu::GpuError> sharedStrokeTexture(const LiveStroke& stroke,
                                                                                         const gfx::ImageRef& source);

    // A program of "common/fullscreen.vert" and this fragment shader, built
    // once.
    Expected<const gpu::GpuProgram*, gpu::GpuError> program(const std::string& fragmentName);

    // After a frame was presented: counts it and lets unused textures go.
    void presented();
    void idleTick() { (void)cache_.idleTick(); }
    void memoryPressure(bool critical) { cache_.memoryPressure(critical); }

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
    };
    using Cache = GpuTextureCache<std::shared_ptr<StrokeTexture>>;

    Expected<gpu::GpuTexture, gpu::GpuError> upload(const gfx::Image& image);
    Expected<std::shared_ptr<StrokeTexture>, gpu::GpuError> strokeEntry(const LiveStroke& stroke,
                                                                        const gfx::ImageRef& source);
    Expected<std::shared_ptr<StrokeTexture>, gpu::GpuError> startStroke(const LiveStroke& stroke,
                                                                        const gfx::ImageRef& source);
    Expected<void, gpu::GpuError> writeTile(gpu::GpuTexture& texture, const BrushPatch& patch,
                                            const TileWriteRegion& region, bool mask);

    std::shared_ptr<gpu::GpuContext> context_;
    Cache cache_;
    std::map<std::string, std::unique_ptr<gpu::GpuProgram>> programs_;
    int64_t bytesUploaded_ = 0;
    int64_t tilesWritten_ = 0;
};

} // namespace lv
