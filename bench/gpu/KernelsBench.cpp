// The graphics processor's kernels against the processor kernels they mirror,
// in the same run: Add Noise and grain on a 2000 × 1500 picture, all six
// layer effects on a 1000 × 800 layer, a liquify stroke of 40 steps and a soft
// brush stroke of 30 pointer events. On a software renderer (llvmpipe) the
// figures justify keeping the path off by default there; the renderer string
// is printed before the table. Items are pixels (noise, effects) or steps.
// The brush stroke also runs on the device with its settled paint taken
// through processor memory at every event (the peer "gpu-round-trip"), and
// both report the bytes moved between processor and device per event.

#include "BenchReport.h"
#include "EffectsBenchLayer.h"

#include "effects/engine/LayerEffectsRenderer.h"
#include "gpukernels/GpuBrushCoverage.h"
#include "gpukernels/GpuEffects.h"
#include "gpukernels/GpuNoise.h"
#include "gpukernels/GpuWarp.h"
#include "gpukernels/KernelDevice.h"
#include "kernels/noise/GrainVignette.h"
#include "kernels/noise/NoiseKernels.h"
#include "paint/engine/BrushStroke.h"
#include "paint/engine/WarpStroke.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuProgram.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace lv;

gfx::Bitmap copyOf(const gfx::ImageRef& image)
{
    auto bitmap = gfx::Bitmap::make(image->width(), image->height(), gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < image->height(); ++y)
        std::memcpy(bitmap->row(y), image->pixels().row(uint64_t(y)), size_t(image->width()) * 4);
    return std::move(*bitmap);
}

void noise(benchmark::State& state, bool onDevice, bool grain)
{
    const gfx::ImageRef image = bench::effectsLayerPicture(2000, 1500);
    gfx::Bitmap pixels = copyOf(image);
    const kernels::NoiseSettings n{true, false, 40, 7, 0, 0};
    const kernels::FilmGrainSettings g{7, 50, 1.5, 50, 0, 0, 1};
    for (auto _ : state) {
        bool ok = true;
        if (grain)
            onDevice ? (void)(ok = gpukernels::addFilmGrain(pixels.mutableView(), g)) : kernels::addFilmGrain(pixels.mutableView(), g);
        else
            onDevice ? (void)(ok = gpukernels::addNoise(pixels.mutableView(), n)) : kernels::addNoise(pixels.mutableView(), n);
        if (!ok) state.SkipWithError("the graphics processor declined");
    }
    state.SetItemsProcessed(state.iterations() * 2000 * 1500);
}

void effects(benchmark::State& state, bool onDevice)
{
    const gfx::ImageRef image = bench::effectsLayerPicture(1000, 800);
    const LayerEffects e = bench::allSixEffects();
    const int64_t margin = effectsMargin(e);
    for (auto _ : state) {
        const bool ok = onDevice ? bool(gpukernels::renderEffectsFrameOnDevice(image->pixels(), e, margin))
                                 : bool(renderEffectsFrameOnProcessor(image->pixels(), e, margin));
        if (!ok) state.SkipWithError("render failed");
    }
    state.SetItemsProcessed(state.iterations() * 1000 * 800);
}

void liquify(benchmark::State& state, bool onDevice)
{
    const gfx::ImageRef image = bench::effectsLayerPicture(1000, 800);
    const ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{image, nullptr, "Bench", nullptr}, 0, 0);
    for (auto _ : state) {
        auto stroke = WarpStroke::make(layer, WarpMode::liquify, 80, 0.3, 0.8, 1000, 800, layer.transform,
                                       int64_t(1) << 40, nullptr,
                                       onDevice ? WarpProviderFactory(gpukernels::makeGpuWarp) : WarpProviderFactory());
        if (!stroke || (*stroke)->hasProvider() != onDevice) {
            state.SkipWithError("no stroke");
            break;
        }
        for (int i = 0; i <= 40; ++i) (*stroke)->addPoint({300.0 + 10 * i, 400.0 + 3 * i});
        if (!(*stroke)->currentImage()) state.SkipWithError("no pixels");
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

// The same kernel with each tile's settled paint kept in processor memory:
// every event uploads the settled floats of the tiles it touches and reads
// them back with the coverage.
class RoundTripCoverage final : public BrushCoverageProvider {
public:
    int64_t bytesMoved = 0;

    Expected<std::unique_ptr<TileState>, PaintError> makeTile(int width, int height) override
    {
        auto tile = std::make_unique<Tile>();
        tile->width = width;
        tile->height = height;
        tile->settled.assign(size_t(width) * size_t(height), 0.0f);
        return std::unique_ptr<TileState>(std::move(tile));
    }

    Expected<void, PaintError> render(std::span<const Job> jobs, std::span<const PathSegment> permanent,
                                      std::span<const PathSegment> tail, const Run& run) override
    {
        std::vector<float> segments;
        for (const auto list : {permanent, tail})
            for (const PathSegment& s : list) segments.insert(segments.end(), {s.x0, s.y0, s.x1, s.y1});
        if (segments.empty()) segments.assign(4, 0.0f);
        const gfx::AffineTransform& m = run.pixelToDocument;
        const float antialias = float(std::max(0.001, std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d))));
        std::vector<uint8_t> shown;
        auto ran = gpukernels::KernelDevice::shared().run([&](gpu::GpuContext& context) -> Expected<void, gpu::GpuError> {
            using gpukernels::StorageBuffer;
            const gpu::GpuProgram* program = LV_TRY(gpukernels::KernelDevice::shared().program("brush_coverage.comp", ""));
            auto segmentBuffer = LV_TRY(StorageBuffer::create(context, int64_t(segments.size() * 4), segments.data()));
            bytesMoved += int64_t(segments.size() * 4);
            LV_TRY(program->use());
            program->setVec4("mapping", float(m.a), float(m.b), float(m.c), float(m.d));
            program->setVec4("canvas", float(run.canvasWidth), float(run.canvasHeight), antialias, float(run.spacing));
            segmentBuffer.bind(3);
            for (const Job& job : jobs) {
                auto* tile = static_cast<Tile*>(job.state);
                const int64_t n = int64_t(tile->width) * tile->height, rowBytes = (int64_t(tile->width) + 3) / 4 * 4;
                auto settled = LV_TRY(StorageBuffer::create(context, n * 4, tile->settled.data()));
                auto shownBuffer = LV_TRY(StorageBuffer::create(context, rowBytes * tile->height));
                const double ox = double(job.tile.x), oy = double(job.tile.y);
                program->setVec4("geometry", float(m.a * ox + m.c * oy + m.tx), float(m.b * ox + m.d * oy + m.ty),
                                 float(run.settings.diameter / 2), float(run.settings.hardness));
                gpukernels::setUvec4(*program, "counts", uint32_t(tile->width), uint32_t(tile->height),
                                     uint32_t(permanent.size()), uint32_t(permanent.size() + tail.size()));
                settled.bind(0);
                shownBuffer.bind(1);
                LV_TRY(program->dispatch(rowBytes / 4, tile->height));
                gpukernels::storageBarrier(context);
                shown.resize(size_t(rowBytes * tile->height));
                LV_TRY(settled.readBack(tile->settled.data(), n * 4));
                LV_TRY(shownBuffer.readBack(shown.data(), int64_t(shown.size())));
                bytesMoved += 2 * n * 4 + int64_t(shown.size());
                for (int y = 0; y < tile->height; ++y)
                    std::memcpy(job.coverage.row(uint64_t(y)), shown.data() + size_t(y * rowBytes), size_t(tile->width));
            }
            return {};
        });
        if (!ran) return unexpected(PaintError::render());
        return {};
    }

private:
    struct Tile final : TileState {
        int width = 0, height = 0;
        std::vector<float> settled;
    };
};

enum class BrushPath { processor, device, deviceRoundTrip };

void brush(benchmark::State& state, BrushPath path)
{
    BrushSettings settings;
    settings.diameter = 60;
    settings.hardness = 0.3;
    const ImageLayer layer = ImageLayer::blank("Bench", 1000, 800);
    RoundTripCoverage roundTrip;
    BrushCoverageProvider* provider = nullptr;
    if (path == BrushPath::device) provider = &gpukernels::gpuBrushCoverage();
    if (path == BrushPath::deviceRoundTrip) provider = &roundTrip;
    const int64_t movedBefore = gpukernels::brushCoverageBytesMoved();
    for (auto _ : state) {
        auto stroke = BrushStroke::make(layer, false, settings, true, 1000, 800, provider);
        if (!stroke) {
            state.SkipWithError("no stroke");
            break;
        }
        for (int i = 0; i < 30; ++i) (void)(*stroke)->addPoint({200.0 + 20 * i, 400.0 + 80 * std::sin(i * 0.3)});
        (void)(*stroke)->finishPath();
    }
    state.SetItemsProcessed(state.iterations() * 30);
    if (provider) {
        const int64_t moved = path == BrushPath::device ? gpukernels::brushCoverageBytesMoved() - movedBefore : roundTrip.bytesMoved;
        state.counters["KiB/event"] = double(moved) / 1024.0 / double(state.iterations() * 31);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    gpukernels::setKernelsEnabled(true);
    if (!gpukernels::GpuBrushCoverage::isAvailable()) {
        std::fprintf(stderr, "no OpenGL 4.3 context: run under a display (xvfb-run)\n");
        return 1;
    }
    std::printf("renderer: %s\n", gpukernels::KernelDevice::shared().rendererName().c_str());
    const auto add = [](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    for (const bool device : {false, true}) {
        const std::string who = device ? "/gpu/threads:1" : "/cpu/threads:1";
        add("noise/gaussian-2000x1500" + who, noise, device, false);
        add("noise/grain-2000x1500" + who, noise, device, true);
        add("effects/six-1000x800" + who, effects, device);
        add("paint/liquify-40-steps" + who, liquify, device);
        add("paint/soft-brush-30-events" + who, brush, device ? BrushPath::device : BrushPath::processor);
    }
    add("paint/soft-brush-30-events/gpu-round-trip/threads:1", brush, BrushPath::deviceRoundTrip);
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("gpu", "cpu", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
