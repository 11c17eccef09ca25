// High-quality resizing against libvips (vips_resize with its Lanczos-3
// kernel) on the same 4096 × 4096 colour image, on one thread and on all
// cores: halving (what the downsample levels do), a reduction to 0.3 and an
// enlargement by 1.6. Ends with a table of megapixels per second (output
// pixels) and our speed over libvips'.

#include "BenchReport.h"

#include "platform/base/Parallel.h"
#include "platform/gfx/Resample.h"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int side = 4096;

const std::vector<uint8_t>& sourcePixels()
{
    // Built once and kept until the program ends, so the views and libvips images that point into
    // it stay valid.
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> px(size_t(side) * side * 4);
        std::mt19937 rng(3);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                uint8_t* p = &px[(size_t(y) * side + x) * 4];
                // Alpha swings smoothly around 128 by at most 127, so it stays within 1 to 255 and
                // no pixel is fully transparent.
                const int a = 128 + int(127 * std::sin(x * 0.01) * std::cos(y * 0.013));
                // Each channel is a ramp of its own steepness plus noise of 0 to 31, wrapped at
                // 256 and capped at alpha to stay premultiplied. At x = 100, y = 50, c = 2 with
                // noise 10: 300 + 50 + 10 = 360 wraps to 104, below the alpha of 213.
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min<int>(a, (x * (c + 1) + y + int(rng() % 32)) % 256));
                p[3] = static_cast<uint8_t>(a);
            }
        return px;
    }();
    return pixels;
}

void ours(benchmark::State& state, double scale, int threads)
{
    const auto view = lv::gfx::PixelView::rgba(sourcePixels().data(), side, side, size_t(side) * 4);
    // Rounded to whole pixels: 0.3 gives 1228.8, so 1229, and 1.6 gives 6553.6, so 6554.
    const int64_t out = static_cast<int64_t>(std::lround(side * scale));
    for (auto _ : state) {
        lv::withMaxConcurrency(threads, [&] {
            // The result is released at the end of the lambda, so its allocation and release are
            // timed, as they are for libvips.
            auto resized = lv::gfx::resizeHighQuality(view, out, out);
            benchmark::DoNotOptimize(resized->data());
        });
    }
    state.SetItemsProcessed(state.iterations() * out * out);
}

void libvips(benchmark::State& state, double scale, int threads)
{
    // This setting is process-wide, so each benchmark sets its own count before its loop.
    vips_concurrency_set(threads);
    const int64_t out = static_cast<int64_t>(std::lround(side * scale));
    for (auto _ : state) {
        // Wraps the source pixels without copying them.
        VipsImage* in = vips_image_new_from_memory(sourcePixels().data(), sourcePixels().size(), side, side, 4, VIPS_FORMAT_UCHAR);
        VipsImage* resized = nullptr;
        if (vips_resize(in, &resized, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr) != 0) {
            // SkipWithError does not leave the loop by itself, hence the break. Only the input
            // needs releasing on this path.
            state.SkipWithError(vips_error_buffer());
            g_object_unref(in);
            break;
        }
        size_t bytes = 0;
        // libvips evaluates lazily: vips_resize mostly sets up the pipeline, and writing to memory
        // makes it compute the pixels. Without this call the loop would not measure the resize.
        void* memory = vips_image_write_to_memory(resized, &bytes);
        benchmark::DoNotOptimize(memory);
        g_free(memory);
        g_object_unref(resized);
        g_object_unref(in);
    }
    state.SetItemsProcessed(state.iterations() * out * out);
}

} // namespace

int main(int argc, char** argv)
{
    // libvips must be initialised before any other call to it.
    if (VIPS_INIT(argv[0]) != 0) return 1;
    vips_cache_set_max(0); // every iteration computes afresh
    const std::vector<int> threadCounts = lv::bench::benchThreadCounts();
    const std::pair<const char*, double> cases[] = {{"halve", 0.5}, {"reduce-0.3", 0.3}, {"enlarge-1.6", 1.6}};
    for (int threads : threadCounts)
        for (const auto& [name, scale] : cases) {
            const std::string suffix = "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(("resize/" + std::string(name) + "/ours" + suffix).c_str(), ours, scale, threads)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("resize/" + std::string(name) + "/libvips" + suffix).c_str(), libvips, scale, threads)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("ours", "libvips", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    vips_shutdown();
    return 0;
}
