#pragma once
// A smudge or liquify stroke: a document-sized working copy of one layer's
// pixels that the brush distorts step by step while the pointer moves. The
// session shows its pixels in place of the layer and, when the stroke ends,
// writes them back through a stroke raster (as a clone that replaces the
// layer's pixels along the path).
//
// The steps run on the processor here; a warp provider (the graphics
// processor's form) may take them instead, in which case the working copy is
// read back only when somebody asks for the pixels.

#include "kernels/paint/WarpKernels.h"
#include "model/ImageLayer.h"
#include "model/LayerTransform.h"
#include "paint/engine/PaintError.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lv {

enum class WarpMode : uint8_t { smudge, liquify };

// The steps of a warp stroke on another device. Every step is given as the
// processor steps take it; pixels come back through readBack.
class WarpProvider {
public:
    virtual ~WarpProvider() = default;
    struct Dab {
        int64_t centerX = 0, centerY = 0, radius = 0;
        float weightRadius = 1, hardness = 0, strength = 1;
    };
    virtual void pickUp(const Dab& dab) = 0;
    virtual void smudge(const Dab& dab) = 0;
    virtual void push(const Dab& dab, gfx::Point from, gfx::Point to) = 0;
    // Sends what is queued without waiting.
    virtual void flush() = 0;
    // Waits for the queued steps and copies the working copy into `pixels`.
    virtual bool readBack(gfx::MutablePixelView pixels) = 0;
};

// Makes a warp provider over the working copy's first pixels, or null to
// leave the steps on the processor.
using WarpProviderFactory = std::function<std::unique_ptr<WarpProvider>(gfx::PixelView pixels)>;

class WarpStroke {
public:
    // Bytes of memory a pixel of the working copy takes: the copy and its
    // image on the processor (8); the graphics processor's copy and the
    // untouched original (4 each) and the displacement field (16, a
    // four-float texture) besides.
    static int64_t bytesPerPixel(bool withProvider) { return withProvider ? 32 : 8; }

    // The layer's pixels drawn (image only: no mask, opacity, blend mode or
    // effects) at `placement` into a width × height working copy, the way the
    // canvas draws a layer at scale 1. diameter ≥ 2, hardness 0 … 0.98,
    // strength 0.01 … 1 (values are clamped). Fails with tooLarge for an
    // empty size, and with render for a copy over `memoryLimit` (bytes) or
    // one that cannot be made. Any thread.
    // A `factory` (when no `provider` is given) may make a provider the
    // stroke owns; when it gives none the steps run on the processor.
    static Expected<std::unique_ptr<WarpStroke>, PaintError>
    make(const ImageLayer& layer, WarpMode mode, double diameter, double hardness, double strength, int64_t width,
         int64_t height, const LayerTransform& placement, int64_t memoryLimit, WarpProvider* provider = nullptr,
         const WarpProviderFactory& factory = {});
    // Whether the steps run on a provider.
    bool hasProvider() const { return provider_ != nullptr; }
    WarpProvider* provider() const { return provider_; }

    ~WarpStroke();
    WarpStroke(const WarpStroke&) = delete;
    WarpStroke& operator=(const WarpStroke&) = delete;

    // The first point picks up (smudge); later ones step along the way at the
    // spacing (0.5 % of the diameter for smudge, 2.5 % for liquify, at least
    // a pixel); a point closer than that to the last taken one waits.
    void addPoint(gfx::Point point);
    // The working copy as it is now; null when it cannot be read.
    gfx::ImageRef currentImage();

    const ImageLayer& layer() const { return layer_; }
    WarpMode mode() const { return mode_; }
    double diameter() const { return diameter_; }
    double hardness() const { return hardness_; }
    double strength() const { return strength_; }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    // Every step position applied so far.
    const std::vector<gfx::Point>& points() const { return points_; }
    // The document area the last points changed (none before any).
    const std::optional<gfx::Rect>& dirtyDocumentRect() const { return dirty_; }

private:
    WarpStroke() = default;
    int64_t radius() const;
    void step(gfx::Point from, gfx::Point to);

    ImageLayer layer_;
    WarpMode mode_ = WarpMode::liquify;
    double diameter_ = 2, hardness_ = 0, strength_ = 1;
    int64_t width_ = 0, height_ = 0;
    gfx::Bitmap pixels_;
    WarpProvider* provider_ = nullptr;
    std::unique_ptr<WarpProvider> ownedProvider_;
    gfx::ImageRef image_; // the pixels as last read; null while stale
    std::vector<gfx::Point> points_;
    std::optional<gfx::Point> last_;
    std::vector<float> carried_;
    kernels::PushScratch scratch_;
    std::optional<gfx::Rect> dirty_;
};

} // namespace lv
