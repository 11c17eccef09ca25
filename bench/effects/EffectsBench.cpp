// A 4000 × 3000 layer with all six effects: the full processor render (the
// peer) beside the live surface's update after a dab that touches four tiles.
// Both count the layer's pixels, so the ratio is how many dab updates fit in
// one full render (goal: 10 or more).

#include "BenchReport.h"
#include "EffectsBenchLayer.h"

#include "effects/engine/LayerEffectsRenderer.h"
#include "effects/LayerEffectsSurface.h"
#include "platform/base/Parallel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <thread>

namespace {

using namespace lv;

// Registers a full render and an incremental update as a pair for each thread count, with names
// that differ only in "full" and "dab4", the two parts handed to RatioReporter. Both time their
// work under withMaxConcurrency, entered anew in each iteration. The dab case first brings its
// surface up to date untimed, then repeatedly replaces the same four patches.
constexpr int width = 4000, height = 3000;

void full(benchmark::State& state, int threads)
{
    const gfx::ImageRef image = bench::effectsLayerPicture(width, height, 0);
    const LayerEffects effects = bench::allSixEffects();
    for (auto _ : state) {
        lv::withMaxConcurrency(threads, [&] {
            if (!renderLayerEffects(image, nullptr, effects)) state.SkipWithError("render failed");
        });
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void dab(benchmark::State& state, int threads)
{
    const gfx::ImageRef image = bench::effectsLayerPicture(width, height, 0);
    auto surface = LayerEffectsSurface::make(Uuid::random(), bench::allSixEffects(), {double(width), double(height)},
                                             gfx::Rect(0, 0, width, height));
    std::vector<BrushPatch> patches;
    // Gives x of 1792 or 2048 and y of 1280 or 1536, so i = 3 lands at (2048, 1536). The corners
    // are multiples of 256, and together the patches form a 512-pixel square.
    for (int i = 0; i < 4; ++i)
        patches.push_back({gfx::Rect(double(1792 + 256 * (i % 2)), double(1280 + 256 * (i / 2)), 256, 256), bench::effectsLayerPicture(256, 256, i)});
    // The first update has no patches and runs before the loop, so its cost is not counted as a
    // dab.
    lv::withMaxConcurrency(threads, [&] { surface->update(image, {}, nullptr, std::nullopt); });
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The number keeps rising, 1 to 4 and then 5 to 8, so each patch is requested with a new
        // one. Building them is kept off the clock.
        for (BrushPatch& p : patches) p.image = bench::effectsLayerPicture(256, 256, ++round);
        state.ResumeTiming();
        lv::withMaxConcurrency(threads, [&] { surface->update(image, patches, nullptr, std::nullopt); });
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

} // namespace

int main(int argc, char** argv)
{
    for (int threads : lv::bench::benchThreadCounts()) {
        const std::string t = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(("effects/six-4000x3000/full" + t).c_str(), full, threads)
            ->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("effects/six-4000x3000/dab4" + t).c_str(), dab, threads)
            ->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("dab4", "full", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
