// Canvas frames of a 1920 × 1080 view of an 8000 × 8000 document of 20 layers
// (blend modes, opacity) at zoom 1 and at fit, drawn on the processor (the
// peer: the canvas's own processor path, all cores) and on the graphics
// processor (frame program + layer stack composed on it, waited for with
// glFinish), with warm caches, and the same at 150 % with a live brush stroke
// on the top layer (drawn resampled), at 100 % with that layer turned 30°
// under the stroke, at 66 % with it turned and masked, and at 37 % in a
// folder turned 30° with a mask, as it is and with a live stroke on that
// mask. Then a brush stroke's texture: the bytes one
// dab uploads (only the changed tile) against uploading the whole stroke
// texture each frame; a painted layer with a painted mask, whose dabs and
// kept edits write only the changed tiles, against uploading its whole image
// for each; and a folder's mask placed at "High quality" over the view on both
// paths. Every figure carries the OpenGL renderer string.
// Runs under a display (xvfb-run) so that an OpenGL 4.3 context can be made.

#include "CanvasBenchScene.h"

#include "gpucanvas/GpuCanvasFrame.h"
#include "gpucanvas/GpuCanvasRenderer.h"
#include "gpucanvas/GpuCanvasStack.h"
#include "model/CanvasDocument.h"
#include "model/FolderMaskClip.h"
#include "model/MaskPlacement.h"
#include "model/RasterSnapshot.h"
#include "platform/gfx/DownsampleCache.h"
#include "render/gpu/GpuComposition.h"
#include "platform/gfx/Blend.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "render/CanvasFrame.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QOpenGLFunctions_4_3_Core>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lv;

constexpr int docSide = bench::canvasDocSide;
constexpr int viewWidth = bench::canvasViewWidth, viewHeight = bench::canvasViewHeight;

using Scene = bench::CanvasBenchScene;

Scene& scene()
{
    static Scene shared;
    return shared;
}

std::shared_ptr<gpu::GpuContext>& context()
{
    static std::shared_ptr<gpu::GpuContext> made;
    return made;
}

double fitZoom() { return std::min((viewWidth - 96.0) / docSide, (viewHeight - 96.0) / docSide); }

// The scene with its top layer turned 30° about its centre.
const CanvasDocument& turnedDocument()
{
    static const CanvasDocument turned = [] {
        CanvasDocument doc = scene().document;
        doc.layers.back().transform.rotation = 30;
        return doc;
    }();
    return turned;
}

// A live brush stroke on the top layer: its grid is the layer's, with eight
// painted 256-pixel tiles in a row across the middle of the view.
LiveStroke liveStroke(const CanvasDocument& doc)
{
    const ImageLayer& layer = doc.layers.back();
    LiveStroke stroke;
    stroke.layer = layer;
    stroke.identity = std::make_shared<int>(0);
    stroke.width = stroke.height = docSide;
    stroke.sourceRect = gfx::Rect(0, 0, docSide, docSide);
    stroke.paintTransform = layer.transform;
    for (int i = 0; i < 8; ++i) {
        auto bitmap = gfx::Bitmap::make(256, 256, gfx::PixelFormat::rgba8Premultiplied);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                uint8_t* p = bitmap->row(y) + 4 * x;
                const auto a = uint8_t((x + y + 32 * i) % 256);
                p[0] = uint8_t(a / 2), p[1] = uint8_t(a / 3), p[2] = a, p[3] = a;
            }
        stroke.patches.push_back({gfx::Rect(3072.0 + 256 * i, 3840, 256, 256), std::move(*bitmap).intoImage()});
    }
    return stroke;
}

// The turned scene with a mask on its top layer: a gray ramp crossed by
// hard-edged bands, its edge the layer's.
const CanvasDocument& turnedMaskedDocument()
{
    static const CanvasDocument masked = [] {
        CanvasDocument doc = turnedDocument();
        auto bitmap = gfx::Bitmap::make(docSide, docSide, gfx::PixelFormat::gray8);
        for (int y = 0; y < docSide; ++y)
            for (int x = 0; x < docSide; ++x) bitmap->row(y)[x] = uint8_t((x / 500) % 2 ? 255 : 40 + (x + y) % 200);
        doc.layers.back().mask = LayerMask{ImportedImage{std::move(*bitmap).intoImage(), nullptr, "Layer Mask", nullptr},
                                           true, std::nullopt, true};
        return doc;
    }();
    return masked;
}

// The scene with its top layer in a folder turned 30° about the document's
// centre, the folder's mask as the masked layer's above ("High quality").
const CanvasDocument& turnedFolderDocument()
{
    static const CanvasDocument inFolder = [] {
        CanvasDocument doc = scene().document;
        ImageLayer folder = ImageLayer::blank("Folder", docSide, docSide);
        folder.isGroup = true;
        folder.transform.rotation = 30;
        folder.transform.sampling = LayerSampling::high;
        folder.mask = turnedMaskedDocument().layers.back().mask;
        doc.layers.back().parentID = folder.id;
        doc.layers.insert(doc.layers.end() - 1, folder);
        return doc;
    }();
    return inFolder;
}

// A live brush stroke on that folder's mask: eight painted gray 256-pixel
// tiles in a row across the middle of the view, the stroke's grid the box.
LiveStroke folderMaskStroke(const CanvasDocument& doc)
{
    const ImageLayer& folder = doc.layers[doc.layers.size() - 2];
    LiveStroke stroke;
    stroke.layer = folder;
    stroke.identity = std::make_shared<int>(0);
    stroke.isMask = true;
    stroke.width = stroke.height = docSide;
    stroke.sourceRect = gfx::Rect(0, 0, docSide, docSide);
    stroke.paintTransform = folder.transform;
    for (int i = 0; i < 8; ++i) {
        auto bitmap = gfx::Bitmap::make(256, 256, gfx::PixelFormat::gray8);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) bitmap->row(y)[x] = uint8_t((x + y + 32 * i) % 256);
        stroke.patches.push_back({gfx::Rect(3072.0 + 256 * i, 3840, 256, 256), std::move(*bitmap).intoImage()});
    }
    return stroke;
}

// The top layer as it is, turned 30°, turned and masked, or in a turned
// folder with a mask.
enum Top : int { upright = 0, turned = 1, turnedMasked = 2, turnedFolder = 3 };

CanvasFrameInput input(double zoom, bool stroke = false, int top = upright)
{
    CanvasFrameInput in;
    in.document = top == turnedFolder   ? &turnedFolderDocument()
                  : top == turnedMasked ? &turnedMaskedDocument()
                  : top == turned       ? &turnedDocument()
                                        : &scene().document;
    in.view = {{viewWidth, viewHeight}, 1, zoom, {0, 0}};
    in.dirtyRect = gfx::Rect(0, 0, viewWidth, viewHeight);
    if (stroke) in.live.strokes = {top == turnedFolder ? folderMaskStroke(*in.document) : liveStroke(*in.document)};
    return in;
}

void processorFrame(benchmark::State& state, double zoom, bool stroke, int top)
{
    gfx::Context view = *gfx::Context::make(viewWidth, viewHeight, gfx::PixelFormat::rgba8Premultiplied);
    CanvasDrawingState drawing;
    const CanvasFrameInput in = input(zoom, stroke, top);
    drawCanvasFrame(in, drawing, view); // caches warm
    for (auto _ : state) {
        drawCanvasFrame(in, drawing, view);
        benchmark::DoNotOptimize(view.bitmap().data());
    }
    state.SetLabel(context() ? context()->info().renderer : "no context");
}

void graphicsProcessorFrame(benchmark::State& state, double zoom, bool stroke, int top)
{
    if (!context()) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    GpuCanvasRenderer renderer(context());
    GpuCanvasStack stack(context());
    auto target = gpu::GpuFramebuffer::create(context(), viewWidth, viewHeight, gpu::TextureFormat::rgba8Premultiplied);
    if (!target) {
        state.SkipWithError(target.error().message.c_str());
        return;
    }
    const CanvasFrameInput in = input(zoom, stroke, top);
    const auto once = [&] {
        const auto drawn = drawGpuCanvasFrame(in, renderer, stack.composer(), *target);
        context()->gl().glFinish();
        renderer.presented();
        stack.endFrame();
        return static_cast<bool>(drawn);
    };
    if (!once()) { // textures uploaded
        state.SkipWithError("the frame fell back to the processor");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(once());
    state.SetLabel(context()->info().renderer);
}

// A stroke over a 4096 × 4096 grid, one new 256-pixel tile image per dab.
void bytesPerDab(benchmark::State& state, bool wholeTexture)
{
    if (!context()) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    GpuCanvasRenderer renderer(context());
    LiveStroke stroke;
    stroke.identity = std::make_shared<int>(0);
    stroke.width = stroke.height = 4096;
    auto tileImage = [](uint8_t shade) {
        auto bitmap = gfx::Bitmap::make(256, 256, gfx::PixelFormat::rgba8Premultiplied);
        std::fill(bitmap->data(), bitmap->data() + 256 * 256 * 4, shade);
        return std::move(*bitmap).intoImage();
    };
    for (int i = 0; i < 16; ++i) stroke.patches.push_back({gfx::Rect(256.0 * i, 256.0 * i, 256, 256), tileImage(uint8_t(i))});
    (void)renderer.strokeTexture(stroke, nullptr);
    int64_t dabs = 0;
    const int64_t before = renderer.bytesUploaded();
    if (wholeTexture) {
        // The peer: the whole stroke raster written into its texture each dab.
        auto texture = gpu::GpuTexture::create(context(), 4096, 4096, gpu::TextureFormat::rgba8Premultiplied);
        std::vector<uint8_t> raster(size_t(4096) * 4096 * 4, 7);
        for (auto _ : state) {
            raster[size_t(dabs % 4096) * 4] = uint8_t(dabs);
            (void)texture->upload(raster.data(), 4096 * 4);
            context()->gl().glFinish();
            ++dabs;
        }
        state.counters["bytes/dab"] = double(raster.size());
    } else {
        for (auto _ : state) {
            stroke.patches[size_t(dabs % 16)].image = tileImage(uint8_t(dabs));
            (void)renderer.strokeTexture(stroke, nullptr);
            context()->gl().glFinish();
            renderer.presented();
            ++dabs;
        }
        state.counters["bytes/dab"] = double(renderer.bytesUploaded() - before) / double(std::max<int64_t>(dabs, 1));
    }
    state.SetLabel(context()->info().renderer);
}

// A folder's mask, 4000 × 3000 gray (a smooth ramp crossed by hard-edged
// bands), placed over a 1920 × 1080 view as each path clips a folder's
// children to it: the processor's clip (the zoom's level, its high-quality
// filter: Lanczos taps, or turned a resize and Catmull-Rom) against the
// graphics processor's placement of the same level (its Lanczos taps, or its
// resize pass and Catmull-Rom), waited for with glFinish. Levels and
// textures warm on both paths.
constexpr int maskWidth = 4000, maskHeight = 3000;

const gfx::ImageRef& folderMaskImage()
{
    static const gfx::ImageRef made = [] {
        auto bitmap = gfx::Bitmap::make(maskWidth, maskHeight, gfx::PixelFormat::gray8);
        for (int y = 0; y < maskHeight; ++y)
            for (int x = 0; x < maskWidth; ++x)
                bitmap->row(y)[x] = ((x + y) / 200) % 3 == 0 ? uint8_t(0) : uint8_t(x * 255 / (maskWidth - 1));
        return std::move(*bitmap).intoImage();
    }();
    return made;
}

struct FolderMaskView {
    double zoom, rotation;
    gfx::Point origin; // the document point at the view's top left
};

LayerTransform folderBox(const FolderMaskView& v)
{
    LayerTransform t{{0, 0}, {double(maskWidth), double(maskHeight)}};
    t.rotation = v.rotation;
    return t;
}

void processorFolderMask(benchmark::State& state, FolderMaskView v)
{
    gfx::Context view = *gfx::Context::make(viewWidth, viewHeight, gfx::PixelFormat::rgba8Premultiplied);
    const GpuPlacement placement = GpuPlacement::at(v.zoom, v.origin);
    const LayerTransform t = folderBox(v);
    const gfx::ImageRef level =
        gfx::DownsampleCache::shared().imageForScale(folderMaskImage(), t.size.width * v.zoom / maskWidth).image;
    view.concat(placement.mapping);
    for (auto _ : state) {
        view.save();
        FolderMaskClip{level, t}.clip(view, 1, t.center());
        benchmark::DoNotOptimize(view.clipBoundingBox());
        view.restore();
    }
    state.SetLabel(std::string(gfx::blendKernelTarget()) + ", " + (context() ? context()->info().renderer : "no context"));
}

void graphicsProcessorFolderMask(benchmark::State& state, FolderMaskView v)
{
    if (!context()) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    GpuCompositor compositor(context());
    auto target = gpu::GpuFramebuffer::create(context(), viewWidth, viewHeight, gpu::TextureFormat::rgba8Premultiplied);
    if (!target) {
        state.SkipWithError(target.error().message.c_str());
        return;
    }
    const GpuPlacement placement = GpuPlacement::at(v.zoom, v.origin);
    const gfx::IntRect region{0, 0, viewWidth, viewHeight};
    const auto once = [&] {
        const auto mask = compositor.placeFolderMask(folderMaskImage(), folderBox(v), placement,
                                                     GpuCompositor::Levels::processor, region);
        const bool drawn = mask && compositor.renderer().render(*mask, region, *target);
        context()->gl().glFinish();
        compositor.endFrame();
        return drawn;
    };
    if (!once()) {
        state.SkipWithError("the mask was not placed on the graphics processor");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(once());
    state.SetLabel(context()->info().renderer);
}

// A 2048 × 2048 painted layer with a painted mask, shown at 100 % (or at
// 33 %, where it is drawn from a reduced level, the kept edit reduced again
// only around its tile): the bytes
// one dab of a stroke on it uploads (the frame drawn with the stroke), and
// one edit kept (a new raster with the dab's tile, the frame drawn), against
// the peer the canvas did before: the layer's whole image uploaded for each
// edit (and for each stroke's first frame). Bytes counted over every texture
// the context writes.
// Two cases of a stroke's first frame, the bytes of that frame alone, with
// pauses (idle ticks) between the steps as a user's: after an edit was kept
// and undone (the stroke starts from the older raster), and on a layer
// never painted (a new image each time; its level made before, uncounted).
enum class MaskedLayerUpload : uint8_t { dab, edit, wholeImage, strokeAfterUndo, firstStroke };

gfx::ImageRef filledImage(int w, int h, bool gray, uint8_t shade)
{
    auto bitmap = gfx::Bitmap::make(w, h, gray ? gfx::PixelFormat::gray8 : gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < h; ++y) std::fill_n(bitmap->row(y), size_t(w) * (gray ? 1 : 4), uint8_t(shade + y % 64));
    return std::move(*bitmap).intoImage();
}

ImportedImage paintedAsset(const ImportedImage& asset, const gfx::ImageRef& tile, const gfx::Rect& at, bool mask)
{
    const gfx::Rect frame(0, 0, double(asset.image->width()), double(asset.image->height()));
    auto raster = RasterSnapshot::withPatches(&asset, {{at, tile}}, mask, frame, frame, mask ? 1 : 0);
    return ImportedImage{*(*raster)->makeImage(), nullptr, asset.name, *raster};
}

void maskedLayerBytes(benchmark::State& state, MaskedLayerUpload mode, double zoom)
{
    if (!context()) {
        state.SkipWithError("no OpenGL 4.3 context");
        return;
    }
    constexpr int side = 2048;
    ImageLayer layer =
        ImageLayer::fromImportedImage(ImportedImage{filledImage(side, side, false, 40), nullptr, "Painted", nullptr}, 0, 0);
    auto mask = makeMaskAsset(filledImage(side, side, true, 180));
    layer.mask = LayerMask{*mask, true, std::nullopt, true};
    layer.asset = paintedAsset(*layer.asset, filledImage(256, 256, false, 90), {256, 256, 256, 256}, false);
    layer.mask->asset = paintedAsset(layer.mask->asset, filledImage(256, 256, true, 20), {512, 256, 256, 256}, true);
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = doc.height = side;
    doc.layers = {layer};
    GpuCanvasRenderer renderer(context());
    GpuCanvasStack stack(context());
    auto target = gpu::GpuFramebuffer::create(context(), viewWidth, viewHeight, gpu::TextureFormat::rgba8Premultiplied);
    CanvasFrameInput in;
    in.document = &doc;
    in.view = {{viewWidth, viewHeight}, 1, zoom, {0, 0}};
    in.dirtyRect = gfx::Rect(0, 0, viewWidth, viewHeight);
    const auto draw = [&] {
        const auto drawn = drawGpuCanvasFrame(in, renderer, stack.composer(), *target);
        context()->gl().glFinish();
        renderer.presented();
        stack.endFrame();
        return static_cast<bool>(drawn);
    };
    if (!target || !draw()) {
        state.SkipWithError("the frame fell back to the processor");
        return;
    }
    LiveStroke stroke;
    stroke.kind = LiveStroke::Kind::brush;
    stroke.layer = doc.layers[0];
    stroke.identity = std::make_shared<int>(0);
    stroke.width = stroke.height = side;
    stroke.sourceRect = gfx::Rect(0, 0, side, side);
    stroke.paintTransform = layer.transform;
    std::optional<gpu::GpuTexture> whole;
    if (mode == MaskedLayerUpload::wholeImage)
        whole = *gpu::GpuTexture::create(context(), side, side, gpu::TextureFormat::rgba8Premultiplied);
    int64_t dabs = 0;
    const int64_t before = context()->bytesUploaded();
    int64_t counted = 0; // the stroke's first frames only
    const auto pause = [&] {
        renderer.idleTick();
        renderer.idleTick();
    };
    const auto firstFrame = [&](const gfx::Rect& at, const gfx::ImageRef& tile) {
        LiveStroke started = stroke;
        started.layer = doc.layers[0];
        started.identity = std::make_shared<int>(int(dabs));
        started.patches = {{at, tile}};
        in.live.strokes = {started};
        const int64_t start = context()->bytesUploaded();
        (void)draw();
        counted += context()->bytesUploaded() - start;
        in.live.strokes.clear();
        pause();
    };
    if (mode == MaskedLayerUpload::strokeAfterUndo) {
        // A stroke painted before: the layer's full size was on the device once.
        firstFrame({1024, 1280, 256, 256}, filledImage(256, 256, false, 3));
        counted = 0;
    }
    for (auto _ : state) {
        // Dabs walk along a row of tiles in the middle of the view.
        const gfx::Rect at(256.0 * double(dabs % 6), 512, 256, 256);
        const gfx::ImageRef tile = filledImage(256, 256, false, uint8_t(dabs * 7));
        if (mode == MaskedLayerUpload::strokeAfterUndo) {
            const ImportedImage earlier = *doc.layers[0].asset;
            doc.layers[0].asset = paintedAsset(earlier, tile, at, false);
            (void)draw();
            pause();
            doc.layers[0].asset = earlier;
            (void)draw();
            pause();
            firstFrame({1024, 1024, 256, 256}, tile);
        } else if (mode == MaskedLayerUpload::firstStroke) {
            doc.layers[0].asset = ImportedImage{filledImage(side, side, false, uint8_t(dabs * 3)), nullptr, "New", nullptr};
            (void)draw();
            pause();
            firstFrame(at, tile);
        } else if (mode == MaskedLayerUpload::wholeImage) {
            const gfx::ImageRef image = doc.layers[0].asset->image;
            (void)whole->upload(image->pixels().row(0), int64_t(image->pixels().rowBytes));
            context()->gl().glFinish();
        } else if (mode == MaskedLayerUpload::dab) {
            // A tile painted again is the stroke's new image at that place.
            if (size_t(dabs) < 6)
                stroke.patches.push_back({at, tile});
            else
                stroke.patches[size_t(dabs % 6)].image = tile;
            in.live.strokes = {stroke};
            (void)draw();
        } else {
            doc.layers[0].asset = paintedAsset(*doc.layers[0].asset, tile, at, false);
            (void)draw();
        }
        ++dabs;
    }
    const bool firstFrames = mode == MaskedLayerUpload::strokeAfterUndo || mode == MaskedLayerUpload::firstStroke;
    state.counters[firstFrames ? "bytes/stroke start" : "bytes/dab"] =
        double(firstFrames ? counted : context()->bytesUploaded() - before) / double(std::max<int64_t>(dabs, 1));
    state.SetLabel(context()->info().renderer);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (auto made = gpu::GpuContext::createOffscreen()) context() = *made;
    const std::string renderer = context() ? context()->info().renderer : "no OpenGL 4.3 context";
    std::printf("OpenGL renderer: %s\n", renderer.c_str());
    benchmark::AddCustomContext("OpenGL renderer", renderer);
    benchmark::AddCustomContext("blend kernels", std::string(lv::gfx::blendKernelTarget()));
    const auto add = [](const std::string& name, auto fn, auto... args) {
        return benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    add("frame/zoom 1/processor", processorFrame, 1.0, false, false)->MinTime(0.5);
    add("frame/zoom 1/graphics processor", graphicsProcessorFrame, 1.0, false, false)->MinTime(0.5);
    add("frame/fit/processor", processorFrame, fitZoom(), false, false)->MinTime(0.5);
    add("frame/fit/graphics processor", graphicsProcessorFrame, fitZoom(), false, false)->MinTime(0.5);
    // A live stroke drawn resampled (its pieces laid over the stored pixels),
    // beside the same view without it.
    add("frame/150 %/processor", processorFrame, 1.5, false, false)->MinTime(0.5);
    add("frame/150 %/graphics processor", graphicsProcessorFrame, 1.5, false, false)->MinTime(0.5);
    add("frame/live stroke at 150 %/processor", processorFrame, 1.5, true, false)->MinTime(0.5);
    add("frame/live stroke at 150 %/graphics processor", graphicsProcessorFrame, 1.5, true, false)->MinTime(0.5);
    // The same stroke on the top layer turned 30°: its pieces cut along the
    // turned edges.
    add("frame/live stroke on a turned layer at 100 %/processor", processorFrame, 1.0, true, true)->MinTime(0.5);
    add("frame/live stroke on a turned layer at 100 %/graphics processor", graphicsProcessorFrame, 1.0, true, true)
        ->MinTime(0.5);
    // The same with a mask on that layer, at 66 %: the mask opened beyond
    // the stored pixels inside the turned pieces only.
    add("frame/live stroke on a turned masked layer at 66 %/processor", processorFrame, 0.66, true, turnedMasked)
        ->MinTime(0.5);
    add("frame/live stroke on a turned masked layer at 66 %/graphics processor", graphicsProcessorFrame, 0.66, true,
        turnedMasked)
        ->MinTime(0.5);
    // A folder turned 30° with a mask at 37 %, "High quality": the mask's
    // level resized before it is sampled. Painted, the level as painted is
    // made and resized afresh every frame on both paths.
    add("frame/turned masked folder at 37 %/processor", processorFrame, 0.37, false, turnedFolder)->MinTime(0.5);
    add("frame/turned masked folder at 37 %/graphics processor", graphicsProcessorFrame, 0.37, false, turnedFolder)
        ->MinTime(0.5);
    add("frame/live stroke on a turned folder's mask at 37 %/processor", processorFrame, 0.37, true, turnedFolder)
        ->MinTime(0.5);
    add("frame/live stroke on a turned folder's mask at 37 %/graphics processor", graphicsProcessorFrame, 0.37, true,
        turnedFolder)
        ->MinTime(0.5);
    const FolderMaskView folderViews[] = {{0.37, 0, {200, 150}}, {1, 0, {1000.5, 800.25}}, {0.37, 30, {200, 150}}};
    for (const FolderMaskView& v : folderViews) {
        const std::string name = "folder mask/" + std::to_string(int(std::lround(v.zoom * 100))) + " %" +
                                 (v.rotation != 0 ? " turned 30 degrees" : v.zoom == 1 ? " panned by parts" : "");
        add(name + "/processor", processorFolderMask, v)->MinTime(0.5);
        add(name + "/graphics processor", graphicsProcessorFolderMask, v)->MinTime(0.5);
    }
    add("stroke/dab/changed tiles only", bytesPerDab, false)->Iterations(32);
    add("stroke/dab/whole texture", bytesPerDab, true)->Iterations(8);
    add("masked layer/dab/changed tiles only", maskedLayerBytes, MaskedLayerUpload::dab, 1.0)->Iterations(12);
    add("masked layer/edit kept/changed tiles only", maskedLayerBytes, MaskedLayerUpload::edit, 1.0)->Iterations(12);
    add("masked layer/edit kept/whole image", maskedLayerBytes, MaskedLayerUpload::wholeImage, 1.0)->Iterations(12);
    add("masked layer at 33 %/edit kept/changed tiles only", maskedLayerBytes, MaskedLayerUpload::edit, 0.33)
        ->Iterations(12);
    add("masked layer at 33 %/edit kept/whole image", maskedLayerBytes, MaskedLayerUpload::wholeImage, 0.33)
        ->Iterations(12);
    add("masked layer at 33 %/stroke after an undo/first frame", maskedLayerBytes, MaskedLayerUpload::strokeAfterUndo,
        0.33)
        ->Iterations(6);
    add("masked layer at 33 %/first stroke on a never painted layer/first frame", maskedLayerBytes,
        MaskedLayerUpload::firstStroke, 0.33)
        ->Iterations(6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    context().reset();
    return 0;
}
