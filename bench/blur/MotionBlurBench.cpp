// The motion blur of a 6000 × 4000 premultiplied RGBA picture at distances 10,
// 100 and 1000 (σ = distance / (2√3) along the line), horizontal and at 30°,
// on one core and on all cores. libvips has no motion blur; the peer in the
// same run is our own Gaussian blur of the same σ with the same transparent
// surroundings (two passes of the same kernel where the motion blur makes one
// walk of a line two pixels wide); a copy of the picture is the ceiling.

#include "BenchReport.h"

#include "kernels/blur/GaussianBlur.h"
#include "kernels/blur/MotionBlur.h"
#include "platform/base/Parallel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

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
    gfx::PixelView src() const { return gfx::PixelView::rgba(source.data(), uint64_t(width), uint64_t(height), uint64_t(width) * 4); }
    gfx::MutablePixelView dst() { return gfx::MutablePixelView::rgba(work.data(), uint64_t(width), uint64_t(height), uint64_t(width) * 4); }
};

Pictures& pictures()
{
    static Pictures shared;
    return shared;
}

void motion(benchmark::State& state, int threads, double distance, double angle)
{
    Pictures& p = pictures();
    for (auto _ : state) {
        bool ok = true;
        lv::withMaxConcurrency(threads, [&] { ok = kernels::motionBlur(p.src(), p.dst(), distance * kernels::motionBlurRadiusScale, angle); });
        if (!ok) state.SkipWithError("motion blur failed");
        benchmark::DoNotOptimize(p.work.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void gaussian(benchmark::State& state, int threads, double distance)
{
    Pictures& p = pictures();
    for (auto _ : state) {
        bool ok = true;
        lv::withMaxConcurrency(threads, [&] {
            ok = kernels::gaussianBlur(p.src(), p.dst(), distance * kernels::motionBlurRadiusScale, kernels::BlurEdges::transparent);
        });
        if (!ok) state.SkipWithError("blur failed");
        benchmark::DoNotOptimize(p.work.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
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

} // namespace

int main(int argc, char** argv)
{
    for (int threads : lv::bench::benchThreadCounts()) {
        const std::string t = "/threads:" + std::to_string(threads);
        for (double distance : {10.0, 100.0, 1000.0}) {
            if (distance > 100 && threads == 1) continue; // a minute a pass on one core
            const std::string d = "motion/d" + std::to_string(int(distance));
            // The peer has no angle: the same run is timed again beside each angle.
            for (double angle : {0.0, 30.0}) {
                const std::string subject = d + "-a" + std::to_string(int(angle));
                benchmark::RegisterBenchmark((subject + "/memcpy" + t).c_str(), memoryCopy, threads)
                    ->UseRealTime()->Unit(benchmark::kMillisecond);
                auto* ours = benchmark::RegisterBenchmark((subject + "/ours" + t).c_str(), motion, threads, distance, angle);
                auto* peer = benchmark::RegisterBenchmark((subject + "/gaussian" + t).c_str(), gaussian, threads, distance);
                for (auto* b : {ours, peer}) {
                    b->UseRealTime()->Unit(benchmark::kMillisecond);
                    if (distance >= 100) b->Iterations(distance >= 1000 ? 1 : 2);
                }
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("ours", "gaussian", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
