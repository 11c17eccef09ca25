// The graphics-processor frame against the processor frame, with the same
// layer stack, for the placements a person meets: zoom and pan, high zoom
// composed per document pixel, a document partly or wholly out of sight.
// Tolerance: 2 levels per channel, at most 0.1 % of pixels beyond 1.
#include "render/RenderTestPictures.h"

#include "effects/EffectsPreviewCache.h"
#include "effects/LayerEffectsSurface.h"
#include "effects/engine/LayerEffectsRenderer.h"
#include "gpucanvas/GpuCanvasFrame.h"
#include "gpucanvas/GpuCanvasStack.h"
#include "gpukernels/GpuWarp.h"
#include "gpukernels/KernelDevice.h"
#include "model/PerspectiveDistort.h"
#include "model/RasterSnapshot.h"
#include "paint/engine/BrushStroke.h"
#include "paint/engine/WarpStroke.h"
#include "platform/gfx/DownsampleCache.h"
#include "support/GpuTestContext.h"

#include <QOpenGLContext>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <tuple>

namespace lv::test {
namespace {

Pixels processorFrame(const CanvasFrameInput& in, int w, int h)
{
    CanvasDrawingState state;
    auto context = gfx::Context::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    if (!context) throw std::runtime_error("context");
    context->scale(in.view.backingScale, in.view.backingScale);
    drawCanvasFrame(in, state, *context);
    return Pixels(*std::move(*context).intoImage());
}

// The stack composed on the processor for the region asked for: the frame
// under test is everything around it and its placement.
struct UploadedStack {
    std::optional<gpu::GpuTexture> texture;
    Expected<GpuStackImage, gpu::GpuError> operator()(const CanvasFrameInput& in, GpuCanvasRenderer& renderer,
                                                      const GpuStackPlacement& placement, const gfx::IntRect& region)
    {
        CanvasDrawingState state;
        auto context = gfx::Context::make(region.width, region.height, gfx::PixelFormat::rgba8Premultiplied);
        if (!context) return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "context"));
        context->concat(placement.mapping.concatenating(
            gfx::AffineTransform::translation(-double(region.x), -double(region.y))));
        compositeCanvasLayers(in, state, *context);
        const Pixels pixels(*std::move(*context).intoImage());
        auto made = gpu::GpuTexture::create(renderer.context(), region.width, region.height,
                                            gpu::TextureFormat::rgba8Premultiplied);
        if (!made) return unexpected(made.error());
        texture.emplace(std::move(*made));
        if (auto up = texture->upload(pixels.bytes.data(), region.width * 4); !up) return unexpected(up.error());
        return GpuStackImage{&*texture, region};
    }
};

Pixels readBack(const gpu::GpuFramebuffer& target)
{
    Pixels out(int(target.width()), int(target.height()));
    if (!target.texture().readBack(out.bytes.data(), target.width() * 4)) throw std::runtime_error("read back");
    return out;
}


// The outline of a turned box: both paths measure its coverage by area,
// but they sample the raster near the edge differently and the edge's
// coverage meets the mask, the pieces' clips and the opacity in 8-bit steps
// taken in another order. Output pixels that near a turned box's edge may
// part by this much (4 measured); every other pixel is held to the frame's
// tolerance. Low enough that a masked layer's paint beyond its mask, let
// through at the mask's edge inside the pieces only, shows when it is let
// through everywhere (10 to 20 levels there).
constexpr int turnedOutlineLevels = 8;

// The output pixels (row by row) whose centre lies within one output pixel
// or two raster pixels of the edge of any of `boxes` (a raster of the given
// size placed by a layer transform in the document).
std::vector<bool> outlineBand(const CanvasFrameInput& in, int w, int h,
                              const std::vector<std::pair<LayerTransform, gfx::Size>>& boxes)
{
    std::vector<bool> band(size_t(w) * size_t(h), false);
    const gfx::AffineTransform toOutput =
        in.view.documentToView(double(in.document->width), double(in.document->height))
            .concatenating(gfx::AffineTransform::scale(in.view.backingScale, in.view.backingScale));
    for (const auto& [transform, size] : boxes) {
        const gfx::AffineTransform M = transform.affineTransform(size.width, size.height).concatenating(toOutput);
        const auto back = M.inverted();
        if (!back) continue;
        // Raster pixels per output pixel, the largest along any direction.
        const double reach = std::max(2.0, 1 / std::min(std::hypot(M.a, M.b), std::hypot(M.c, M.d)));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const gfx::Point q = back->apply(gfx::Point{x + 0.5, y + 0.5});
                const double inside = std::min(std::min(q.x, size.width - q.x), std::min(q.y, size.height - q.y));
                if (std::abs(inside) < reach) band[size_t(y) * size_t(w) + size_t(x)] = true;
            }
    }
    return band;
}

::testing::AssertionResult withinTolerance(const Pixels& gpu, const Pixels& cpu, const std::string& name,
                                           double beyondOneShare = 0.001, const std::vector<bool>& outline = {},
                                           int worstAllowed = 2)
{
    int64_t beyondOne = 0;
    int worst = 0, worstOutline = 0;
    for (size_t i = 0; i < cpu.bytes.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(gpu.bytes[i + c]) - int(cpu.bytes[i + c])));
        if (!outline.empty() && outline[i / 4]) {
            worstOutline = std::max(worstOutline, d);
            continue;
        }
        worst = std::max(worst, d);
        if (d > 1) ++beyondOne;
    }
    const int64_t pixels = int64_t(cpu.bytes.size() / 4);
    if (worst <= worstAllowed && double(beyondOne) <= beyondOneShare * double(pixels) &&
        worstOutline <= turnedOutlineLevels)
        return ::testing::AssertionSuccess();
    writePicture(testOutputDir("gpucanvas") / (name + "-gpu.pam"), gpu.view());
    writePicture(testOutputDir("gpucanvas") / (name + "-cpu.pam"), cpu.view());
    return ::testing::AssertionFailure() << name << ": worst difference " << worst << ", " << beyondOne << " of "
                                         << pixels << " pixels beyond 1, worst on an outline " << worstOutline;
}

// The view of a test frame: `viewW` × `viewH` points.
constexpr int viewW = 160, viewH = 120;

CanvasFrameInput frameInput(const CanvasDocument* doc, double zoom, gfx::Point pan, double backingScale = 1)
{
    CanvasFrameInput in;
    in.document = doc;
    in.view = CanvasViewGeometry{{double(viewW), double(viewH)}, backingScale, zoom, pan};
    in.dirtyRect = gfx::Rect(0, 0, viewW, viewH);
    return in;
}

// Draws frames with the graphics-processor canvas and compares each with
// the processor's frame of the same input.
struct FrameRunner {
    std::shared_ptr<gpu::GpuContext> context;
    GpuCanvasRenderer renderer;
    GpuCanvasStack stack;

    explicit FrameRunner(const std::shared_ptr<gpu::GpuContext>& c) : context(c), renderer(c), stack(c) {}

    int width(const CanvasFrameInput& in) const { return int(in.view.viewSize.width * in.view.backingScale); }
    int height(const CanvasFrameInput& in) const { return int(in.view.viewSize.height * in.view.backingScale); }

    // The frame drawn with `compose` (by default the stack composed on the
    // graphics processor), read back.
    Expected<Pixels, gpu::GpuError> draw(const CanvasFrameInput& in, const GpuStackComposer& compose = {})
    {
        auto target = gpu::GpuFramebuffer::create(context, width(in), height(in), gpu::TextureFormat::rgba8Premultiplied);
        if (!target) return unexpected(target.error());
        const auto drawn = drawGpuCanvasFrame(in, renderer, compose ? compose : stack.composer(), *target);
        stack.endFrame();
        renderer.presented();
        if (!drawn) return unexpected(drawn.error());
        return readBack(*target);
    }

    ::testing::AssertionResult matches(const CanvasFrameInput& in, const std::string& name,
                                       const GpuStackComposer& compose = {}, double beyondOneShare = 0.001,
                                       const std::vector<bool>& outline = {}, int worstAllowed = 2)
    {
        auto drawn = draw(in, compose);
        if (!drawn) return ::testing::AssertionFailure() << name << ": " << drawn.error().message;
        const Pixels expected = processorFrame(in, width(in), height(in));
        return withinTolerance(*drawn, expected, name, beyondOneShare, outline, worstAllowed);
    }
};

struct FrameCase {
    const char* name;
    double zoom;
    double backingScale;
    gfx::Point pan;
    bool offsetLayer = false; // the Multiply layer at (6, 4) in a 70 × 50 document
    LayerSampling sampling = LayerSampling::high;
    bool partPixelLayer = false; // that layer at (6.5, 4.25) instead
};

// Each placement twice: with the processor's stack (the frame alone under
// test) and with the stack composed on the graphics processor, layers
// enlarged or reduced at any scale.
TEST(GpuCanvasFrame, EqualsTheProcessorFrameForEachPlacement)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    ImageLayer base = pixelLayer(gradient(60, 40, 1, true)), over = pixelLayer(gradient(60, 40, 2), 0, 0);
    over.opacity = 0.6;
    over.blendMode = LayerBlendMode::multiply;
    const CanvasDocument doc = document(60, 40, {base, over});
    ImageLayer offset = pixelLayer(gradient(60, 40, 2), 6, 4);
    offset.opacity = over.opacity;
    offset.blendMode = over.blendMode;
    const CanvasDocument offsetDoc = document(70, 50, {base, offset});
    const auto sampledAs = [&](LayerSampling sampling) {
        CanvasDocument d = offsetDoc;
        for (ImageLayer& layer : d.layers) layer.transform.sampling = sampling;
        return d;
    };
    const CanvasDocument nearestDoc = sampledAs(LayerSampling::nearest), smoothDoc = sampledAs(LayerSampling::smooth);
    const auto onPartPixels = [&](CanvasDocument d) {
        d.layers[1].transform.origin = {6.5, 4.25};
        return d;
    };
    const CanvasDocument partDoc = onPartPixels(offsetDoc), partNearestDoc = onPartPixels(nearestDoc);
    const FrameCase cases[] = {
        {"zoom 1", 1, 1, {0, 0}},
        {"zoom 1.5 panned", 1.5, 1, {-12, 7}},
        {"zoom 0.5", 0.5, 1, {3, -4}},
        {"pan by part of a pixel", 1, 1, {0.5, 0.25}},
        {"zoom 0.37 panned by parts", 0.37, 1, {-0.3, 0.6}},
        // Each fill of the frame counted in 8-bit steps: 3 levels apart there before.
        {"zoom 0.66, the document's corners on parts of a pixel", 0.66, 1, {0, 0}},
        {"zoom 0.7 at backing scale 1.5, the document's corners on parts of a pixel", 0.7, 1.5, {0.1, 0.35}},
        {"zoom 0.25, a reduced level drawn one to one", 0.25, 1, {-0.3, 0.6}, true},
        {"zoom 1.25 at backing scale 1.5", 1.25, 1.5, {0.2, -0.7}},
        {"zoom 1.5 with a layer offset", 1.5, 1, {-3, 2}, true},
        {"zoom 1.5 with a layer offset, panned by parts", 1.5, 1, {-0.5, 0.25}, true},
        {"nearest layers at zoom 1.5", 1.5, 1, {-3, 2}, true, LayerSampling::nearest},
        {"nearest layers at zoom 1.5 panned by parts", 1.5, 1, {-0.5, 0.25}, true, LayerSampling::nearest},
        {"nearest layers at zoom 0.5", 0.5, 1, {3, -4}, true, LayerSampling::nearest},
        {"smooth layers at zoom 1.5", 1.5, 1, {-3, 2}, true, LayerSampling::smooth},
        {"smooth layers at zoom 0.5", 0.5, 1, {3, -4}, true, LayerSampling::smooth},
        {"zoom 0.5 with a layer offset", 0.5, 1, {3, -4}, true},
        {"zoom 0.37 with a layer offset", 0.37, 1, {-0.3, 0.6}, true},
        {"smooth layers at zoom 1.5 panned by parts", 1.5, 1, {-0.5, 0.25}, true, LayerSampling::smooth},
        {"zoom 0.5 with a layer offset, panned by parts", 0.5, 1, {0.5, -0.25}, true},
        {"a layer on part pixels at zoom 0.5", 0.5, 1, {3, -4}, true, LayerSampling::high, true},
        {"a layer on part pixels at zoom 0.37", 0.37, 1, {-0.3, 0.6}, true, LayerSampling::high, true},
        {"a layer on part pixels at zoom 1.5", 1.5, 1, {-3, 2}, true, LayerSampling::high, true},
        {"a nearest layer on part pixels at zoom 1.5", 1.5, 1, {-3, 2}, true, LayerSampling::nearest, true},
        {"zoom 2 per document pixel", 2, 1, {5, 0}},
        {"zoom 6 panned past the edge", 6, 1, {150, 60}},
        {"zoom 2.5 panned by parts", 2.5, 1, {0.5, -0.25}},
        // The document's far edge a hair past a whole number of checker cells.
        {"zoom 2 panned by parts, the checkerboard's last cells at the document's edge", 2, 1, {0.3, -0.45}},
        {"zoom 3 panned by parts", 3, 1, {0.5, 0.25}},
        {"backing scale 2", 3, 2, {4, 2}},
        {"out of sight", 1, 1, {1000, 0}},
        {"no document", 1, 1, {0, 0}},
    };
    for (const bool gpuStack : {false, true})
        for (const FrameCase& c : cases) {
            const std::string name = std::string(gpuStack ? "frame-gpu-stack-" : "frame-") + c.name;
            const CanvasDocument* shown = !c.offsetLayer                             ? &doc
                                          : c.partPixelLayer                     ? (c.sampling == LayerSampling::nearest
                                                                                        ? &partNearestDoc
                                                                                        : &partDoc)
                                          : c.sampling == LayerSampling::nearest ? &nearestDoc
                                          : c.sampling == LayerSampling::smooth  ? &smoothDoc
                                                                                 : &offsetDoc;
            const CanvasFrameInput in =
                frameInput(std::string(c.name) == "no document" ? nullptr : shown, c.zoom, c.pan, c.backingScale);
            UploadedStack uploaded;
            const GpuStackComposer compose =
                gpuStack ? GpuStackComposer() : GpuStackComposer([&](auto&&... a) { return uploaded(a...); });
            EXPECT_TRUE(run.matches(in, name, compose));
        }
}

// The two layers the live-edit cases paint: an opaque base and a
// translucent Multiply layer at (6, 4) in a 70 × 50 document.
std::vector<ImageLayer> twoLayers(LayerSampling sampling = LayerSampling::high)
{
    ImageLayer base = pixelLayer(gradient(60, 40, 1, true)), over = pixelLayer(gradient(60, 40, 2), 6, 4);
    over.opacity = 0.6;
    over.blendMode = LayerBlendMode::multiply;
    base.transform.sampling = over.transform.sampling = sampling;
    return {base, over};
}

LiveStroke strokeOn(const ImageLayer& layer, LiveStroke::Kind kind)
{
    LiveStroke stroke;
    stroke.kind = kind;
    stroke.layer = layer;
    stroke.identity = std::make_shared<int>(0);
    stroke.width = 80;
    stroke.height = 56;
    stroke.sourceRect = {12, 8, 60, 40};
    stroke.paintTransform = layer.transform;
    stroke.paintTransform.origin = {layer.transform.origin.x - 12, layer.transform.origin.y - 8};
    stroke.paintTransform.size = {80, 56};
    return stroke;
}

// Paint in stroke pixels (gray on a mask): opaque paint inside the stored
// pixels, translucent paint at the canvas's left edge and past the stored
// pixels' bottom; then more paint, and a tile painted again.
std::vector<BrushPatch> firstPaint(bool mask)
{
    if (mask)
        return {{{20, 12, 24, 16}, grayRamp(24, 16, 3).image()}, {{0, 30, 32, 26}, grayRamp(32, 26, 1).image()}};
    return {{{20, 12, 24, 16}, gradient(24, 16, 3, true).image()}, {{0, 30, 32, 26}, gradient(32, 26, 4).image()}};
}

std::vector<BrushPatch> laterPaint(bool mask)
{
    if (mask)
        return {{{48, 20, 32, 16}, grayRamp(32, 16, 5).image()}, {{20, 12, 24, 16}, grayRamp(24, 16, 2).image()}};
    return {{{48, 20, 32, 16}, gradient(32, 16, 5).image()}, {{20, 12, 24, 16}, gradient(24, 16, 6).image()}};
}

enum class Painted : uint8_t { layer, mask, maskAlone };

// A layer under a live stroke, drawn from the stroke's texture: the stroke
// canvas reaches beyond the stored pixels on every side (paint there shows
// too), and each case is drawn twice, the second frame with more paint, so
// the tiles written since the first frame are compared. Zoom 2 and above
// compose per document pixel, so pans by parts of a pixel still place the
// stroke one to one.
struct StrokeCase {
    const char* name;
    LiveStroke::Kind kind;
    size_t layer; // 0 the opaque base, 1 the translucent Multiply layer
    double zoom;
    gfx::Point pan;
    LayerSampling sampling = LayerSampling::high;
    Painted painted = Painted::layer;
    // Changes the painted layer before the document is made (a mask).
    std::function<void(ImageLayer&)> change = {};
    // A turned layer: its outline and the stroke grid's are held to the
    // turned outline's tolerance.
    bool turned = false;
    // Where the stored pixels lie in the stroke grid (a layer at an odd
    // document pixel has them off the reduced levels' grid).
    gfx::Point storedAt = {12, 8};
};

// A mask lying apart from its layer: a box inside the layer's.
void maskPlacedApart(ImageLayer& layer)
{
    layer.mask = maskOf(grayRamp(60, 40, 3));
    layer.mask->placement = LayerTransform{{layer.transform.origin.x + 9, layer.transform.origin.y + 5}, {45, 30}};
}

// Pixels kept as snapshot tiles over the image (as a finished stroke leaves
// a layer's pixels or its mask), with a tile painted into them.
ImportedImage snapshotted(const ImportedImage& asset, bool mask)
{
    const double w = double(asset.image->width()), h = double(asset.image->height());
    const gfx::ImageRef tile = mask ? grayRamp(16, 16, 6).image() : gradient(16, 16, 8, true).image();
    auto raster = RasterSnapshot::withPatches(&asset, {{gfx::Rect(8, 8, 16, 16), tile}}, mask, gfx::Rect(0, 0, w, h),
                                              gfx::Rect(0, 0, w, h), mask ? 1 : 0);
    if (!raster) throw std::runtime_error("snapshot");
    auto image = (*raster)->makeImage();
    auto thumbnail = (*raster)->thumbnail();
    if (!image || !thumbnail) throw std::runtime_error("snapshot image");
    return ImportedImage{*image, *thumbnail, asset.name, *raster};
}

void paintedBefore(ImageLayer& layer)
{
    layer.asset = snapshotted(*layer.asset, false);
    if (layer.mask) layer.mask->asset = snapshotted(layer.mask->asset, true);
}

// Pixels painted past their first pixels: the raster grew, its base (the
// first pixels) lies at (12, 8) inside it and a painted tile at its corner.
// Shown at full opacity, so that every pixel is held to the bar.
void grownPastItsPixels(ImageLayer& layer)
{
    const ImportedImage first{gradient(48, 32, 2).image(), nullptr, "Layer", nullptr};
    auto raster = RasterSnapshot::withPatches(&first, {{gfx::Rect(0, 0, 16, 16), gradient(16, 16, 8, true).image()}},
                                              false, gfx::Rect(12, 8, 48, 32), gfx::Rect(0, 0, 60, 40), 0);
    if (!raster) throw std::runtime_error("snapshot");
    auto image = (*raster)->makeImage();
    auto thumbnail = (*raster)->thumbnail();
    if (!image || !thumbnail) throw std::runtime_error("snapshot image");
    layer.asset = ImportedImage{*image, *thumbnail, "Layer", *raster};
    layer.opacity = 1;
    layer.blendMode = LayerBlendMode::normal;
}

std::function<void(ImageLayer&)> turned(double degrees)
{
    return [degrees](ImageLayer& l) { l.transform.rotation = degrees; };
}

TEST(GpuCanvasFrame, ALayerUnderALiveStrokeIsDrawnFromItsTexture)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const auto masked = [](ImageLayer& l) { l.mask = maskOf(grayRamp(60, 40, 1)); };
    const StrokeCase cases[] = {
        {"brush at zoom 1", LiveStroke::Kind::brush, 1, 1, {0, 0}},
        {"brush on the base at zoom 1 panned", LiveStroke::Kind::brush, 0, 1, {-7, 3}},
        {"gradient at zoom 2", LiveStroke::Kind::gradient, 1, 2, {4, -2}},
        {"brush on a nearest layer at zoom 3", LiveStroke::Kind::brush, 1, 3, {1, 2}, LayerSampling::nearest},
        {"brush at zoom 4 panned by parts", LiveStroke::Kind::brush, 0, 4, {0.5, 0.25}},
        {"brush at zoom 3 panned by parts", LiveStroke::Kind::brush, 1, 3, {0.5, 0.25}},
        {"mask stroke at zoom 3 panned by parts", LiveStroke::Kind::brush, 0, 3, {-0.5, 0.75}, LayerSampling::high,
         Painted::mask, [](ImageLayer& l) { l.mask = maskOf(grayRamp(60, 40, 1)); }},
        {"brush on a masked layer at zoom 1", LiveStroke::Kind::brush, 1, 1, {-3, 2}, LayerSampling::high,
         Painted::layer, masked},
        {"gradient on the masked base at zoom 2 panned by parts", LiveStroke::Kind::gradient, 0, 2, {0.5, -0.75},
         LayerSampling::high, Painted::layer, masked},
        {"brush on a layer whose mask lies apart", LiveStroke::Kind::brush, 1, 1, {2, 0}, LayerSampling::high,
         Painted::layer, maskPlacedApart},
        {"brush on a disabled mask's layer", LiveStroke::Kind::brush, 1, 1, {0, 0}, LayerSampling::high,
         Painted::layer, [](ImageLayer& l) { l.mask = maskOf(grayRamp(60, 40, 1)); l.mask->isEnabled = false; }},
        {"mask stroke at zoom 1", LiveStroke::Kind::brush, 1, 1, {0, 0}, LayerSampling::high, Painted::mask, masked},
        {"mask stroke on the base at zoom 3 panned", LiveStroke::Kind::brush, 0, 3, {-4, 6}, LayerSampling::high,
         Painted::mask, masked},
        {"gradient on a nearest layer's mask at zoom 2", LiveStroke::Kind::gradient, 1, 2, {1, 1},
         LayerSampling::nearest, Painted::mask, masked},
        {"brush on a layer painted before", LiveStroke::Kind::brush, 1, 1, {1, -1}, LayerSampling::high,
         Painted::layer, paintedBefore},
        {"brush on a masked layer painted before at zoom 2", LiveStroke::Kind::brush, 0, 2, {0, 3},
         LayerSampling::high, Painted::layer, [=](ImageLayer& l) { masked(l); paintedBefore(l); }},
        {"mask painted before, painted again", LiveStroke::Kind::brush, 1, 1, {0, 0}, LayerSampling::high,
         Painted::mask, [=](ImageLayer& l) { masked(l); paintedBefore(l); }},
        {"brush on a layer whose mask is smaller than its pixels", LiveStroke::Kind::brush, 1, 1, {0, 0},
         LayerSampling::high, Painted::layer, [](ImageLayer& l) { l.mask = maskOf(grayRamp(50, 30, 1)); }},
        {"brush on a layer whose mask is larger than its pixels at zoom 2", LiveStroke::Kind::brush, 1, 2, {0, 0},
         LayerSampling::high, Painted::layer, [](ImageLayer& l) { l.mask = maskOf(grayRamp(90, 70, 1)); }},
        {"mask shown alone while painted at zoom 1", LiveStroke::Kind::brush, 1, 1, {-2, 3}, LayerSampling::high,
         Painted::maskAlone, masked},
        {"mask shown alone while painted at zoom 2.5", LiveStroke::Kind::brush, 0, 2.5, {0.5, 0.5},
         LayerSampling::high, Painted::maskAlone, [](ImageLayer& l) { l.mask = maskOf(grayRamp(60, 40, 5)); }},
        {"brush at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 1, 0.37, {-0.3, 0.6}},
        {"brush on the base at zoom 0.66", LiveStroke::Kind::brush, 0, 0.66, {1, -2}},
        {"brush at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1, 1.5, {-0.5, 0.25}},
        {"brush on a smooth layer at zoom 1.5", LiveStroke::Kind::brush, 1, 1.5, {2, 1}, LayerSampling::smooth},
        {"brush on a nearest layer at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {2, 1}, LayerSampling::nearest},
        {"gradient at zoom 0.66", LiveStroke::Kind::gradient, 1, 0.66, {-1, 1}},
        {"brush on a layer painted before at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -1}, LayerSampling::high,
         Painted::layer, paintedBefore},
        {"brush on a mirrored layer at zoom 1.5", LiveStroke::Kind::brush, 1, 1.5, {1, 0}, LayerSampling::high,
         Painted::layer, [](ImageLayer& l) { l.transform.flipX = true; }},
        {"brush at zoom 0.2", LiveStroke::Kind::brush, 1, 0.2, {0, 0}},
        {"brush on a masked layer at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2}, LayerSampling::high,
         Painted::layer, masked},
        {"brush on a masked layer at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 1, 0.37, {-0.3, 0.6},
         LayerSampling::high, Painted::layer, masked},
        {"brush on the masked base at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 0, 1.5, {-0.5, 0.25},
         LayerSampling::high, Painted::layer, masked},
        {"brush on a masked layer at zoom 1.5", LiveStroke::Kind::brush, 1, 1.5, {2, 1}, LayerSampling::high,
         Painted::layer, masked},
        {"brush on a nearest masked layer at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1, 1.5, {-0.5, 0.25},
         LayerSampling::nearest, Painted::layer, masked},
        {"mask stroke at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2}, LayerSampling::high, Painted::mask,
         masked},
        {"mask stroke at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 1, 0.37, {-0.3, 0.6},
         LayerSampling::high, Painted::mask, masked},
        {"mask stroke on the base at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 0, 1.5, {-0.5, 0.25},
         LayerSampling::high, Painted::mask, masked},
        {"mask stroke at zoom 1.5", LiveStroke::Kind::brush, 1, 1.5, {2, 1}, LayerSampling::high, Painted::mask,
         masked},
        {"brush on a layer grown past its first pixels at zoom 1.5", LiveStroke::Kind::brush, 1, 1.5, {2, 1},
         LayerSampling::high, Painted::layer, grownPastItsPixels},
        {"brush on a layer grown past its first pixels at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2},
         LayerSampling::high, Painted::layer, grownPastItsPixels},
        {"mask stroke on a layer grown past its first pixels at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1,
         1.5, {-0.5, 0.25}, LayerSampling::high, Painted::mask, [=](ImageLayer& l) { grownPastItsPixels(l); masked(l); }},
        {"mask placed apart painted on a layer grown past its first pixels at zoom 1.5", LiveStroke::Kind::brush, 1, 1.5,
         {2, 1}, LayerSampling::high, Painted::mask, [=](ImageLayer& l) { grownPastItsPixels(l); maskPlacedApart(l); }},
        {"mask stroke on a layer grown past its first pixels at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37,
         {-0.3, 0.6}, LayerSampling::high, Painted::mask, [=](ImageLayer& l) { grownPastItsPixels(l); masked(l); }},
        {"gradient on a mask at zoom 0.66", LiveStroke::Kind::gradient, 1, 0.66, {-1, 1}, LayerSampling::high,
         Painted::mask, masked},
        {"mask painted before, painted again at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {0, 0},
         LayerSampling::high, Painted::mask, [=](ImageLayer& l) { masked(l); paintedBefore(l); }},
        {"mask shown alone while painted at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2}, LayerSampling::high,
         Painted::maskAlone, masked},
        {"mask shown alone while painted at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 0, 0.37, {-0.3, 0.6},
         LayerSampling::high, Painted::maskAlone, [](ImageLayer& l) { l.mask = maskOf(grayRamp(60, 40, 5)); }},
        {"mask shown alone while painted at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1, 1.5, {-0.5, 0.25},
         LayerSampling::high, Painted::maskAlone, masked},
        {"mask painted before shown alone at zoom 0.66", LiveStroke::Kind::gradient, 1, 0.66, {0, 0},
         LayerSampling::high, Painted::maskAlone, [=](ImageLayer& l) { masked(l); paintedBefore(l); }},
        {"brush on a masked layer off the level's grid at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {0, 0},
         LayerSampling::high, Painted::layer, masked, false, {13, 9}},
        {"mask stroke with the mask off the level's grid at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {0, 0},
         LayerSampling::high, Painted::mask, masked, false, {13, 9}},
        {"mask shown alone with the mask off the level's grid at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {0, 0},
         LayerSampling::high, Painted::maskAlone, masked, false, {13, 8}},
        // Off it along y too, the pieces' last level row past the stroke's
        // bottom edge half background: 21 levels apart where it met the
        // document's edge, 5 on the row above.
        {"mask shown alone with the mask off the level's grid both ways at zoom 0.37", LiveStroke::Kind::brush, 1,
         0.37, {0, 0}, LayerSampling::high, Painted::maskAlone, masked, false, {13, 9}},
        // Odd sides: the pieces reach past the pixels' far edges to the level's grid.
        {"mask stroke on a masked layer of odd sides at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 1, 0.37,
         {-0.3, 0.6}, LayerSampling::high, Painted::mask,
         [](ImageLayer& l) {
             ImageLayer odd = pixelLayer(gradient(59, 39, 2), l.transform.origin.x, l.transform.origin.y);
             odd.opacity = l.opacity, odd.blendMode = l.blendMode, odd.transform.sampling = l.transform.sampling;
             odd.mask = maskOf(grayRamp(59, 39, 1));
             odd.id = l.id;
             l = odd;
         }},
        {"brush on a layer turned 30 degrees at zoom 1", LiveStroke::Kind::brush, 1, 1, {0, 0}, LayerSampling::high,
         Painted::layer, turned(30), true},
        {"brush on the base turned -20 degrees at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 0, 1.5,
         {-0.5, 0.25}, LayerSampling::high, Painted::layer, turned(-20), true},
        {"brush on a smooth layer turned 30 degrees at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2},
         LayerSampling::smooth, Painted::layer, turned(30), true},
        {"brush on a nearest layer turned 45 degrees at zoom 2.5", LiveStroke::Kind::brush, 1, 2.5, {0.5, 0.5},
         LayerSampling::nearest, Painted::layer, turned(45), true},
        {"brush on a mirrored layer turned 30 degrees at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {-0.3, 0.6},
         LayerSampling::high, Painted::layer, [](ImageLayer& l) { l.transform.rotation = 30; l.transform.flipY = true; },
         true},
        {"brush on a layer painted before turned 30 degrees at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {0, 0},
         LayerSampling::high, Painted::layer, [](ImageLayer& l) { l.transform.rotation = 30; paintedBefore(l); }, true},
        {"brush on a layer turned 90 degrees at zoom 0.66 panned by parts", LiveStroke::Kind::brush, 1, 0.66,
         {0.5, -0.25}, LayerSampling::high, Painted::layer, turned(90), true},
        {"gradient on the base turned 30 degrees at zoom 1", LiveStroke::Kind::gradient, 0, 1, {0, 0},
         LayerSampling::high, Painted::layer, turned(30), true},
        {"brush with the stored pixels off the level's grid at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {0, 0},
         LayerSampling::high, Painted::layer, {}, false, {13, 9}},
        {"brush on the base with the stored pixels off the level's grid at zoom 0.2 panned",
         LiveStroke::Kind::brush, 0, 0.2, {3, -2}, LayerSampling::high, Painted::layer, {}, false, {15, 10}},
        {"gradient with the stored pixels off the level's grid at zoom 0.37", LiveStroke::Kind::gradient, 1, 0.37,
         {0, 0}, LayerSampling::high, Painted::layer, {}, false, {13, 8}},
        {"brush on a layer painted before, off the level's grid at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37,
         {1, -1}, LayerSampling::high, Painted::layer, paintedBefore, false, {12, 9}},
        {"brush on a smooth layer turned 30 degrees off the level's grid at zoom 0.37", LiveStroke::Kind::brush, 1,
         0.37, {0, 0}, LayerSampling::smooth, Painted::layer, turned(30), true, {13, 9}},
        {"brush on a masked layer turned 30 degrees at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2},
         LayerSampling::high, Painted::layer, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"brush on the masked base turned 12 degrees at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 0, 0.37,
         {-0.3, 0.6}, LayerSampling::high, Painted::layer, [=](ImageLayer& l) { masked(l); turned(12)(l); }, true},
        {"brush on a masked layer turned 30 degrees at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1, 1.5,
         {-0.5, 0.25}, LayerSampling::high, Painted::layer, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"mask stroke on a layer turned 30 degrees at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {1, -2},
         LayerSampling::high, Painted::mask, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"mask stroke on the base turned 12 degrees at zoom 0.37 panned by parts", LiveStroke::Kind::brush, 0, 0.37,
         {-0.3, 0.6}, LayerSampling::high, Painted::mask, [=](ImageLayer& l) { masked(l); turned(12)(l); }, true},
        {"mask stroke on a layer turned -20 degrees at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1, 1.5,
         {-0.5, 0.25}, LayerSampling::high, Painted::mask, [=](ImageLayer& l) { masked(l); turned(-20)(l); }, true},
        {"mask stroke on a layer painted before turned 30 degrees at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66,
         {0, 0}, LayerSampling::high, Painted::mask,
         [=](ImageLayer& l) { masked(l); paintedBefore(l); turned(30)(l); }, true},
        {"brush on a nearest masked layer turned 30 degrees at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66, {0.5, 0},
         LayerSampling::nearest, Painted::layer, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"mask stroke on a smooth layer turned 45 degrees at zoom 0.37", LiveStroke::Kind::brush, 1, 0.37, {0, 0},
         LayerSampling::smooth, Painted::mask, [=](ImageLayer& l) { masked(l); turned(45)(l); }, true},
        {"gradient on the mask of a layer turned 30 degrees at zoom 0.66", LiveStroke::Kind::gradient, 1, 0.66,
         {-1, 1}, LayerSampling::high, Painted::mask, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"mask stroke on a nearest layer turned 30 degrees at zoom 1.5 panned by parts", LiveStroke::Kind::brush, 1, 1.5,
         {-0.5, 0.25}, LayerSampling::nearest, Painted::mask, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"mask of a nearest layer turned 30 degrees shown alone while painted at zoom 0.66", LiveStroke::Kind::brush, 0,
         0.66, {0.5, 0}, LayerSampling::nearest, Painted::maskAlone, [=](ImageLayer& l) { masked(l); turned(30)(l); },
         true},
        {"mask of a layer turned 30 degrees shown alone while painted at zoom 0.66", LiveStroke::Kind::brush, 1, 0.66,
         {1, -2}, LayerSampling::high, Painted::maskAlone, [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
        {"mask of a layer turned 12 degrees shown alone while painted at zoom 0.37 panned by parts",
         LiveStroke::Kind::brush, 0, 0.37, {-0.3, 0.6}, LayerSampling::high, Painted::maskAlone,
         [](ImageLayer& l) { l.mask = maskOf(grayRamp(60, 40, 5)); turned(12)(l); }, true},
        {"mask of a layer turned 30 degrees shown alone while painted at zoom 1.5 panned by parts",
         LiveStroke::Kind::brush, 1, 1.5, {-0.5, 0.25}, LayerSampling::high, Painted::maskAlone,
         [=](ImageLayer& l) { masked(l); turned(30)(l); }, true},
    };
    for (const StrokeCase& c : cases) {
        std::vector<ImageLayer> layers = twoLayers(c.sampling);
        if (c.change) c.change(layers[c.layer]);
        const CanvasDocument doc = document(70, 50, layers);
        const ImageLayer& painted = doc.layers[c.layer];
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        if (c.painted == Painted::maskAlone) in.maskAloneLayerID = painted.id;
        LiveStroke stroke = strokeOn(painted, c.kind);
        stroke.sourceRect.origin = c.storedAt;
        stroke.sourceRect.size = {double(painted.asset->image->width()), double(painted.asset->image->height())};
        stroke.paintTransform.origin = {painted.transform.origin.x - c.storedAt.x, painted.transform.origin.y - c.storedAt.y};
        stroke.isMask = c.painted != Painted::layer;
        if (stroke.isMask) stroke.maskBackground = maskBorderFillValue(*painted.mask);
        stroke.patches = firstPaint(stroke.isMask);
        // The mask shown alone before the stroke begins too: where the
        // document's edge cuts a pixel, its ground is covered by area.
        if (c.painted == Painted::maskAlone) {
            CanvasFrameInput before = in;
            before.live.strokes = {};
            std::vector<bool> outline;
            if (c.turned)
                outline = outlineBand(before, run.width(before), run.height(before), {{painted.transform, {60, 40}}});
            EXPECT_TRUE(run.matches(before, std::string("stroke-") + c.name + "-before", {}, 0.001, outline));
        }
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1)
                for (BrushPatch& patch : laterPaint(stroke.isMask)) stroke.patches.push_back(std::move(patch));
            in.live.strokes = {stroke};
            std::vector<bool> outline;
            if (c.turned)
                outline = outlineBand(in, run.width(in), run.height(in),
                                      {{painted.transform, {60, 40}}, {stroke.paintTransform, {80, 56}}});
            EXPECT_TRUE(run.matches(in, std::string("stroke-") + c.name + (frame ? "-more-paint" : ""), {}, 0.001,
                                    outline));
        }
    }
}

// The mask of a folder or of an adjustment layer being painted clips what
// lies under it as painted so far, drawn from the mask stroke's texture
// wherever the composition reads that mask; resampled, the stored mask as
// when nothing paints and the stroke's pieces over it. A stroke with no
// canvas shows the stored mask (an adjustment layer's, sampled from its
// full size as the processor clips with it: from a level, bilinear, it
// parted by up to 62 levels at 100 % panned by parts).
TEST(GpuCanvasFrame, AFoldersOrAdjustmentsMaskIsShownAsPainted)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        bool folder; // else an Invert adjustment layer on top
        double zoom;
        gfx::Point pan;
        bool empty = false; // a stroke with no canvas
        LayerSampling sampling = LayerSampling::high;
        gfx::Point at = {0, 0}; // the mask's box's corner in the document
        bool paintedBefore = false; // the stored mask kept as tiles
        bool alone = false;         // the mask shown alone
        bool mirrored = false;      // the mask's box flipped across
        double rotation = 0;        // the mask's box turned by this many degrees
        int width = 60, height = 40; // the mask's size
        int grownBy = 0; // the stroke's canvas grown about the mask's box, paint past the box
        bool farCorner = false;      // paint at the mask's far corner too
    };
    const Case cases[] = {
        {"adjustment at zoom 1", false, 1, {0, 0}},
        {"adjustment at zoom 2 panned by parts", false, 2, {0.5, -0.25}},
        {"folder at zoom 1 panned", true, 1, {-3, 2}},
        {"folder at zoom 3 panned by parts", true, 3, {0.5, 0.25}},
        {"adjustment at zoom 0.37 panned by parts", false, 0.37, {-0.3, 0.6}},
        {"adjustment at zoom 0.66", false, 0.66, {1, -2}},
        {"adjustment at zoom 1.5", false, 1.5, {2, 1}},
        {"adjustment at zoom 1 panned by parts", false, 1, {0.5, -0.25}},
        {"folder at zoom 0.37 panned by parts", true, 0.37, {-0.3, 0.6}},
        {"folder at zoom 0.66", true, 0.66, {1, -2}},
        {"folder at zoom 1.5 panned by parts", true, 1.5, {-0.5, 0.25}},
        {"folder at zoom 0.2", true, 0.2, {0, 0}},
        {"empty stroke on a folder at zoom 0.66", true, 0.66, {0, 0}, true},
        {"empty stroke on an adjustment at zoom 1.5", false, 1.5, {0.5, 0}, true},
        {"empty stroke on an adjustment at zoom 0.66", false, 0.66, {1, -2}, true},
        {"empty stroke on an adjustment at zoom 1 panned by parts", false, 1, {0.5, -0.25}, true},
        {"nearest folder at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::nearest},
        {"smooth adjustment at zoom 0.66 panned by parts", false, 0.66, {0.5, 0.25}, false, LayerSampling::smooth},
        {"folder at an odd corner at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high, {5, 3}},
        {"folder's mask painted before at zoom 0.66", true, 0.66, {0.5, 0}, false, LayerSampling::high, {0, 0}, true},
        {"adjustment's mask painted before at zoom 0.37", false, 0.37, {0, 0.5}, false, LayerSampling::high, {0, 0},
         true},
        {"folder's mask shown alone at zoom 0.66", true, 0.66, {0, 0}, false, LayerSampling::high, {0, 0}, false,
         true},
        {"adjustment's mask shown alone at zoom 1.5 panned by parts", false, 1.5, {0.5, 0.25}, false,
         LayerSampling::high, {0, 0}, false, true},
        {"mirrored folder at zoom 0.66 panned by parts", true, 0.66, {0.5, -0.25}, false, LayerSampling::high, {0, 0},
         false, false, true},
        {"mirrored adjustment at zoom 0.37", false, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false, false,
         true},
        {"turned adjustment at zoom 1.5 panned by parts", false, 1.5, {0.5, 0.25}, false, LayerSampling::high, {0, 0},
         false, false, false, 30},
        {"turned folder at zoom 2", true, 2, {0, 0}, false, LayerSampling::high, {0, 0}, false, false, false, 30},
        {"turned smooth adjustment at zoom 0.66 panned by parts", false, 0.66, {0.5, -0.25}, false,
         LayerSampling::smooth, {0, 0}, false, false, false, 30},
        {"turned nearest folder at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::nearest, {0, 0}, false, false,
         false, 30},
        {"turned folder at zoom 1.5", true, 1.5, {0, 0}, false, LayerSampling::high, {0, 0}, false, false, false, 30},
        {"turned smooth adjustment at zoom 0.37", false, 0.37, {0, 0}, false, LayerSampling::smooth, {0, 0}, false,
         false, false, 30},
        {"folder of odd sides at zoom 0.66 panned by parts", true, 0.66, {-0.3, 0.6}, false, LayerSampling::high,
         {0, 0}, false, false, false, 0, 61, 41},
        {"adjustment of odd sides at zoom 0.37", false, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false, false,
         false, 0, 61, 41},
        {"folder of odd sides at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false, false, false,
         0, 61, 41},
        {"folder of odd sides at zoom 0.37 panned by parts", true, 0.37, {-0.3, 0.6}, false, LayerSampling::high, {0, 0},
         false, false, false, 0, 61, 41},
        {"adjustment of odd sides at zoom 0.66 panned by parts", false, 0.66, {-0.3, 0.6}, false, LayerSampling::high,
         {0, 0}, false, false, false, 0, 61, 41},
        // Turned and drawn smaller: the mask's level is resized before it is sampled.
        {"turned folder at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false, false, false, 30},
        {"turned folder at zoom 0.66 panned by parts", true, 0.66, {0.5, -0.25}, false, LayerSampling::high, {0, 0},
         false, false, false, 30},
        {"turned adjustment at zoom 0.37 panned by parts", false, 0.37, {-0.3, 0.6}, false, LayerSampling::high, {0, 0},
         false, false, false, 30},
        {"turned adjustment at zoom 0.66", false, 0.66, {1, -2}, false, LayerSampling::high, {0, 0}, false, false,
         false, 30},
        {"turned folder of odd sides at zoom 0.37 panned by parts", true, 0.37, {-0.3, 0.6}, false, LayerSampling::high,
         {0, 0}, false, false, false, 30, 61, 41},
        {"turned folder of odd sides at zoom 0.66", true, 0.66, {0, 0}, false, LayerSampling::high, {0, 0}, false,
         false, false, 30, 61, 41},
        {"turned adjustment of odd sides at zoom 0.37", false, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false,
         false, false, 30, 61, 41},
        {"turned adjustment of odd sides at zoom 0.66 panned by parts", false, 0.66, {0.5, 0.25}, false,
         LayerSampling::high, {0, 0}, false, false, false, 30, 61, 41},
        {"turned folder's mask painted before at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high, {0, 0},
         true, false, false, 30},
        {"turned folder painted past its box at zoom 0.66", true, 0.66, {0, 0}, false, LayerSampling::high, {0, 0},
         false, false, false, 30, 60, 40, 12},
        {"turned adjustment painted past its box at zoom 0.37 panned by parts", false, 0.37, {-0.3, 0.6}, false,
         LayerSampling::high, {0, 0}, false, false, false, 30, 60, 40, 12},
        {"turned folder of odd sides painted past its box at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high,
         {0, 0}, false, false, false, 30, 61, 41, 12},
        {"folder of odd sides at zoom 0.25", true, 0.25, {0, 0}, false, LayerSampling::high, {0, 0}, false, false,
         false, 0, 63, 43},
        {"empty stroke on a folder of odd sides at zoom 0.25", true, 0.25, {0, 0}, true, LayerSampling::high, {0, 0},
         false, false, false, 0, 63, 43},
        {"folder of odd sides at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false, false,
         false, 0, 63, 43},
        {"folder of other odd sides at zoom 0.25 panned by parts", true, 0.25, {-0.3, 0.6}, false, LayerSampling::high,
         {0, 0}, false, false, false, 0, 65, 41},
        {"folder of other odd sides at zoom 0.37", true, 0.37, {0, 0}, false, LayerSampling::high, {0, 0}, false,
         false, false, 0, 65, 41},
        {"adjustment of odd sides at zoom 0.25", false, 0.25, {0, 0}, false, LayerSampling::high, {0, 0}, false, false,
         false, 0, 63, 43},
        {"adjustment of other odd sides at zoom 0.37 panned by parts", false, 0.37, {-0.3, 0.6}, false,
         LayerSampling::high, {0, 0}, false, false, false, 0, 65, 41},
        {"folder of odd sides at an odd corner painted at its far corner at zoom 0.45", true, 0.45, {0, 0}, false,
         LayerSampling::high, {3, 1}, false, false, false, 0, 61, 41, 0, true},
        {"folder of odd sides painted at its far corner at zoom 0.37 panned by parts", true, 0.37, {-0.3, 0.6}, false,
         LayerSampling::high, {0, 0}, false, false, false, 0, 63, 43, 0, true},
        {"adjustment of odd sides painted at its far corner at zoom 0.45", false, 0.45, {0, 0}, false,
         LayerSampling::high, {3, 1}, false, false, false, 0, 61, 41, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        ImageLayer masked = ImageLayer::blank("Invert", c.width, c.height);
        if (c.folder) {
            masked = folderLayer();
            masked.transform = LayerTransform{{0, 0}, {double(c.width), double(c.height)}};
            layers[1].parentID = masked.id;
            layers.insert(layers.begin() + 1, masked);
        } else {
            masked.adjustment = LayerAdjustment{};
            masked.adjustment->kind = AdjustmentKind::invert;
            masked.opacity = 0.7;
        }
        masked.mask = maskOf(grayRamp(c.width, c.height, 2));
        if (c.paintedBefore) masked.mask->asset = snapshotted(masked.mask->asset, true);
        masked.transform.sampling = c.sampling;
        masked.transform.origin = c.at;
        masked.transform.flipX = c.mirrored;
        masked.transform.rotation = c.rotation;
        if (c.folder)
            layers[1] = masked;
        else
            layers.push_back(masked);
        const CanvasDocument doc = document(70, 50, layers);
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        if (c.alone) in.maskAloneLayerID = masked.id;
        // The stroke's canvas is the mask's box.
        LiveStroke stroke;
        stroke.kind = LiveStroke::Kind::brush;
        stroke.layer = masked;
        stroke.identity = std::make_shared<int>(0);
        stroke.width = c.width;
        stroke.height = c.height;
        stroke.sourceRect = {0, 0, double(c.width), double(c.height)};
        stroke.paintTransform = masked.transform;
        stroke.isMask = true;
        stroke.maskBackground = maskBorderFillValue(*masked.mask);
        stroke.patches = {{{20, 12, 24, 16}, grayRamp(24, 16, 3).image()}, {{36, 20, 24, 20}, grayRamp(24, 20, 1).image()}};
        if (c.farCorner)
            stroke.patches.push_back(
                {{double(c.width - 10), double(c.height - 9), 10, 9}, grayRamp(10, 9, 4).image()});
        if (c.empty) stroke.width = stroke.height = 0, stroke.patches.clear();
        if (const int g = c.grownBy) {
            stroke.width += 2 * g;
            stroke.height += 2 * g;
            stroke.sourceRect = stroke.sourceRect.offsetBy(g, g);
            stroke.paintTransform.origin = {c.at.x - g, c.at.y - g};
            stroke.paintTransform.size = {double(stroke.width), double(stroke.height)};
            for (BrushPatch& p : stroke.patches) p.rect = p.rect.offsetBy(g, g);
            stroke.patches.push_back({{0, 0, 16, 16}, grayRamp(16, 16, 4).image()});
            // A white border, as a new mask's: past the box, where no tile
            // is painted, the mask is nothing all the same.
            stroke.maskBackground = 1;
        }
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1 && !c.empty) stroke.patches.push_back({{4, 4, 16, 16}, grayRamp(16, 16, 5).image()});
            in.live.strokes = {stroke};
            EXPECT_TRUE(run.matches(in, std::string("painted-mask-") + c.name + (frame ? "-more-paint" : "")));
        }
    }
}

// A colour adjustment over the document's edge pixels that a screen pixel
// covers in part: an adjustment of straight colour gives the same pixel
// whether it turns the whole pixel and the edge cuts it after, or turns the
// cut pixel, so the paths agree there within one level of rounding even
// where the turn of the hue magnifies it. One flat colour at a time: a
// colour that differs inside (resampled by one level apart, which the
// frame allows) comes out of the turn up to 2 levels apart anywhere.
TEST(GpuCanvasFrame, AnAdjustmentOnTheDocumentsCutEdgeEqualsTheWholePixelAdjusted)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        double zoom;
        gfx::Point pan;
        bool masked = false;
    };
    const Case cases[] = {
        {"hue at zoom 1.5 panned by parts", 1.5, {-0.5, 0.25}},
        {"hue at zoom 1 panned by parts", 1, {0.5, -0.25}},
        {"hue at zoom 0.66 panned by parts", 0.66, {0.5, -0.25}},
        {"hue at zoom 0.37 panned by parts", 0.37, {-0.3, 0.6}},
        {"masked hue at zoom 1.5 panned by parts", 1.5, {0.5, 0.25}, true},
    };
    // Saturated colours, light and dark, each over the whole document.
    const std::array<std::array<uint8_t, 3>, 6> colours = {
        {{220, 60, 30}, {40, 200, 90}, {30, 80, 230}, {250, 240, 10}, {60, 10, 5}, {10, 30, 70}}};
    for (const Case& c : cases)
        for (const auto& rgb : colours) {
            ImageLayer hue = ImageLayer::blank("Hue", 60, 40);
            hue.adjustment = LayerAdjustment{};
            hue.adjustment->kind = AdjustmentKind::hsv;
            hue.adjustment->hue = 90;
            if (c.masked) hue.mask = maskOf(grayRamp(60, 40, 2));
            Pixels flat(60, 40);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x) {
                    uint8_t* px = flat.at(x, y);
                    px[0] = rgb[0], px[1] = rgb[1], px[2] = rgb[2], px[3] = 255;
                }
            const CanvasDocument doc = document(60, 40, {pixelLayer(flat), hue});
            EXPECT_TRUE(run.matches(frameInput(&doc, c.zoom, c.pan),
                                    std::string("cut-edge-") + c.name + "-" + std::to_string(rgb[0]) + "-" +
                                        std::to_string(rgb[1]) + "-" + std::to_string(rgb[2]),
                                    {}, 0, {}, 1));
        }
}

// A flat colour inside a folder with an even mask, at a zoom that cuts the
// document's edge pixels: the mask's share and the edge's cover meet there,
// and both paths must round them alike (a level apart there becomes three
// under a hue turn above).
TEST(GpuCanvasFrame, AMaskedFolderOnTheDocumentsCutEdgeRoundsAsTheProcessor)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        double zoom;
        gfx::Point pan;
    };
    const Case cases[] = {
        {"zoom 2/3 panned by parts", 2.0 / 3.0, {0.5, -0.25}},
        {"zoom 1.5 panned by parts", 1.5, {-0.5, 0.25}},
        {"zoom 0.37 panned by parts", 0.37, {-0.3, 0.6}},
    };
    Pixels even(60, 40, true), flat(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            *even.at(x, y) = 200;
            uint8_t* px = flat.at(x, y);
            px[0] = 106, px[1] = 122, px[2] = 125, px[3] = 255;
        }
    for (const Case& c : cases) {
        ImageLayer folder = folderLayer();
        folder.transform = LayerTransform{{0, 0}, {60, 40}};
        folder.mask = maskOf(even);
        ImageLayer inside = pixelLayer(flat);
        inside.parentID = folder.id;
        const CanvasDocument doc = document(60, 40, {folder, inside});
        EXPECT_TRUE(run.matches(frameInput(&doc, c.zoom, c.pan), std::string("masked-folder-edge-") + c.name, {}, 0,
                                {}, 0));
    }
}

// A layer inside folders with masks (and opacities below 1), stored or
// under a live edit: the folders' masks are sampled as the processor clips
// to them (by the folder's sampling at any scale: Lanczos for "High
// quality", also at 100 % panned by parts and when reduced), and they, the
// layer's mask and its opacity scale the edit's image in one step, as the
// processor clips and fades the layer once (a step after, the two parted by
// a few levels on 0.15 % of pixels).
TEST(GpuCanvasFrame, ALayerInsideMaskedFoldersIsCutAsTheProcessorClips)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef warped = gradient(70, 50, 15).image(), previewed = gradient(60, 40, 11).image();
    enum Edit { none, warp, preview, brush };
    struct Case {
        const char* name;
        Edit edit;
        double zoom;
        gfx::Point pan;
        bool nested; // a second masked folder around the first
        bool layerMasked;
    };
    const Case cases[] = {
        {"a warp at zoom 1", warp, 1, {-1, 2}, false, false},
        {"a masked warp in nested folders at zoom 2 panned by parts", warp, 2, {0.5, -0.25}, true, true},
        {"a filter preview at zoom 1.5 panned by parts", preview, 1.5, {-0.5, 0.25}, false, true},
        {"a filter preview in nested folders", preview, 1, {2, 1}, true, false},
        {"a brush stroke at zoom 1", brush, 1, {0, 0}, false, false},
        {"a brush stroke on a masked layer in nested folders at zoom 2", brush, 2, {1, 1}, true, true},
        {"a masked warp in nested folders at zoom 0.37", warp, 0.37, {0.5, -0.25}, true, true},
        {"a filter preview in nested folders at zoom 1 panned by parts", preview, 1, {0.5, -0.25}, true, true},
        {"the stored layer in nested folders at zoom 0.37", none, 0.37, {0.5, -0.25}, true, false},
        {"the stored layer in nested folders at zoom 1 panned by parts", none, 1, {-0.5, 0.25}, true, true},
        {"the stored layer in nested folders at zoom 0.25", none, 0.25, {0.5, -0.25}, true, true},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        ImageLayer outer = folderLayer("Outer"), inner = folderLayer("Inner");
        inner.transform = LayerTransform{{0, 0}, {60, 40}};
        inner.mask = maskOf(grayRamp(60, 40, 2));
        inner.opacity = 0.8;
        outer.transform = LayerTransform{{5, 5}, {60, 40}};
        outer.mask = maskOf(grayRamp(60, 40, 4));
        outer.opacity = 0.9;
        ImageLayer& edited = layers[1];
        if (c.layerMasked) edited.mask = maskOf(grayRamp(60, 40, 1));
        edited.parentID = inner.id;
        if (c.nested) inner.parentID = outer.id;
        std::vector<ImageLayer> all = {layers[0]};
        if (c.nested) all.push_back(outer);
        all.push_back(inner);
        all.push_back(edited);
        const CanvasDocument doc = document(70, 50, all);
        const ImageLayer& layer = doc.layers.back();
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        switch (c.edit) {
        case none: break;
        case warp: in.live.warp = WarpSource{layer.id, 70, 50, [&] { return warped; }, {}}; break;
        case preview: in.live.filterPreview = PreparedPreview{layer.id, previewed, true}; break;
        case brush: {
            LiveStroke stroke = strokeOn(layer, LiveStroke::Kind::brush);
            stroke.patches = firstPaint(false);
            in.live.strokes = {stroke};
            break;
        }
        }
        EXPECT_TRUE(run.matches(in, std::string("live-in-folder-") + c.name));
        if (c.edit != preview) continue;
        // The same pixels stored in the layer give the same bytes: the
        // folders' masks meet the edit's image in the stored layer's step.
        std::vector<ImageLayer> storing = all;
        storing.back().asset->image = previewed;
        const CanvasDocument stored = document(70, 50, storing);
        const auto live = run.draw(in), still = run.draw(frameInput(&stored, c.zoom, c.pan));
        ASSERT_TRUE(live && still) << c.name;
        EXPECT_EQ(live->bytes, still->bytes) << c.name;
    }
}

// A masked folder turned, or drawn smaller, its mask at "High quality", smooth
// or with hard edges, as the processor clips to it. Turned and drawn smaller,
// the processor resizes the part of the mask it shows to about its drawn
// size (rounded up, a whole size taken as it is) before its Catmull-Rom:
// without that, up to 56 levels apart at hard edges. A turned box's outline
// is covered by area: by the pixel centre's distance, up to 5 levels apart.
// Unturned and reduced, Lanczos taps widened by the reduction on both paths.
TEST(GpuCanvasFrame, AMaskedFolderTurnedOrReducedIsCutAsTheProcessorClips)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        double rotation;
        double zoom;
        gfx::Point pan;
        int ramp; // grayRamp's variant: 0 smooth, above 0 wrapping into hard edges
    };
    const Case cases[] = {
        {"turned at zoom 1", 30, 1, {0, 0}, 0},
        {"turned at zoom 1.5 panned by parts, hard-edged", 30, 1.5, {0.5, -0.25}, 2},
        {"turned at zoom 0.37", 30, 0.37, {0.5, -0.25}, 0},
        {"turned at zoom 0.37, hard-edged", 30, 0.37, {0, 0}, 3},
        {"turned at zoom 0.75 (a whole size), hard-edged", 30, 0.75, {0, 0}, 3},
        {"turned back at zoom 0.2, hard-edged", -30, 0.2, {0, 0}, 3},
        {"turned at zoom 0.75 partly out of view, hard-edged", 30, 0.75, {60, 30}, 3},
        {"turned at zoom 0.5 partly out of view, hard-edged", 30, 0.5, {100, 40}, 3},
        {"at zoom 0.5, hard-edged", 0, 0.5, {0, 0}, 3},
        {"at zoom 0.5 panned by parts, hard-edged", 0, 0.5, {0.5, -0.25}, 4},
        {"at zoom 0.25 panned by parts, hard-edged", 0, 0.25, {0.5, -0.25}, 3},
    };
    for (const Case& c : cases) {
        ImageLayer base = pixelLayer(gradient(140, 100, 1, true)), inside = pixelLayer(gradient(130, 90, 2), 4, 6);
        inside.opacity = 0.8;
        ImageLayer group = folderLayer();
        group.transform = LayerTransform{{8, 6}, {120, 80}};
        group.transform.rotation = c.rotation;
        group.mask = maskOf(grayRamp(120, 80, c.ramp));
        inside.parentID = group.id;
        const CanvasDocument doc = document(140, 100, {base, group, inside});
        EXPECT_TRUE(run.matches(frameInput(&doc, c.zoom, c.pan), std::string("folder-") + c.name));
    }
}

// A mask of another size than its layer's pixels (it lies in the layer's
// frame, stretched over it) is sampled as the layer's pixels are, from its
// own level, as the processor clips the layer's drawing with it: nearest
// where the pixels land one to one, Lanczos where they are enlarged (widened
// for a larger mask), bilinear where they are reduced.
TEST(GpuCanvasFrame, AMaskOfAnotherSizeIsSampledAsItsLayer)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        int maskW, maskH;
        double zoom;
        gfx::Point pan;
    };
    const Case cases[] = {
        {"a smaller mask at zoom 1", 60, 40, 1, {1, 2}},
        {"a smaller mask at zoom 1 panned by parts", 60, 40, 1, {0.5, -0.25}},
        {"a smaller mask at zoom 1.5", 60, 40, 1.5, {0.5, -0.25}},
        {"a smaller mask at zoom 0.37", 60, 40, 0.37, {0.5, -0.25}},
        {"a larger mask at zoom 1.5", 130, 90, 1.5, {-0.5, 0.25}},
        {"a larger mask at zoom 1", 130, 90, 1, {2, 1}},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        layers[1].asset->image = gradient(70, 50, 15).image();
        layers[1].transform = LayerTransform{{0, 0}, {70, 50}};
        layers[1].mask = maskOf(grayRamp(c.maskW, c.maskH, 1));
        const CanvasDocument doc = document(70, 50, layers);
        EXPECT_TRUE(run.matches(frameInput(&doc, c.zoom, c.pan), std::string("mask-size-") + c.name));
    }
}

// A layer whose size is no multiple of 2^level, drawn reduced: its level
// covers whole level pixels, past the layer's far edges, on both paths (the
// last level pixel is faded by the transparency beyond the edge).
TEST(GpuCanvasFrame, AReducedLayerOfAnOddSizeCoversWholeLevelPixels)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        int w, h;
        gfx::Point at;
        double zoom;
        gfx::Point pan;
        bool masked = false;
    };
    const Case cases[] = {
        {"61 x 41 at zoom 0.37", 61, 41, {3, 2}, 0.37, {0.5, -0.25}},
        {"61 x 41 with a mask at zoom 0.25", 61, 41, {3, 2}, 0.25, {0.5, -0.25}, true},
        {"63 x 45 at zoom 0.2", 63, 45, {4, 3}, 0.2, {0, 0}},
        {"the document's size at zoom 0.25", 70, 50, {0, 0}, 0.25, {0.5, -0.25}},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        layers.push_back(pixelLayer(gradient(c.w, c.h, 9, true), c.at.x, c.at.y));
        if (c.masked) layers.back().mask = maskOf(grayRamp(c.w, c.h, 3));
        const CanvasDocument doc = document(70, 50, layers);
        EXPECT_TRUE(run.matches(frameInput(&doc, c.zoom, c.pan), std::string("odd-size-") + c.name));
    }
}

// A mask with a placement of its own, being painted: the layer's pixels
// stay where they are, cut by the mask as the stroke renders it so far.
TEST(GpuCanvasFrame, AMaskPlacedApartIsShownAsPainted)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    for (const double zoom : {1.0, 2.0}) {
        std::vector<ImageLayer> layers = twoLayers();
        maskPlacedApart(layers[1]);
        const CanvasDocument doc = document(70, 50, layers);
        CanvasFrameInput in = frameInput(&doc, zoom, {3, -1});
        LiveStroke stroke = strokeOn(doc.layers[1], LiveStroke::Kind::brush);
        stroke.isMask = true;
        stroke.patches = firstPaint(true);
        const gfx::ImageRef painted = grayRamp(60, 40, 4).image();
        stroke.liveMaskImage = [painted] { return painted; };
        in.live.strokes = {stroke};
        EXPECT_TRUE(run.matches(in, "placed-mask-zoom-" + std::to_string(int(zoom))));
    }
}

// A pixel move: the layer's pixels without the lifted ones (where the move
// starts from) and the lifted pixels laid at their new place, which moves
// from frame to frame, by whole pixels or by parts of one (a layer scaled in
// the document turns a whole document pixel into part of its own), drawn
// one to one and resampled.
TEST(GpuCanvasFrame, MovedPixelsAreDrawnFromTheMoveTexture)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const CanvasDocument doc = document(70, 50, twoLayers());
    Pixels holed = gradient(60, 40, 2);
    for (int y = 8; y < 24; ++y)
        for (int x = 10; x < 30; ++x) std::fill_n(holed.at(x, y), 4, uint8_t(0));
    const gfx::ImageRef lifted = gradient(20, 16, 9, true).image();
    for (const double zoom : {1.0, 2.0, 1.5, 0.66}) {
        CanvasFrameInput in = frameInput(&doc, zoom, {-2, 1});
        LiveStroke move = strokeOn(doc.layers[1], LiveStroke::Kind::pixelMove);
        move.layer.asset->image = holed.image();
        move.layer.asset->raster = nullptr;
        for (const gfx::Point by : {gfx::Point{0, 0}, gfx::Point{5, 3}, gfx::Point{0.5, 0}, gfx::Point{-9.25, 20.75},
                                    gfx::Point{5, 3}, gfx::Point{-30.5, 0.5}}) {
            move.patches = {{{22 + by.x, 16 + by.y, 20, 16}, lifted}};
            in.live.strokes = {move};
            EXPECT_TRUE(run.matches(in, "move-zoom-" + std::to_string(zoom) + "-by-" + std::to_string(by.x) + "," +
                                            std::to_string(by.y)));
        }
    }
}

// A stroke on a layer with effects shows the live effects surface the
// processor's frame draws, kept by the canvas from frame to frame and fed the
// new tiles on whichever path draws: a drop shadow and a stroke around the
// paint, on the layer's pixels and on its mask, one to one and resampled.
// Without a surface the stroke is drawn over the layer's cached effects,
// each blended on its own in the layer's mode (Multiply at 60 %), as the
// processor draws them: on the stack, in masked folders, as the base of a
// clipping stack (drawn into the stack's own picture) and as another layer's
// live mask; a frame without the kept state makes a surface of its own.
TEST(GpuCanvasFrame, AStrokeOnALayerWithEffectsShowsItsLiveEffects)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    LayerEffects effects;
    effects.shadow = ShadowEffect{}, effects.shadow->distance = 5, effects.shadow->blur = 3;
    effects.stroke = StrokeEffect{}, effects.stroke->size = 2;
    struct Case {
        const char* name;
        double zoom;
        gfx::Point pan;
        Painted painted = Painted::layer;
    };
    const Case cases[] = {
        {"brush at zoom 1", 1, {0, 0}},
        {"brush at zoom 1.5 panned by parts", 1.5, {-0.5, 0.25}},
        {"brush at zoom 2", 2, {1, -1}},
        {"mask stroke at zoom 1", 1, {2, -1}, Painted::mask},
        {"mask stroke at zoom 0.66", 0.66, {0, 0}, Painted::mask},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        layers[1].effects = effects;
        if (c.painted == Painted::mask) layers[1].mask = maskOf(grayRamp(60, 40, 1));
        const CanvasDocument doc = document(70, 50, layers);
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        in.live.makeEffectsSurface = [](const Uuid& id, const LayerEffects& e, gfx::Size grid, const gfx::Rect& source) {
            return std::unique_ptr<LiveEffectsSurface>(LayerEffectsSurface::make(id, e, grid, source));
        };
        CanvasDrawingState kept;
        in.drawingState = &kept;
        LiveStroke stroke = strokeOn(doc.layers[1], LiveStroke::Kind::brush);
        stroke.isMask = c.painted == Painted::mask;
        if (stroke.isMask) stroke.maskBackground = maskBorderFillValue(*doc.layers[1].mask);
        stroke.patches = firstPaint(stroke.isMask);
        for (int frame = 0; frame < 2; ++frame) {
            if (frame == 1)
                for (BrushPatch& patch : laterPaint(stroke.isMask)) stroke.patches.push_back(std::move(patch));
            in.live.strokes = {stroke};
            EXPECT_TRUE(run.matches(in, std::string("effects-") + c.name + (frame ? "-more-paint" : "")));
        }
        EXPECT_TRUE(kept.strokeSurface) << c.name << ": the canvas keeps the surface";
    }
    // No surface: the cached effects, then the stroke.
    enum Where { onTheStack, inAMaskedFolder, clipBase, liveMaskSource, noKeptState };
    struct Apart {
        const char* name;
        double zoom;
        gfx::Point pan;
        Where where = onTheStack;
        bool placedApart = false; // the cached effects carry a placement of their own (a seed)
    };
    const Apart apart[] = {
        {"at zoom 1", 1, {0, 0}},
        {"at zoom 1.5 panned by parts", 1.5, {-0.5, 0.25}},
        {"at zoom 0.66", 0.66, {1, 0}},
        {"seeded effects placed apart at zoom 2", 2, {1, -1}, onTheStack, true},
        {"in a masked folder", 1, {2, 1}, inAMaskedFolder},
        {"as a clipping stack's base", 1, {0, 0}, clipBase},
        {"as another layer's live mask", 1, {0, 0}, liveMaskSource},
        {"a frame without the kept state", 1.5, {0.5, 0}, noKeptState},
    };
    const gfx::ImageRef cachedImage = gradient(64, 44, 3).image();
    for (const Apart& c : apart) {
        std::vector<ImageLayer> layers = twoLayers();
        layers[1].effects = effects;
        ImageLayer folder = folderLayer();
        folder.transform = LayerTransform{{0, 0}, {60, 40}};
        folder.mask = maskOf(grayRamp(60, 40, 2));
        if (c.where == inAMaskedFolder) {
            layers[1].parentID = folder.id;
            layers.insert(layers.begin() + 1, folder);
        }
        if (c.where == clipBase || c.where == liveMaskSource) {
            ImageLayer above = pixelLayer(gradient(50, 30, 9), 14, 12);
            above.maskSourceID = layers[1].id;
            if (c.where == liveMaskSource) layers.push_back(pixelLayer(gradient(20, 20, 5, true), 40, 2));
            layers.push_back(above);
        }
        const CanvasDocument doc = document(70, 50, layers);
        const ImageLayer& painted = *findLayer(doc.layers, layers[c.where == inAMaskedFolder ? 2 : 1].id);
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        CanvasDrawingState kept;
        if (c.where == noKeptState) {
            in.live.makeEffectsSurface = [](const Uuid& id, const LayerEffects& e, gfx::Size grid, const gfx::Rect& source) {
                return std::unique_ptr<LiveEffectsSurface>(LayerEffectsSurface::make(id, e, grid, source));
            };
        } else {
            in.drawingState = &kept;
            in.live.makeEffectsSurface = [](const Uuid&, const LayerEffects&, gfx::Size, const gfx::Rect&) {
                return std::unique_ptr<LiveEffectsSurface>();
            };
        }
        in.live.cachedEffects = [&](const Uuid& id) -> std::optional<EffectsPreview> {
            if (id != painted.id) return std::nullopt;
            if (c.placedApart) return EffectsPreview{cachedImage, 0, LayerTransform{{3, 5}, {64, 44}}};
            return EffectsPreview{cachedImage, 2, std::nullopt};
        };
        LiveStroke stroke = strokeOn(painted, LiveStroke::Kind::brush);
        stroke.patches = firstPaint(false);
        in.live.strokes = {stroke};
        EXPECT_TRUE(run.matches(in, std::string("effects-apart-") + c.name));
    }
}

// A prepared filter, Levels or Hue/Saturation result stands for its layer's
// pixels (through the layer's mask, at its opacity and mode) while the
// preview is on; a filter's result may fill an empty layer, the others show
// nothing there.
TEST(GpuCanvasFrame, APreparedPreviewStandsForItsLayer)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef result = gradient(60, 40, 11).image(), small = gradient(30, 20, 12, true).image();
    enum Kind { filter, levels, hueSaturation };
    struct Case {
        const char* name;
        Kind kind;
        size_t layer;
        gfx::ImageRef image;
        double zoom;
        bool previewOn = true;
        bool masked = false; // the multiply layer has a mask
    };
    const Case cases[] = {
        {"a filter result on the masked multiply layer", filter, 1, result, 1, true, true},
        {"levels on the base at zoom 2", levels, 0, result, 2},
        {"hue and saturation with the preview off", hueSaturation, 1, result, 1, false},
        {"a filter filling an empty layer", filter, 2, small, 1},
        {"levels on an empty layer", levels, 2, small, 3},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        if (c.masked) layers[1].mask = maskOf(grayRamp(60, 40, 1));
        ImageLayer empty = ImageLayer::blank("Empty", 30, 20);
        empty.transform.origin = {30, 24};
        layers.push_back(empty);
        const CanvasDocument doc = document(70, 50, layers);
        CanvasFrameInput in = frameInput(&doc, c.zoom, {1, -2});
        const PreparedPreview preview{doc.layers[c.layer].id, c.image, c.previewOn};
        (c.kind == filter ? in.live.filterPreview : c.kind == levels ? in.live.levelsPreview : in.live.hueSaturationPreview) =
            preview;
        EXPECT_TRUE(run.matches(in, std::string("preview-") + c.name));
    }
}

// A layer with effects under a preview of its pixels shows the effects the
// cache holds (they carry the pixels), as the processor's frame does: those
// of a prepared result's pixels, and the stored pixels' effects under a
// shape drawn again or a distorted mask of a free transform. Until they are
// rendered the preview shows. Both paths ask the cache once, with the same
// pixels and mask.
TEST(GpuCanvasFrame, ALayerWithEffectsShowsThemInPlaceOfAPreview)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef result = gradient(60, 40, 11).image(), shape = gradient(60, 40, 14).image();
    const gfx::ImageRef distortedMask = grayRamp(60, 40, 4).image(), rendered = gradient(64, 44, 7).image();
    const gfx::ImageRef behind = gradient(64, 44, 8).image();
    enum Kind { filter, levels, shapeAgain, throughADistortedMask };
    enum Rendered { notYet, overTheFrame, placedApart, underThePixels };
    struct Case {
        const char* name;
        Kind kind;
        Rendered rendered;
        double zoom;
        gfx::Point pan;
        bool masked = false;
    };
    const Case cases[] = {
        {"a filter preview on a masked layer", filter, overTheFrame, 1, {1, -2}, true},
        {"a filter preview at zoom 1.5 panned by parts", filter, overTheFrame, 1.5, {-0.5, 0.25}},
        {"a levels preview, effects placed apart, at zoom 0.66", levels, placedApart, 0.66, {0, 1}, true},
        {"a filter preview, effects not rendered yet", filter, notYet, 1, {1, -2}, true},
        {"a shape drawn again under a free transform", shapeAgain, overTheFrame, 1, {2, 1}, true},
        {"a distorted mask under a free transform at zoom 2", throughADistortedMask, overTheFrame, 2, {1, 1}, true},
        {"a shape drawn again, effects not rendered yet", shapeAgain, notYet, 1, {2, 1}},
        {"a filter preview over the effects behind the pixels, masked", filter, underThePixels, 1, {1, -2}, true},
        {"a levels preview over the effects behind the pixels at zoom 0.66", levels, underThePixels, 0.66, {0, 1}},
        {"a distorted mask over the effects behind the pixels at zoom 1.5", throughADistortedMask, underThePixels, 1.5,
         {-0.5, 0.25}, true},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        LayerEffects effects;
        effects.addNew(LayerEffectKind::shadow, PaletteColor{});
        layers[1].effects = effects;
        if (c.masked) layers[1].mask = maskOf(grayRamp(60, 40, 1));
        const CanvasDocument doc = document(70, 50, layers);
        const Uuid shown = doc.layers[1].id;
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        switch (c.kind) {
        case filter: in.live.filterPreview = PreparedPreview{shown, result, true}; break;
        case levels: in.live.levelsPreview = PreparedPreview{shown, result, true}; break;
        case shapeAgain:
            in.live.transformEditOpen = true;
            in.live.shapeTransformPreview = [&](const ImageLayer& l, const LayerTransform&) {
                return l.id == shown ? shape : nullptr;
            };
            break;
        case throughADistortedMask:
            in.live.transformEditOpen = true;
            in.live.distortedMaskPreview = [&](const ImageLayer& l) { return l.id == shown ? distortedMask : nullptr; };
            break;
        }
        std::vector<gfx::ImageRef> masksAsked, pixelsAsked;
        in.live.requestEffects = [&](const ImageLayer& l, const gfx::ImageRef& mask, const LayerTransform&,
                                     const std::optional<LayerTransform>&) -> std::optional<EffectsPreview> {
            if (l.id != shown) return std::nullopt;
            masksAsked.push_back(mask);
            pixelsAsked.push_back(l.asset->image);
            switch (c.rendered) {
            case notYet: return std::nullopt;
            case overTheFrame: return EffectsPreview{rendered, 2, std::nullopt};
            case placedApart: return EffectsPreview{rendered, 0, LayerTransform{{3, 5}, {64, 44}}};
            case underThePixels: return EffectsPreview{rendered, 2, std::nullopt, behind};
            }
            return std::nullopt;
        };
        EXPECT_TRUE(run.matches(in, std::string("effects-for-preview-") + c.name));
        ASSERT_EQ(masksAsked.size(), 2u) << c.name;
        EXPECT_EQ(bool(masksAsked[0]), c.masked) << c.name;
        if (masksAsked[0] && masksAsked[1]) {
            EXPECT_EQ(masksAsked[0]->width(), masksAsked[1]->width()) << c.name;
            EXPECT_EQ(masksAsked[0]->height(), masksAsked[1]->height()) << c.name;
        }
        // A prepared result's effects are those of its own pixels.
        const bool prepared = c.kind == filter || c.kind == levels;
        EXPECT_EQ(pixelsAsked[0], prepared ? result : doc.layers[1].asset->image) << c.name;
        EXPECT_EQ(pixelsAsked[1], pixelsAsked[0]) << c.name;
    }
}

// A stored layer with effects is drawn from the render the cache holds (it
// carries the pixels and the mask), over the layer's frame grown by its
// margin or at a placement of its own (the seed a finished stroke or a
// distort leaves until the next render), and from its pixels while the
// render is pending. Each path asks the cache once.
TEST(GpuCanvasFrame, TheEffectsTheCacheHoldsStandForTheLayer)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef rendered = gradient(64, 44, 7).image(), behind = gradient(64, 44, 8).image();
    const gfx::ImageRef over = gradient(64, 44, 9).image();
    enum Rendered { notYet, overTheFrame, placedApart, underThePixels, betweenThePixels };
    struct Case {
        const char* name;
        Rendered rendered;
        double zoom;
        gfx::Point pan;
        bool inMaskedFolder = false;
    };
    const Case cases[] = {
        {"a render over the layer's frame", overTheFrame, 1, {1, -2}},
        {"a seed placed apart at zoom 1.5 panned by parts", placedApart, 1.5, {-0.5, 0.25}},
        {"a seed placed apart, the masked layer in a masked folder, at zoom 0.66", placedApart, 0.66, {0, 1}, true},
        {"not rendered yet, the masked layer at zoom 2", notYet, 2, {1, 1}, true},
        {"the effects behind the pixels at zoom 1", underThePixels, 1, {1, -2}},
        {"the effects behind the pixels, the masked layer in a masked folder, at zoom 1.5", underThePixels, 1.5,
         {-0.5, 0.25}, true},
        {"the effects behind and over the pixels at zoom 1", betweenThePixels, 1, {1, -2}},
        {"the effects behind and over the pixels, the masked layer in a masked folder, at zoom 1.5", betweenThePixels,
         1.5, {-0.5, 0.25}, true},
        {"the effects behind and over the pixels at zoom 0.66", betweenThePixels, 0.66, {0, 1}},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        LayerEffects effects;
        effects.addNew(LayerEffectKind::shadow, PaletteColor{});
        layers[1].effects = effects;
        if (c.inMaskedFolder) {
            ImageLayer folder = folderLayer();
            folder.transform = LayerTransform{{0, 0}, {60, 40}};
            folder.mask = maskOf(grayRamp(60, 40, 2));
            layers[1].mask = maskOf(grayRamp(60, 40, 1));
            layers[1].parentID = folder.id;
            layers.insert(layers.begin() + 1, folder);
        }
        const CanvasDocument doc = document(70, 50, layers);
        const Uuid shown = layers.back().id;
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        int asked = 0;
        in.live.requestEffects = [&](const ImageLayer& l, const gfx::ImageRef&, const LayerTransform&,
                                     const std::optional<LayerTransform>&) -> std::optional<EffectsPreview> {
            if (l.id != shown) return std::nullopt;
            ++asked;
            switch (c.rendered) {
            case notYet: return std::nullopt;
            case overTheFrame: return EffectsPreview{rendered, 2, std::nullopt};
            case placedApart: return EffectsPreview{rendered, 0, LayerTransform{{3, 5}, {64, 44}}};
            case underThePixels: return EffectsPreview{rendered, 2, std::nullopt, behind};
            case betweenThePixels: return EffectsPreview{rendered, 2, std::nullopt, behind, over};
            }
            return std::nullopt;
        };
        EXPECT_TRUE(run.matches(in, std::string("cached-effects-") + c.name));
        EXPECT_EQ(asked, 2) << c.name;
    }
}

// A layer too large for the effects cache's side limit with effects over
// its pixels (a colour overlay at 50 %, an inner shadow at 100 %), drawn from
// the cache's reduced render at 100 %: the frame equals the processor's, and
// the layer rendered whole at full size, its one-pixel stripes sharp, away
// from the inner shadow's soft band along its edges; at its corners and in
// its middle.
TEST(GpuCanvasFrame, ALargeLayerWithEffectsOverItsPixelsShowsThemOverItsOwnPixelsSharp)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const int w = 2000, h = 1800;
    Pixels stripes(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &stripes.bytes[(size_t(y) * size_t(w) + size_t(x)) * 4];
            p[x % 2 ? 0 : 2] = 255, p[3] = 255;
        }
    ImageLayer layer = pixelLayer(stripes, 20, 20);
    LayerEffects effects;
    effects.colorOverlay = ColorOverlayEffect{};
    effects.colorOverlay->green = 1, effects.colorOverlay->opacity = 0.5;
    effects.innerShadow = InnerShadowEffect{};
    effects.innerShadow->angle = 120, effects.innerShadow->distance = 10, effects.innerShadow->blur = 4;
    effects.innerShadow->opacity = 1;
    layer.effects = effects;
    const CanvasDocument doc = document(w + 40, h + 40, {layer});

    EffectsPreviewCache::Request request;
    request.image = layer.asset->image;
    request.effects = effects;
    request.sideLimit = 1536;
    const auto reduced = EffectsPreviewCache::render(request);
    ASSERT_TRUE(reduced && reduced->reduced && reduced->behind && reduced->over);
    const auto direct = renderLayerEffects(layer.asset->image, nullptr, effects);
    ASSERT_TRUE(direct);
    const int band = 10 + 3 * 4 + 8;
    for (const gfx::Point pan : {gfx::Point{970, 880}, gfx::Point{0, 0}, gfx::Point{-970, -880}}) {
        const std::string name = "large-over-effects-" + std::to_string(int(pan.x));
        CanvasFrameInput in = frameInput(&doc, 1, pan);
        in.live.requestEffects = [&](const ImageLayer&, const gfx::ImageRef&, const LayerTransform&,
                                     const std::optional<LayerTransform>&) -> std::optional<EffectsPreview> {
            return EffectsPreview{reduced->image, reduced->inset, std::nullopt, reduced->behind, reduced->over};
        };
        EXPECT_TRUE(run.matches(in, name));
        const auto drawn = run.draw(in);
        ASSERT_TRUE(drawn) << drawn.error().message;
        in.live.requestEffects = [&](const ImageLayer&, const gfx::ImageRef&, const LayerTransform&,
                                     const std::optional<LayerTransform>&) -> std::optional<EffectsPreview> {
            return EffectsPreview{direct->image, direct->inset, std::nullopt};
        };
        const Pixels whole = processorFrame(in, run.width(in), run.height(in));
        const gfx::Point origin = in.view.origin(doc.width, doc.height);
        int worst = 0, counted = 0, beyondOne = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                const double lx = x + 0.5 - origin.x - 20, ly = y + 0.5 - origin.y - 20;
                const bool near = lx > -2 && ly > -2 && lx < w + 2 && ly < h + 2;
                const bool within = lx > band && ly > band && lx < w - band && ly < h - band;
                if (near && !within) continue;
                int d = 0;
                for (int c = 0; c < 4; ++c) {
                    const size_t i = (size_t(y) * size_t(whole.width) + size_t(x)) * 4 + size_t(c);
                    d = std::max(d, std::abs(int(drawn->bytes[i]) - int(whole.bytes[i])));
                }
                worst = std::max(worst, d);
                beyondOne += d > 1;
                ++counted;
            }
        EXPECT_LE(worst, 2) << name;
        EXPECT_LE(beyondOne, counted / 1000) << name;
        if (pan.x == 0) {
            const uint8_t* middle = &drawn->bytes[(size_t(60) * size_t(whole.width) + size_t(80)) * 4];
            EXPECT_GE(std::abs(int(middle[0]) - int(middle[4])), 100) << "the stripes stay one pixel wide";
        }
    }
}

// While a free transform is open each layer is drawn at its running
// transform, or as the transform's preview shows it: distorted pixels with
// their distorted mask, a shape drawn again at its new size, the pixels
// through a distorted mask.
TEST(GpuCanvasFrame, AFreeTransformIsDrawnAsItsPreviewShowsIt)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef distorted = gradient(50, 36, 13).image(), distortedMask = grayRamp(50, 36, 2).image();
    const gfx::ImageRef shape = gradient(60, 40, 14).image(), maskPreview = grayRamp(60, 40, 4).image();
    struct Case {
        const char* name;
        double zoom;
        bool masked; // the multiply layer has a mask
        std::function<void(CanvasLiveSources&, const Uuid& moved)> set;
    };
    const Case cases[] = {
        {"a layer moved", 1, false, [](CanvasLiveSources&, const Uuid&) {}},
        {"a masked layer moved", 1, true, [](CanvasLiveSources&, const Uuid&) {}},
        {"a distort preview with its mask", 1, true,
         [&](CanvasLiveSources& live, const Uuid& moved) {
             live.distortPreview = [&, moved](const ImageLayer& l) -> std::optional<DrawnImage> {
                 if (l.id != moved) return std::nullopt;
                 return DrawnImage{distorted, LayerTransform{{8, 6}, {50, 36}}, distortedMask};
             };
         }},
        {"a shape drawn again", 1, true,
         [&](CanvasLiveSources& live, const Uuid& moved) {
             live.shapeTransformPreview = [&, moved](const ImageLayer& l, const LayerTransform&) {
                 return l.id == moved ? shape : nullptr;
             };
         }},
        {"pixels through a distorted mask at zoom 3", 3, true,
         [&](CanvasLiveSources& live, const Uuid& moved) {
             live.distortedMaskPreview = [&, moved](const ImageLayer& l) { return l.id == moved ? maskPreview : nullptr; };
         }},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        if (c.masked) layers[1].mask = maskOf(grayRamp(60, 40, 1));
        const CanvasDocument doc = document(70, 50, layers);
        const Uuid moved = doc.layers[1].id;
        CanvasFrameInput in = frameInput(&doc, c.zoom, {2, 1});
        in.live.transformEditOpen = true;
        in.live.display.displayTransform = [moved](const ImageLayer& l) {
            LayerTransform t = l.transform;
            if (l.id == moved) t.origin = {t.origin.x + 5, t.origin.y - 3};
            return t;
        };
        c.set(in.live, moved);
        EXPECT_TRUE(run.matches(in, std::string("transform-") + c.name));
    }

}

// A distort of a layer with effects shows the effects the cache holds,
// warped by the distort's preview, at the layer's opacity; until they are
// rendered the layer shows as its distort preview, without effects. The
// mask the effects are asked with is the processor's.
TEST(GpuCanvasFrame, ADistortedLayerWithEffectsShowsItsWarpedEffects)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef rendered = gradient(66, 46, 7).image(), warpedEffects = gradient(58, 44, 11).image();
    const gfx::ImageRef distortedPixels = gradient(50, 36, 13).image();
    struct Case {
        const char* name;
        double zoom;
        gfx::Point pan;
        bool masked;
        bool renderedYet;
    };
    const Case cases[] = {
        {"warped effects at zoom 1", 1, {2, 1}, false, true},
        {"warped effects of a masked layer at zoom 1.5 panned by parts", 1.5, {-0.5, 0.25}, true, true},
        {"warped effects at zoom 0.37", 0.37, {1, -1}, true, true},
        {"effects not rendered yet", 1, {2, 1}, true, false},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        LayerEffects effects;
        effects.addNew(LayerEffectKind::shadow, PaletteColor{});
        layers[1].effects = effects;
        if (c.masked) layers[1].mask = maskOf(grayRamp(60, 40, 1));
        const CanvasDocument doc = document(70, 50, layers);
        const Uuid distorted = doc.layers[1].id;
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        in.live.transformEditOpen = in.live.transformEditDistortsPixels = true;
        std::vector<gfx::ImageRef> masksAsked;
        in.live.requestEffects = [&](const ImageLayer& l, const gfx::ImageRef& mask, const LayerTransform& t,
                                     const std::optional<LayerTransform>&) -> std::optional<EffectsPreview> {
            if (l.id != distorted) return std::nullopt;
            EXPECT_EQ(t, l.transform) << c.name; // the stored frame, not the running one
            masksAsked.push_back(mask);
            if (!c.renderedYet) return std::nullopt;
            return EffectsPreview{rendered, 3, std::nullopt};
        };
        in.live.distortedEffects = [&](const ImageLayer& l, const gfx::ImageRef& fx,
                                       double inset) -> std::optional<DrawnImage> {
            if (l.id != distorted || fx != rendered || inset != 3) return std::nullopt;
            return DrawnImage{warpedEffects, LayerTransform{{4, 3}, {58, 44}}, nullptr};
        };
        in.live.distortPreview = [&](const ImageLayer& l) -> std::optional<DrawnImage> {
            if (l.id != distorted) return std::nullopt;
            return DrawnImage{distortedPixels, LayerTransform{{8, 6}, {50, 36}}, nullptr};
        };
        EXPECT_TRUE(run.matches(in, std::string("distorted-effects-") + c.name));
        // Asked once by each path, with the same mask.
        ASSERT_EQ(masksAsked.size(), 2u) << c.name;
        EXPECT_EQ(bool(masksAsked[0]), c.masked) << c.name;
        if (masksAsked[0] && masksAsked[1]) {
            EXPECT_EQ(masksAsked[0]->width(), masksAsked[1]->width()) << c.name;
            EXPECT_EQ(masksAsked[0]->height(), masksAsked[1]->height()) << c.name;
        }
    }
}

// A distort is warped on the graphics processor from the layer's pixels (and
// a mask covering them) where that equals the processor's preview drawn one
// to one: at 100 % and per document pixel from 200 %. Elsewhere, and for a
// quad that is not convex, the processor's preview is drawn.
TEST(GpuCanvasFrame, ADistortIsWarpedHereWhereItMatchesTheProcessorsWarp)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        double zoom;
        gfx::Point pan;
        bool masked;
        DistortCorners corners;
        bool warpedHere;
    };
    const DistortCorners leaning{{{9, 5}, {62, 8}, {58, 47}, {12, 40}}};
    const Case cases[] = {
        {"a quad at zoom 1", 1, {2, 1}, false, leaning, true},
        {"a masked quad at zoom 1", 1, {-3, 0}, true, leaning, true},
        {"a masked quad at zoom 3 panned by parts", 3, {0.5, -0.25}, true, leaning, true},
        {"a trapezoid beyond the document at zoom 2", 2, {4, 2}, false, {{{-6, 2}, {75, -4}, {64, 44}, {4, 52}}}, true},
        {"a quad at zoom 1.5", 1.5, {1, 1}, true, leaning, false},
        {"a concave quad", 1, {0, 0}, false, {{{9, 5}, {62, 8}, {30, 20}, {12, 40}}}, false},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        if (c.masked) layers[1].mask = maskOf(grayRamp(60, 40, 1));
        const CanvasDocument doc = document(70, 50, layers);
        const ImageLayer& distorted = doc.layers[1];
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        in.live.transformEditOpen = in.live.transformEditDistortsPixels = true;
        in.live.distortQuad = [&](const ImageLayer& l) -> std::optional<DistortQuad> {
            if (l.id != distorted.id) return std::nullopt;
            return DistortQuad{l.transform, c.corners};
        };
        int warpedByTheProcessor = 0;
        // The processor's preview, as the distort edit renders it.
        in.live.distortPreview = [&](const ImageLayer& l) -> std::optional<DrawnImage> {
            if (l.id != distorted.id) return std::nullopt;
            ++warpedByTheProcessor;
            const auto warped = renderPerspectiveDistort(l.asset->image, l.transform, c.corners, false, 2048);
            if (!warped) return std::nullopt;
            gfx::ImageRef mask;
            if (l.mask)
                if (const auto m = renderPerspectiveDistort(l.mask->asset.image, l.transform, c.corners, true, 2048))
                    mask = m->image;
            return DrawnImage{warped->image, warped->frame, mask};
        };
        EXPECT_TRUE(run.matches(in, std::string("distort-") + c.name));
        EXPECT_EQ(warpedByTheProcessor, c.warpedHere ? 1 : 2) << c.name; // the processor's frame warps once
    }
}

// A layer being warped shows the warp's current picture over the whole
// document, through the layer's mask.
TEST(GpuCanvasFrame, AWarpedLayerShowsTheWarpsPicture)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const gfx::ImageRef warped = gradient(70, 50, 15).image();
    struct Case {
        const char* name;
        size_t layer;
        bool masked;
        double zoom;
    };
    const Case cases[] = {
        {"the multiply layer", 1, false, 1},
        {"the masked multiply layer", 1, true, 1},
        {"the masked base at zoom 2", 0, true, 2},
        {"the masked base at zoom 0.25", 0, true, 0.25},
        {"a layer over the document with a smaller mask", 2, true, 1},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = twoLayers();
        if (c.layer == 2) layers.push_back(pixelLayer(gradient(70, 50, 9)));
        if (c.masked) layers[c.layer].mask = maskOf(grayRamp(60, 40, 1));
        const CanvasDocument doc = document(70, 50, layers);
        CanvasFrameInput in = frameInput(&doc, c.zoom, {-1, 2});
        in.live.warp = WarpSource{doc.layers[c.layer].id, 70, 50, [&] { return warped; }, {}};
        EXPECT_TRUE(run.matches(in, std::string("warp-") + c.name));
    }
}

// A warp the kernels run is drawn from their texture itself when the
// canvas's context shares objects with the kernels' context, with nothing
// read back; when it does not, its pixels are read back and drawn as
// before. Either way the picture is the processor's frame of the warp.
TEST(GpuCanvasFrame, AWarpOnTheGraphicsProcessorIsDrawnFromItsOwnTexture)
{
    LV_GPU_CONTEXT_OR_SKIP(unshared);
    gpukernels::setKernelsEnabled(true);
    QOpenGLContext* kernels = nullptr;
    const auto ran = gpukernels::KernelDevice::shared().run([&](gpu::GpuContext& c) -> Expected<void, gpu::GpuError> {
        kernels = c.qtContext();
        return {};
    });
    if (!ran) {
        if (gpuRequired()) FAIL() << "no kernel device: " << ran.error().message;
        GTEST_SKIP() << "no kernel device";
    }
    auto sharing = gpu::GpuContext::createOffscreen(kernels);
    ASSERT_TRUE(sharing) << sharing.error().message;
    const std::shared_ptr<gpu::GpuContext> shared = std::move(*sharing);

    const CanvasDocument doc = document(70, 50, twoLayers());
    const ImageLayer& layer = doc.layers[1];
    auto made = WarpStroke::make(layer, WarpMode::liquify, 18, 0.3, 1, 70, 50, layer.transform, 1'000'000'000, nullptr,
                                 gpukernels::makeGpuWarp);
    ASSERT_TRUE(made);
    const std::shared_ptr<WarpStroke> stroke = std::move(*made);
    ASSERT_TRUE(stroke->hasProvider());
    WarpSource source{layer.id, 70, 50, [stroke] { return stroke->currentImage(); },
                      [stroke](const gpu::GpuContext& viewer) -> std::optional<SharedTextureName> {
                          const auto name = gpukernels::sharedWarpTexture(stroke->provider(), viewer);
                          if (!name) return std::nullopt;
                          return SharedTextureName{name->name, name->width, name->height};
                      }};
    struct Case {
        const char* name;
        bool sharing;
        double zoom;
        gfx::Point pan;
    };
    const Case cases[] = {
        {"shared at zoom 1", true, 1, {-1, 2}},
        {"shared at zoom 2 panned", true, 2, {7, -5}},
        {"shared at zoom 0.5", true, 0.5, {0, 0}},
        {"refused at zoom 1", false, 1, {-1, 2}},
        {"refused at zoom 0.5", false, 0.5, {0, 0}},
        {"shared at zoom 0.25", true, 0.25, {0, 0}},
        {"shared at zoom 0.37", true, 0.37, {1, 0}},
    };
    FrameRunner sharedRun(shared), unsharedRun(unshared);
    gfx::Point at{20, 20};
    stroke->addPoint(at);
    for (const Case& c : cases) {
        // A new step each time, so the pixels read last are stale.
        at = {at.x + 3, at.y + 1};
        stroke->addPoint(at);
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        in.live.warp = source;
        FrameRunner& run = c.sharing ? sharedRun : unsharedRun;
        const int64_t before = gpukernels::warpBytesReadBack();
        const auto drawn = run.draw(in);
        ASSERT_TRUE(drawn) << c.name << ": " << drawn.error().message;
        const int64_t read = gpukernels::warpBytesReadBack() - before;
        EXPECT_EQ(read, c.sharing ? 0 : 70 * 50 * 4) << c.name;
        EXPECT_TRUE(withinTolerance(*drawn, processorFrame(in, run.width(in), run.height(in)),
                                    std::string("shared-warp-") + c.name));
    }
}

// The shape being drawn lies right above the active layer: under the
// Multiply layer when the base is active, on top when that layer is.
TEST(GpuCanvasFrame, TheShapeDraftLiesOverTheActiveLayer)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const CanvasDocument doc = document(70, 50, twoLayers());
    struct Case {
        const char* name;
        ShapeKind kind;
        size_t active;
        double zoom;
        gfx::Point pan;
        double lineWidth;
    };
    const Case cases[] = {
        {"rectangle under the multiply layer", ShapeKind::rectangle, 0, 1, {0, 0}, 3},
        {"ellipse on top panned", ShapeKind::ellipse, 1, 1, {-3, 2}, 2},
        {"ellipse on top at zoom 2.5 panned by parts", ShapeKind::ellipse, 1, 2.5, {-3.5, 2.25}, 2},
        {"rectangle under the multiply layer at zoom 1.5", ShapeKind::rectangle, 0, 1.5, {-3, 2}, 3},
        {"ellipse on top at zoom 1.5 panned by parts", ShapeKind::ellipse, 1, 1.5, {-0.5, 0.25}, 2},
        {"line on top at zoom 3", ShapeKind::line, 1, 3, {5, -4}, 1},
    };
    for (const Case& c : cases) {
        CanvasFrameInput in = frameInput(&doc, c.zoom, c.pan);
        in.activeLayerID = doc.layers[c.active].id;
        ShapeDraftSource draft;
        draft.kind = c.kind;
        draft.anchor = {8, 6};
        draft.rect = {8, 6, 40, 30};
        draft.end = gfx::Point{48, 36};
        draft.red = 0.9, draft.green = 0.2, draft.blue = 0.1;
        draft.lineWidth = c.lineWidth;
        in.live.shapeDraft = draft;
        EXPECT_TRUE(run.matches(in, std::string("shape-") + c.name));
    }
}

// Text being edited stands for its layer (at the layer's opacity and mode);
// the text of a new layer lies right above the active layer, or on top when
// no layer is active.
TEST(GpuCanvasFrame, TextDraftsAreDrawnWhereTheProcessorDrawsThem)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const CanvasDocument doc = document(70, 50, twoLayers());
    const gfx::ImageRef textPicture = gradient(30, 20, 7).image();
    struct Case {
        const char* name;
        std::optional<size_t> edited; // the layer whose text is edited; else a new text layer
        std::optional<size_t> active;
        double zoom;
    };
    const Case cases[] = {
        {"editing the multiply layer's text", 1, 1, 1},
        {"a new text over the base", std::nullopt, 0, 1},
        {"a new text on top at zoom 2", std::nullopt, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        CanvasFrameInput in = frameInput(&doc, c.zoom, {2, -3});
        if (c.active) in.activeLayerID = doc.layers[*c.active].id;
        TextDraftSource draft;
        if (c.edited) draft.layerID = doc.layers[*c.edited].id;
        draft.drawable = [&]() -> std::optional<DrawnImage> {
            return DrawnImage{textPicture, LayerTransform{{10, 8}, {30, 20}}, nullptr};
        };
        in.live.textDraft = draft;
        EXPECT_TRUE(run.matches(in, std::string("text-") + c.name));
    }
}

// Live strokes the texture cannot show give the frame to the processor.
TEST(GpuCanvasFrame, AStrokeTheTextureCannotShowGivesTheFrameToTheProcessor)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        std::function<void(std::vector<ImageLayer>&, LiveStroke&, double& zoom)> change;
    };
    const Case cases[] = {
        {"a stroke on a folder's mask stored at a part pixel of its grid, drawn reduced to 0.37",
         [](auto& l, LiveStroke& s, double& zoom) {
             zoom = 0.37;
             ImageLayer folder = folderLayer();
             folder.transform = LayerTransform{{0, 0}, {60, 40}};
             folder.mask = maskOf(grayRamp(60, 40));
             l[0].parentID = folder.id;
             l.insert(l.begin(), folder);
             s = strokeOn(folder, LiveStroke::Kind::brush);
             s.isMask = true;
             s.sourceRect.origin = {0.5, 0};
         }},
    };
    for (const Case& c : cases) {
        std::vector<ImageLayer> layers = {pixelLayer(gradient(60, 40, 1, true))};
        LiveStroke stroke = strokeOn(layers[0], LiveStroke::Kind::brush);
        double zoom = 1;
        c.change(layers, stroke, zoom);
        if (stroke.layer.id == layers[0].id) stroke.layer = layers[0];
        const CanvasDocument doc = document(60, 40, layers);
        CanvasFrameInput in = frameInput(&doc, zoom, {});
        in.live.strokes = {stroke};
        const auto drawn = run.draw(in);
        ASSERT_FALSE(drawn) << c.name;
        EXPECT_EQ(drawn.error().kind, gpu::GpuError::Kind::disabled) << c.name;
    }
}

TEST(GpuCanvasFrame, AStackThatCannotBeComposedGivesUpTheWholeFrame)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    const CanvasDocument doc = document(60, 40, {pixelLayer(gradient(60, 40, 1, true))});
    const GpuStackComposer overLimit = [](auto&&...) -> Expected<GpuStackImage, gpu::GpuError> {
        return unexpected(gpu::gpuError(gpu::GpuError::Kind::overLimit, "a layer over the texture limit"));
    };
    const auto drawn = run.draw(frameInput(&doc, 1, {}), overLimit);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error().kind, gpu::GpuError::Kind::overLimit);
    // A raster over the texture limit never reaches the device.
    const Pixels wide(16385, 1);
    const auto texture = run.renderer.imageTexture(wide.image());
    ASSERT_FALSE(texture);
    EXPECT_EQ(texture.error().kind, gpu::GpuError::Kind::overLimit);
}

// A gradient being dragged is drawn on the graphics processor from its
// settings: the frame equals the processor's, which fills the raster's tiles
// and draws those (the graphics processor is given no tiles at all, so only
// its own gradient can match). Linear, radial with translucent stops, one
// stop at low opacity, a gradient that starts and ends on the same point.
TEST(GpuCanvasFrame, TheGradientBeingDraggedIsDrawnFromItsSettings)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    GpuCanvasRenderer renderer(context);
    GpuCanvasStack onGraphicsProcessor(context);
    struct Case {
        const char* name;
        size_t layer; // 0 the opaque base, 1 the translucent Multiply layer
        double zoom;
        gfx::Point pan;
        GradientFill fill;
        // A selection limiting the fill: a gray ramp of this variant over
        // this rectangle (document pixels); one of no width selects nothing.
        bool selected = false;
        gfx::IntRect selection = {};
        int selectionVariant = 0;
        // The painted layer drawn this many times its pixel size, so stroke
        // pixels fall on parts of the selection's pixels.
        double layerScale = 1;
        bool onMask = false; // the layer's mask painted (a mask over the painted layer)
    };
    const GradientStop red{0.9, 0.1, 0.2, 1}, blue{0.1, 0.3, 0.95, 1}, clearGreen{0.2, 0.8, 0.3, 0.35};
    // More stops than a fixed uniform array would take.
    std::vector<GradientStop> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({(i % 3) / 2.0, ((i + 1) % 4) / 3.0, (i % 5) / 4.0, i % 2 ? 0.6 : 1.0});
    const Case cases[] = {
        {"linear at zoom 1", 1, 1, {0, 0}, {false, {red, blue}, 1, {10, 8}, {55, 30}}},
        {"radial translucent at zoom 2", 0, 2, {3, -5}, {true, {clearGreen, red}, 0.8, {30, 20}, {48, 33}}},
        {"one stop at zoom 1 panned", 1, 1, {-6, 4}, {false, {blue}, 0.3, {0, 0}, {20, 0}}},
        {"start on end at zoom 3", 0, 3, {1, -2}, {true, {red, clearGreen}, 1, {25, 25}, {25, 25}}},
        {"linear at zoom 4 panned by parts", 1, 4, {0.5, 0.25}, {false, {clearGreen, blue}, 0.9, {60, 45}, {20, 5}}},
        {"twelve stops radial at zoom 2", 1, 2, {2, 3}, {true, twelve, 0.9, {35, 25}, {5, 2}}},
        {"twelve stops limited by a selection", 0, 1, {0, 0}, {false, twelve, 1, {3, 40}, {66, 9}}, true,
         {9, 7, 44, 30}, 2},
        {"limited by a selection at zoom 2", 1, 2, {-4, 1}, {true, {clearGreen, blue}, 0.8, {30, 20}, {60, 44}}, true,
         {-6, 12, 50, 36}, 5},
        {"limited by an empty selection", 0, 1, {0, 0}, {false, {red, blue}, 1, {10, 8}, {55, 30}}, true},
        {"limited by a selection on a layer drawn twice its size", 1, 0.5, {0, 0},
         {false, {red, clearGreen, blue}, 1, {20, 10}, {120, 80}}, true, {31, 17, 70, 50}, 4, 2},
        {"on a mask at zoom 0.66", 1, 0.66, {-1, 1}, {false, {red, clearGreen}, 0.9, {10, 8}, {55, 30}}, false, {}, 0, 1,
         true},
        {"radial on the base's mask at zoom 1.5 panned by parts", 0, 1.5, {-0.5, 0.25},
         {true, {blue, red}, 1, {30, 20}, {50, 36}}, false, {}, 0, 1, true},
    };
    constexpr int viewW = 160, viewH = 120;
    for (const Case& c : cases) {
        ImageLayer base = pixelLayer(gradient(60, 40, 1, true)), over = pixelLayer(gradient(60, 40, 2), 6, 4);
        over.opacity = 0.6;
        over.blendMode = LayerBlendMode::multiply;
        const int docW = c.layerScale == 1 ? 70 : 140, docH = c.layerScale == 1 ? 50 : 100;
        ImageLayer& scaled = c.layer == 0 ? base : over;
        scaled.transform.size = {60 * c.layerScale, 40 * c.layerScale};
        if (c.onMask) scaled.mask = maskOf(grayRamp(60, 40, 3));
        const CanvasDocument doc = document(docW, docH, {base, over});
        BrushSettings settings;
        settings.diameter = 10;
        auto made = BrushStroke::make(doc.layers[c.layer], c.onMask, settings, true, docW, docH);
        ASSERT_TRUE(made) << c.name;
        const std::shared_ptr<BrushStroke> raster = std::move(*made);
        if (c.selected)
            raster->selectionClip =
                c.selection.isEmpty()
                    ? SelectionClip::empty()
                    : SelectionClip{c.selection,
                                    grayRamp(int(c.selection.width), int(c.selection.height), c.selectionVariant).image()};
        ASSERT_TRUE(raster->drawGradient(false, c.fill)) << c.name;

        LiveStroke stroke;
        stroke.kind = LiveStroke::Kind::gradient;
        stroke.layer = raster->layer();
        stroke.width = raster->width();
        stroke.height = raster->height();
        stroke.sourceRect = raster->sourceRect();
        stroke.paintTransform = raster->paintTransform();
        stroke.patches = raster->patches();
        stroke.identity = raster;
        stroke.isMask = c.onMask;
        if (c.onMask) stroke.maskBackground = maskBorderFillValue(*doc.layers[c.layer].mask);
        LiveGradient g;
        g.radial = c.fill.radial;
        for (const GradientStop& stop : c.fill.stops) g.stops.push_back({stop.red, stop.green, stop.blue, stop.alpha});
        g.opacity = c.fill.opacity;
        g.start = c.fill.start;
        g.end = c.fill.end;
        g.canvas = raster->canvas();
        g.pixelToDocument = raster->pixelToDocument();
        g.selection = raster->selectionClip;
        ASSERT_TRUE(drawsGradientItself(g)) << c.name;
        stroke.gradient = g;

        CanvasFrameInput in;
        in.document = &doc;
        in.view = CanvasViewGeometry{{double(viewW), double(viewH)}, 1, c.zoom, c.pan};
        in.dirtyRect = gfx::Rect(0, 0, viewW, viewH);
        in.live.strokes = {stroke};
        const Pixels expected = processorFrame(in, viewW, viewH);
        in.live.strokes[0].patches.clear();
        auto target = gpu::GpuFramebuffer::create(context, viewW, viewH, gpu::TextureFormat::rgba8Premultiplied);
        ASSERT_TRUE(target) << target.error().message;
        const auto drawn = drawGpuCanvasFrame(in, renderer, onGraphicsProcessor.composer(), *target);
        ASSERT_TRUE(drawn) << c.name << ": " << drawn.error().message;
        EXPECT_TRUE(withinTolerance(readBack(*target), expected, std::string("gradient-") + c.name));
        onGraphicsProcessor.endFrame();
        renderer.presented();
    }
}

// A layer painted before (its pixels a base image and changed tiles) is drawn
// from the raster's own texture, at the reduced level made on the graphics
// processor when zoomed out; the frame equals the processor's, which draws
// the layer's stored image.
// A layer never painted is drawn the same way from a level made on the
// graphics processor from its image, when the zoom calls for a reduced one.
TEST(GpuCanvasFrame, APaintedLayerIsDrawnFromItsRasterAtTheLevelTheZoomCallsFor)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    GpuCanvasRenderer renderer(context);
    GpuCanvasStack onGraphicsProcessor(context);
    // Whole output pixels at every zoom: the document's and the layer's
    // corners land on pixel edges.
    ImageLayer base = pixelLayer(gradient(128, 96, 1, true)), painted = pixelLayer(gradient(96, 80, 2), 8, 8);
    painted.opacity = 0.8;
    painted.blendMode = LayerBlendMode::screen;
    const ImageLayer plain = painted;
    const gfx::Rect frame(0, 0, 96, 80);
    const std::vector<BrushPatch> tiles = {{{20, 10, 40, 30}, gradient(40, 30, 3, true).image()},
                                           {{66, 50, 30, 30}, gradient(30, 30, 4).image()}};
    auto snapshot = RasterSnapshot::withPatches(&*painted.asset, tiles, false, frame, frame, 0);
    ASSERT_TRUE(snapshot);
    painted.asset = ImportedImage{*(*snapshot)->makeImage(), nullptr, "Painted", *snapshot};
    struct Case {
        double zoom;
        int level;
        gfx::Point pan = {};
    };
    constexpr int viewW = 160, viewH = 120;
    for (const bool wasPainted : {true, false}) {
        const CanvasDocument doc = document(128, 96, {base, wasPainted ? painted : plain});
        const void* source = wasPainted ? static_cast<const void*>(snapshot->get()) : plain.asset->image.get();
        // Panned by parts of a pixel too: a level drawn one to one is shifted
        // by whole pixels on both paths.
        for (const Case c : {Case{1, 0}, Case{0.5, 0}, Case{0.25, 2}, Case{0.125, 3}, Case{0.25, 2, {0.5, -0.25}},
                             Case{0.125, 3, {-0.25, 0.5}}}) {
            const std::string name = std::string(wasPainted ? "painted" : "never-painted") + "-at-" + std::to_string(c.zoom);
            CanvasFrameInput in;
            in.document = &doc;
            in.view = CanvasViewGeometry{{double(viewW), double(viewH)}, 1, c.zoom, c.pan};
            in.dirtyRect = gfx::Rect(0, 0, viewW, viewH);
            auto target = gpu::GpuFramebuffer::create(context, viewW, viewH, gpu::TextureFormat::rgba8Premultiplied);
            ASSERT_TRUE(target) << target.error().message;
            const auto drawn = drawGpuCanvasFrame(in, renderer, onGraphicsProcessor.composer(), *target);
            ASSERT_TRUE(drawn) << name << ": " << drawn.error().message;
            EXPECT_TRUE(withinTolerance(readBack(*target), processorFrame(in, viewW, viewH),
                                        name + (c.pan.x != 0 ? "-panned-by-parts" : "")));
            // At full size a never painted layer is the compositor's texture of its image.
            EXPECT_EQ(renderer.holdsLevel(source, c.level), wasPainted || c.level > 0) << name;
            onGraphicsProcessor.endFrame();
            renderer.presented();
        }
    }
}

// A never painted layer with a mask, with effects, or inside a masked
// folder is drawn zoomed out from levels made on the graphics processor (its
// pixels, its mask, its effects' picture, the folder's mask): the processor
// makes no level for the frame, and the frame equals the processor's.
TEST(GpuCanvasFrame, ANeverPaintedLayerWithMasksEffectsOrFoldersTakesLevelsMadeHere)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    struct Case {
        const char* name;
        bool mask, effects, folder;
    };
    const Case cases[] = {
        {"with a mask", true, false, false},
        {"with effects", false, true, false},
        {"in a masked folder", false, false, true},
        {"with a mask and effects in a masked folder", true, true, true},
    };
    // Panned by parts of a pixel, a level drawn one to one is shifted by whole
    // pixels on both paths.
    struct Placement {
        double zoom;
        gfx::Point pan;
    };
    const Placement placements[] = {{0.25, {0, 0}}, {0.125, {0, 0}}, {0.25, {0.5, -0.25}}, {0.125, {-0.25, 0.5}}};
    for (const Case& c : cases)
        for (const Placement& at : placements) {
            const double zoom = at.zoom;
            const std::string name = std::string("never-painted-") + c.name + "-at-" + std::to_string(zoom) +
                                     (at.pan.x != 0 ? "-panned-by-parts" : "");
            // Fresh images each time: no level of them is cached by anyone.
            ImageLayer base = pixelLayer(gradient(128, 96, 1, true)), layer = pixelLayer(gradient(96, 80, 2), 8, 8);
            layer.opacity = 0.8;
            layer.blendMode = LayerBlendMode::screen;
            if (c.mask) layer.mask = maskOf(grayRamp(96, 80, 3));
            if (c.effects) {
                LayerEffects effects;
                effects.addNew(LayerEffectKind::stroke, PaletteColor{});
                effects.addNew(LayerEffectKind::colorOverlay, PaletteColor{});
                layer.effects = effects;
            }
            std::vector<ImageLayer> layers = {base};
            if (c.folder) {
                ImageLayer group = ImageLayer::blank("Folder", 128, 96);
                group.isGroup = true;
                group.opacity = 0.9;
                // A smooth ramp: the processor draws a folder's mask from its
                // full size at every zoom, and hard edges resampled from that
                // and from a level part by more than the tolerance.
                group.mask = maskOf(grayRamp(128, 96, 0));
                layer.parentID = group.id;
                layers.push_back(group);
            }
            layers.push_back(layer);
            const CanvasDocument doc = document(128, 96, layers);
            CanvasFrameInput in = frameInput(&doc, zoom, at.pan);
            // The canvas's effects cache, as the session fills it: one
            // full-size picture per layer, the same object on both paths.
            std::map<Uuid, std::optional<EffectsPreview>> effectsCache;
            in.live.requestEffects = [&](const ImageLayer& l, const gfx::ImageRef& mask, const LayerTransform&,
                                         const std::optional<LayerTransform>&) -> std::optional<EffectsPreview> {
                if (const auto hit = effectsCache.find(l.id); hit != effectsCache.end()) return hit->second;
                const auto drawn = fullSizeEffects(l, l.asset->image, mask);
                std::optional<EffectsPreview> made;
                if (drawn && *drawn) made = EffectsPreview{(*drawn)->image, (*drawn)->margin, std::nullopt};
                return effectsCache[l.id] = made;
            };
            const int64_t processorLevels = gfx::DownsampleCache::shared().levelPixelCount();
            const auto drawn = run.draw(in);
            ASSERT_TRUE(drawn) << name << ": " << drawn.error().message;
            EXPECT_EQ(gfx::DownsampleCache::shared().levelPixelCount(), processorLevels) << name;
            const int level = zoom == 0.25 ? 2 : 3;
            if (!c.effects) {
                EXPECT_TRUE(run.renderer.holdsLevel(layer.asset->image.get(), level)) << name;
            }
            if (c.mask && !c.effects) { // with effects, the mask is in their picture
                EXPECT_TRUE(run.renderer.holdsLevel(layer.mask->asset.image.get(), level)) << name;
            }
            EXPECT_TRUE(withinTolerance(*drawn, processorFrame(in, run.width(in), run.height(in)), name));
        }
}

// A painted layer with a painted mask (both a base and tiles), in a masked
// folder: zoomed out, its pixels and its mask are drawn from levels of their
// rasters' textures, written tile by tile, not of their whole images.
TEST(GpuCanvasFrame, APaintedMaskedLayerTakesLevelsOfItsRasters)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    ImageLayer base = pixelLayer(gradient(128, 96, 1, true)), layer = pixelLayer(gradient(96, 80, 2), 8, 8);
    layer.opacity = 0.8;
    layer.mask = maskOf(grayRamp(96, 80, 3));
    paintedBefore(layer);
    ImageLayer group = ImageLayer::blank("Folder", 128, 96);
    group.isGroup = true;
    group.mask = maskOf(grayRamp(128, 96, 0));
    layer.parentID = group.id;
    const CanvasDocument doc = document(128, 96, {base, group, layer});
    for (const auto& [zoom, level] : {std::pair{0.25, 2}, std::pair{0.125, 3}}) {
        const std::string name = "painted-masked-at-" + std::to_string(zoom);
        const CanvasFrameInput in = frameInput(&doc, zoom, {0.5, -0.25});
        const auto drawn = run.draw(in);
        ASSERT_TRUE(drawn) << name << ": " << drawn.error().message;
        EXPECT_TRUE(run.renderer.holdsLevel(layer.asset->raster.get(), level)) << name;
        EXPECT_TRUE(run.renderer.holdsLevel(layer.mask->asset.raster.get(), level)) << name;
        EXPECT_FALSE(run.renderer.holdsLevel(layer.asset->image.get(), level)) << name;
        EXPECT_TRUE(withinTolerance(*drawn, processorFrame(in, run.width(in), run.height(in)), name));
    }
}

// A painted layer with a painted mask, at zooms where it is drawn from its
// full size: painting its pixels or its mask writes only the painted tiles,
// while the stroke shows, once it is kept and once it is undone; the image
// the tiles make is never uploaded whole. Bytes counted over every texture written.
TEST(GpuCanvasFrame, PaintingAMaskedLayerWritesOnlyThePaintedTiles)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    for (const double zoom : {1.0, 0.66}) {
        for (const bool onMask : {false, true}) {
            const std::string name = std::string(onMask ? "mask" : "pixels") + "-at-" + std::to_string(zoom);
            FrameRunner run(context);
            std::vector<ImageLayer> layers = twoLayers();
            ImageLayer& layer = layers[1];
            layer.mask = maskOf(grayRamp(60, 40, 3));
            paintedBefore(layer);
            CanvasDocument doc = document(70, 50, layers);
            ASSERT_TRUE(run.matches(frameInput(&doc, zoom, {}), name + "-before"));

            // A stroke over the layer's own grid, one tile painted beside the earlier one.
            LiveStroke stroke;
            stroke.kind = LiveStroke::Kind::brush;
            stroke.isMask = onMask;
            stroke.layer = layer;
            stroke.identity = std::make_shared<int>(0);
            stroke.width = 60;
            stroke.height = 40;
            stroke.sourceRect = {0, 0, 60, 40};
            stroke.paintTransform = layer.transform;
            const gfx::Rect tile(36, 20, 16, 16);
            stroke.patches = {{tile, onMask ? grayRamp(16, 16, 5).image() : gradient(16, 16, 5, true).image()}};
            const int64_t tileBytes = 16 * 16 * (onMask ? 1 : 4);
            CanvasFrameInput in = frameInput(&doc, zoom, {});
            in.live.strokes = {stroke};
            int64_t before = context->bytesUploaded();
            EXPECT_TRUE(run.matches(in, name + "-painting"));
            // Resampled, the pictures of the pieces the stroke is laid in are uploaded too.
            if (zoom == 1) {
                EXPECT_EQ(context->bytesUploaded() - before, tileBytes) << name << ": while painting";
            }

            // Kept: the stroke's tile over the earlier raster.
            ImportedImage& target = onMask ? layer.mask->asset : *layer.asset;
            const ImportedImage earlier = target;
            auto kept = RasterSnapshot::withPatches(&target, stroke.patches, onMask, stroke.sourceRect, stroke.sourceRect,
                                                    onMask ? 1 : 0);
            ASSERT_TRUE(kept);
            target = ImportedImage{*(*kept)->makeImage(), nullptr, target.name, *kept};
            doc = document(70, 50, layers);
            before = context->bytesUploaded();
            EXPECT_TRUE(run.matches(frameInput(&doc, zoom, {}), name + "-painted"));
            EXPECT_EQ(context->bytesUploaded() - before, tileBytes) << name << ": once kept";

            // Undone after a pause that let the earlier raster's texture go:
            // made from the kept one's, only the tile written back.
            ASSERT_TRUE(run.draw(frameInput(&doc, zoom, {})));
            run.renderer.idleTick();
            run.renderer.idleTick();
            target = earlier;
            doc = document(70, 50, layers);
            before = context->bytesUploaded();
            EXPECT_TRUE(run.matches(frameInput(&doc, zoom, {}), name + "-undone"));
            EXPECT_EQ(context->bytesUploaded() - before, tileBytes) << name << ": undone";
        }
    }
}

// Below half size, where the layer and its mask are drawn from reduced
// levels: a kept stroke and its undo write a window around the painted tile
// (the level pixels it reaches, reduced again), never the raster, and the
// frame stays the processor's. On a layer painted before, and on one never
// painted (its first raster over its image).
TEST(GpuCanvasFrame, AKeptEditBelowHalfSizeWritesOnlyAroundTheTile)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    const int w = 800, h = 600;
    for (const auto& [zoom, onMask, painted] : {std::tuple{0.33, false, true}, std::tuple{0.33, true, true},
                                                std::tuple{0.2, false, true}, std::tuple{0.2, true, true},
                                                std::tuple{0.33, false, false}, std::tuple{0.2, true, false}}) {
        {
            const std::string name = std::string(onMask ? "mask" : "pixels") + "-at-" + std::to_string(zoom) +
                                     (painted ? "" : "-never-painted");
            FrameRunner run(context);
            ImageLayer layer = pixelLayer(gradient(w, h, 1, true));
            layer.mask = maskOf(grayRamp(w, h, 3));
            if (painted) paintedBefore(layer);
            CanvasDocument doc = document(w, h, {layer});
            ASSERT_TRUE(run.matches(frameInput(&doc, zoom, {}), name + "-before"));

            ImportedImage& target = onMask ? doc.layers[0].mask->asset : *doc.layers[0].asset;
            const ImportedImage earlier = target;
            const gfx::ImageRef tile = onMask ? grayRamp(256, 256, 5).image() : gradient(256, 256, 5, true).image();
            auto kept = RasterSnapshot::withPatches(&earlier, {{gfx::Rect(256, 128, 256, 256), tile}}, onMask,
                                                    gfx::Rect(0, 0, w, h), gfx::Rect(0, 0, w, h), onMask ? 1 : 0);
            ASSERT_TRUE(kept);
            const int64_t tileBytes = 256 * 256 * (onMask ? 1 : 4);
            for (const bool undo : {false, true}) {
                target = undo ? earlier : ImportedImage{*(*kept)->makeImage(), nullptr, earlier.name, *kept};
                const std::string step = name + (undo ? "-undone" : "-painted");
                const int64_t before = context->bytesUploaded();
                EXPECT_TRUE(run.matches(frameInput(&doc, zoom, {}), step));
                EXPECT_LE(context->bytesUploaded() - before, 2 * tileBytes) << step;
            }
        }
    }
}

// Below half size, strokes one after another on a big layer, with pauses
// (idle ticks) while held and between them, and undos each followed by a
// stroke from the older raster: none uploads the picture. A stroke gets its
// source written only around its tiles (or starts from its raster's full
// size where that is on the device); a kept stroke or an undo writes only
// around the tiles that changed. Bytes counted over every texture written;
// the frames stay the processor's.
TEST(GpuCanvasFrame, StrokesBelowHalfSizeStartFromTheRasterTheLastOneLeft)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    const int w = 1200, h = 900;
    const int64_t whole = int64_t(w) * h * 4;
    FrameRunner run(context);
    CanvasDocument doc = document(w, h, {pixelLayer(gradient(w, h, 1, true))});
    ASSERT_TRUE(run.matches(frameInput(&doc, 0.33, {}), "before"));
    std::vector<ImportedImage> undoable{*doc.layers[0].asset};
    const auto pause = [&] {
        run.renderer.idleTick();
        run.renderer.idleTick();
    };
    // Each row: a stroke (its tile's column), or an undo to the raster of
    // that many strokes. The first undo draws a raster whose level is still
    // kept (it was the last stroke's start), the second one whose level went.
    struct Step {
        int column = 0;
        int undoTo = -1;
    };
    const Step steps[] = {{1}, {2}, {3}, {0, 2}, {4}, {0, 1}, {3}};
    int strokes = 0;
    for (const Step& step : steps) {
        ImageLayer& layer = doc.layers[0];
        if (step.undoTo >= 0) {
            const std::string name = "undo-to-" + std::to_string(step.undoTo);
            layer.asset = undoable[size_t(step.undoTo)];
            const int64_t before = context->bytesUploaded();
            EXPECT_TRUE(run.matches(frameInput(&doc, 0.33, {}), name));
            EXPECT_LT(context->bytesUploaded() - before, whole / 2) << name;
            pause();
            undoable.resize(size_t(step.undoTo) + 1);
            continue;
        }
        const std::string name = "stroke-" + std::to_string(++strokes);
        LiveStroke stroke;
        stroke.kind = LiveStroke::Kind::brush;
        stroke.layer = layer;
        stroke.identity = std::make_shared<int>(strokes);
        stroke.width = w;
        stroke.height = h;
        stroke.sourceRect = {0, 0, double(w), double(h)};
        stroke.paintTransform = layer.transform;
        stroke.patches = {
            {gfx::Rect(256.0 * step.column, 256, 256, 256), gradient(256, 256, 4 + strokes, true).image()}};
        CanvasFrameInput in = frameInput(&doc, 0.33, {});
        in.live.strokes = {stroke};
        int64_t before = context->bytesUploaded();
        EXPECT_TRUE(run.matches(in, name + "-painting"));
        // The stroke's tile, its source around it and the pictures of the pieces it is laid in.
        EXPECT_LT(context->bytesUploaded() - before, whole / 2) << name << ": the picture uploaded again";
        pause(); // the button held still a while: idle ticks let go what the last frame did not use

        auto kept = RasterSnapshot::withPatches(&*layer.asset, stroke.patches, false, stroke.sourceRect,
                                                stroke.sourceRect, 0);
        ASSERT_TRUE(kept);
        layer.asset = ImportedImage{*(*kept)->makeImage(), nullptr, layer.asset->name, *kept};
        undoable.push_back(*layer.asset);
        before = context->bytesUploaded();
        EXPECT_TRUE(run.matches(frameInput(&doc, 0.33, {}), name + "-kept"));
        EXPECT_LT(context->bytesUploaded() - before, whole / 2) << name << ": kept";
        pause(); // a pause before the next stroke
    }
}

// A stroke drawn reduced shows its pieces only: its texture gets the
// layer's pixels written around its tiles, block by block as it grows, and
// every block once it is drawn at full size. Each frame the processor's; the
// bytes of the reduced frames far under the picture's.
TEST(GpuCanvasFrame, AStrokeDrawnReducedWritesItsSourceOnlyAroundItsTiles)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    const int w = 2000, h = 1400;
    const int64_t whole = int64_t(w) * h * 4;
    for (const auto& [zoom, masked] : {std::pair{0.33, false}, std::pair{0.2, true}, std::pair{0.12, false}}) {
        const std::string name = "at-" + std::to_string(zoom) + (masked ? "-masked" : "");
        FrameRunner run(context);
        ImageLayer layer = pixelLayer(gradient(w, h, 1, true));
        if (masked) layer.mask = maskOf(grayRamp(w, h, 3));
        const CanvasDocument doc = document(w, h, {layer});
        ASSERT_TRUE(run.matches(frameInput(&doc, zoom, {}), name + "-before"));
        LiveStroke stroke;
        stroke.kind = LiveStroke::Kind::brush;
        stroke.layer = layer;
        stroke.identity = std::make_shared<int>(0);
        stroke.width = w;
        stroke.height = h;
        stroke.sourceRect = {0, 0, double(w), double(h)};
        stroke.paintTransform = layer.transform;
        // A tile, one beside it (one cell's box spans both), one far off;
        // then the same at full size.
        const std::vector<std::pair<gfx::Rect, double>> steps = {{{300, 200, 256, 256}, zoom},
                                                                 {{556, 264, 100, 90}, zoom},
                                                                 {{40, 600, 64, 64}, zoom},
                                                                 {{900, 40, 64, 64}, 1.0}};
        int seed = 5;
        for (const auto& [tile, at] : steps) {
            stroke.patches.push_back(
                {tile, gradient(int(tile.width()), int(tile.height()), seed++, true).image()});
            CanvasFrameInput in = frameInput(&doc, at, {});
            in.live.strokes = {stroke};
            const int64_t before = context->bytesUploaded();
            EXPECT_TRUE(run.matches(in, name + "-tiles-" + std::to_string(stroke.patches.size())));
            if (at != 1.0) {
                EXPECT_LT(context->bytesUploaded() - before, whole / 2) << name << stroke.patches.size();
            }
        }
    }
}

// A layer painted past its pixels: its raster grew around the stored image
// (the base), with tiles beyond it and one across its edge. Zoomed to a
// scale that resamples, the processor draws the base outside the painted
// tiles' pieces as it drew the layer before it grew (its own antialiased
// edge, its own level) and the tiles' pieces from the raster; the frame
// must show the same.
TEST(GpuCanvasFrame, ALayerPaintedPastItsPixelsKeepsItsOldEdge)
{
    LV_GPU_CONTEXT_OR_SKIP(context);
    FrameRunner run(context);
    ImageLayer base = pixelLayer(gradient(128, 96, 1, true)), layer = pixelLayer(gradient(60, 40, 2, true), 30, 22);
    layer.opacity = 0.8;
    // The raster grew by 22 and 14 pixels to the left and top and by 16 and
    // 20 to the right and bottom: the base lies at (22, 14) in it.
    const gfx::Rect grown(0, 0, 98, 74), stored(22, 14, 60, 40);
    const std::vector<BrushPatch> tiles = {{{2, 2, 14, 12}, gradient(14, 12, 3).image()},
                                           {{70, 44, 24, 26}, gradient(24, 26, 4, true).image()}};
    auto snapshot = RasterSnapshot::withPatches(&*layer.asset, tiles, false, stored, grown, 0);
    ASSERT_TRUE(snapshot);
    layer.asset = ImportedImage{*(*snapshot)->makeImage(), nullptr, "Painted", *snapshot};
    layer.transform.origin = {8, 8};
    layer.transform.size = {98, 74};
    struct Case {
        double zoom;
        gfx::Point pan = {};
        LayerSampling sampling = LayerSampling::high;
        double turn = 0;
    };
    // Turned, the pieces are cut along the turned edges, as the processor clips them.
    const Case cases[] = {{0.66},       {0.66, {0.5, 0.25}}, {1.5, {0.25, -0.5}}, {1.5, {}, LayerSampling::smooth},
                          {0.37},       {0.25, {0.5, -0.25}}, {1},               {0.66, {}, LayerSampling::high, 30},
                          {1.5, {}, LayerSampling::high, 30}};
    for (const Case& c : cases) {
        ImageLayer shown = layer;
        shown.transform.sampling = c.sampling;
        shown.transform.rotation = c.turn;
        const CanvasDocument doc = document(128, 96, {base, shown});
        const std::string name = "grown-at-" + std::to_string(c.zoom) + (c.pan.x != 0 ? "-panned-by-parts" : "") +
                                 (c.sampling == LayerSampling::smooth ? "-smooth" : "") + (c.turn != 0 ? "-turned" : "");
        EXPECT_TRUE(run.matches(frameInput(&doc, c.zoom, c.pan), name));
    }
}

} // namespace
} // namespace lv::test
