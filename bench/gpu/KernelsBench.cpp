// The graphics processor's kernels against the processor kernels they mirror,
// in the same run: Add Noise and grain on a 2000 × 1500 picture, all six
// layer effects on a 1000 × 800 layer, a liquify stroke of 40 steps and a soft
// brush stroke of 30 pointer events. On a software renderer (llvmpipe) the
// figures justify keeping the path off by default there; the renderer string
// is printed before the table. Items are pixels (noise, effects) or steps.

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

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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

void brush(benchmark::State& state, bool onDevice)
{
    BrushSettings settings;
    settings.diameter = 60;
    settings.hardness = 0.3;
    const ImageLayer layer = ImageLayer::blank("Bench", 1000, 800);
    for (auto _ : state) {
        auto stroke = BrushStroke::make(layer, false, settings, true, 1000, 800,
                                        onDevice ? &gpukernels::gpuBrushCoverage() : nullptr);
        if (!stroke) {
            state.SkipWithError("no stroke");
            break;
        }
        for (int i = 0; i < 30; ++i) (void)(*stroke)->addPoint({200.0 + 20 * i, 400.0 + 80 * std::sin(i * 0.3)});
        (void)(*stroke)->finishPath();
    }
    state.SetItemsProcessed(state.iterations() * 30);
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
        add("paint/soft-brush-30-events" + who, brush, device);
    }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("gpu", "cpu", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
