// The Gaussian blur of a 6000 × 4000 premultiplied RGBA picture at sigma 2,
// 10 and 50, on one core and on all cores. Peer in the same run: libvips's
// vips_gaussblur (its defaults: integer precision, kernel cut where it falls
// below 0.2 of its peak, a shorter and less exact kernel than ours), from
// memory to memory; a copy of the picture is the ceiling.

#include "BenchReport.h"

#include "kernels/blur/GaussianBlur.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/InstructionSet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef LV_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using namespace lv;

constexpr int width = 6000, height = 4000;
constexpr int64_t pixels = int64_t(width) * height;

struct Pictures {
    std::vector<uint8_t> source, work;
    Pictures() : source(size_t(pixels) * 4), work(size_t(pixels) * 4)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = source.data() + 4 * (size_t(y) * width + x);
                const uint8_t a = uint8_t(((x / 97) ^ (y / 61)) & 1 ? 255 : (x * 7 + y) & 255);
                p[0] = uint8_t(uint32_t(x * 255 / width) * a / 255), p[1] = uint8_t(uint32_t(y * 255 / height) * a / 255);
                p[2] = uint8_t(uint32_t((x ^ y) & 255) * a / 255), p[3] = a;
            }
    }
};

Pictures& pictures()
{
    static Pictures shared;
    return shared;
}

// Processor milliseconds of all the process's threads per blur: the work,
// which a loaded machine does not change as it changes the wall time.
void processCpuCounter(benchmark::State& state, double cpuSecondsBefore)
{
    if (state.iterations() > 0)
        state.counters["cpu_ms_all_threads"] = (bench::processCpuSeconds() - cpuSecondsBefore) * 1e3 / double(state.iterations());
}

void ours(benchmark::State& state, int threads, double sigma)
{
    Pictures& p = pictures();
    const auto src = gfx::PixelView::rgba(p.source.data(), uint64_t(width), uint64_t(height), uint64_t(width) * 4);
    const auto dst = gfx::MutablePixelView::rgba(p.work.data(), uint64_t(width), uint64_t(height), uint64_t(width) * 4);
    const double cpu0 = bench::processCpuSeconds();
    for (auto _ : state) {
        bool ok = true;
        lv::withMaxConcurrency(threads, [&] { ok = kernels::gaussianBlur(src, dst, sigma, kernels::BlurEdges::extend); });
        if (!ok) state.SkipWithError("blur failed");
        benchmark::DoNotOptimize(p.work.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    processCpuCounter(state, cpu0);
}

void memoryCopy(benchmark::State& state, int threads)
{
    Pictures& p = pictures();
    for (auto _ : state) {
        lv::withMaxConcurrency(threads, [&] {
            lv::parallelFor(0, height, 64, [&](int64_t y0, int64_t y1) {
                std::memcpy(p.work.data() + size_t(y0) * width * 4, p.source.data() + size_t(y0) * width * 4,
                            size_t(y1 - y0) * width * 4);
            });
        });
        benchmark::DoNotOptimize(p.work.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

#ifdef LV_BENCH_HAVE_VIPS
void vips(benchmark::State& state, int threads, double sigma)
{
    vips_concurrency_set(threads);
    Pictures& p = pictures();
    const double cpu0 = bench::processCpuSeconds();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(p.source.data(), p.source.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* target = vips_image_new_from_memory(p.work.data(), p.work.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_gaussblur(in, &out, sigma, nullptr) || vips_image_write(out, target)) state.SkipWithError("vips");
        g_object_unref(in);
        g_object_unref(target);
        if (out) g_object_unref(out);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    processCpuCounter(state, cpu0);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef LV_BENCH_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);
#endif
    // LV_INSTRUCTION_SET=avx2 (or baseline) measures a narrower machine's build.
    benchmark::AddCustomContext("blur kernels", std::string(gfx::instructionSetName(gfx::kernelInstructionSet())));
    for (int threads : lv::bench::benchThreadCounts()) {
        const std::string t = "/threads:" + std::to_string(threads);
        for (double sigma : {2.0, 10.0, 50.0}) {
            const std::string subject = "blur/sigma-" + std::to_string(int(sigma));
            benchmark::RegisterBenchmark((subject + "/memcpy" + t).c_str(), memoryCopy, threads)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((subject + "/ours" + t).c_str(), ours, threads, sigma)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
#ifdef LV_BENCH_HAVE_VIPS
            // Large sigmas take libvips minutes: one pass is enough to time them.
            auto* peer = benchmark::RegisterBenchmark((subject + "/vips" + t).c_str(), vips, threads, sigma);
            peer->UseRealTime()->Unit(benchmark::kMillisecond);
            if (sigma >= 10) peer->Iterations(1);
#endif
        }
    }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("ours", "vips", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
#ifdef LV_BENCH_HAVE_VIPS
    vips_shutdown();
#endif
    return 0;
}
