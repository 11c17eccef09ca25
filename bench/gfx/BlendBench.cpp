// Blend kernels against pixman on the same 4096 × 4096 premultiplied images,
// on one thread and on all cores, with a plain memory copy of the same bytes
// as the ceiling. Ends with a table: megapixels per second and our speed over
// pixman's for every mode pixman has.
//
// --kernels=sse2|avx2|avx512 runs our kernels with that instruction set instead
// of the widest this processor has, so narrower machines can be measured here.

#include "BenchReport.h"

#include "platform/base/Parallel.h"
#include "platform/gfx/Blend.h"
#include "detail/BlendKernels.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using lv::gfx::BlendMode;

constexpr int side = 4096;
// Widened before multiplying, so the byte and item counts built from it are computed in 64 bits.
constexpr int64_t pixels = int64_t(side) * side;
// All three benchmarks pass the same grain, so their work is split on equal terms: 16 rows are 16
// × 4096 × 4 = 262,144 bytes.
constexpr int rowGrain = 16;

// Three tightly packed images of four bytes a pixel with alpha last, 67,108,864 bytes each. The
// row accessors and the strides given to pixman rely on there being no padding between rows.
struct Images {
    std::vector<uint8_t> src, backdrop, dst;
    Images() : src(pixels * 4), backdrop(pixels * 4), dst(pixels * 4)
    {
        // The fixed seed gives every run the same bytes. One generator fills src and then
        // backdrop, so the two images differ.
        std::mt19937 rng(7);
        for (std::vector<uint8_t>* v : {&src, &backdrop})
            for (int64_t i = 0; i < pixels; ++i) {
                const uint32_t a = rng() % 256;
                // Keeps the pixels premultiplied: the remainder by a + 1 lies in 0 to a, so no
                // colour exceeds its alpha. With a = 0 the divisor is 1 and the pixel is all
                // zeros.
                for (int c = 0; c < 3; ++c) (*v)[4 * i + c] = static_cast<uint8_t>(rng() % (a + 1));
                (*v)[4 * i + 3] = static_cast<uint8_t>(a);
            }
    }
    uint8_t* dstRow(int64_t y) { return dst.data() + y * side * 4; }
    const uint8_t* srcRow(int64_t y) const { return src.data() + y * side * 4; }
};

Images& images()
{
    // Filled on the first call. Each benchmark takes its reference before its timing loop, which
    // keeps the fill out of the figures.
    static Images shared;
    return shared;
}

// The same operator in pixman; none for the modes pixman lacks.
std::optional<pixman_op_t> pixmanOp(BlendMode m)
{
    switch (m) {
    case BlendMode::normal: return PIXMAN_OP_OVER;
    case BlendMode::darken: return PIXMAN_OP_DARKEN;
    case BlendMode::multiply: return PIXMAN_OP_MULTIPLY;
    case BlendMode::colorBurn: return PIXMAN_OP_COLOR_BURN;
    case BlendMode::lighten: return PIXMAN_OP_LIGHTEN;
    case BlendMode::screen: return PIXMAN_OP_SCREEN;
    case BlendMode::colorDodge: return PIXMAN_OP_COLOR_DODGE;
    case BlendMode::overlay: return PIXMAN_OP_OVERLAY;
    case BlendMode::softLight: return PIXMAN_OP_SOFT_LIGHT;
    case BlendMode::hardLight: return PIXMAN_OP_HARD_LIGHT;
    case BlendMode::difference: return PIXMAN_OP_DIFFERENCE;
    case BlendMode::exclusion: return PIXMAN_OP_EXCLUSION;
    case BlendMode::hue: return PIXMAN_OP_HSL_HUE;
    case BlendMode::saturation: return PIXMAN_OP_HSL_SATURATION;
    case BlendMode::color: return PIXMAN_OP_HSL_COLOR;
    case BlendMode::luminosity: return PIXMAN_OP_HSL_LUMINOSITY;
    case BlendMode::copy: return PIXMAN_OP_SRC;
    // main registers no pixman benchmark for a mode that ends up here, which is what lets pixman()
    // dereference the result without checking it.
    default: return std::nullopt;
    }
}

void resetDestination(benchmark::State& state)
{
    // Blending writes its result over dst, so without a fresh backdrop each iteration would blend
    // onto the previous one's output. The clock stops because this copy is not part of the blend.
    state.PauseTiming();
    std::memcpy(images().dst.data(), images().backdrop.data(), images().dst.size());
    state.ResumeTiming();
}

void ours(benchmark::State& state, BlendMode mode, int threads)
{
    Images& im = images();
    for (auto _ : state) {
        resetDestination(state);
        lv::withMaxConcurrency(threads, [&] {
            lv::parallelFor(0, side, rowGrain, [&](int64_t y0, int64_t y1) {
                for (int64_t y = y0; y < y1; ++y) lv::gfx::blendRow(mode, im.dstRow(y), im.srcRow(y), side);
            });
        });
        benchmark::DoNotOptimize(im.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void pixman(benchmark::State& state, BlendMode mode, int threads)
{
    Images& im = images();
    // The format names a 32-bit word with alpha in the top bits, which on a little-endian machine
    // is the byte order red, green, blue, alpha that Images stores. pixman wraps the vectors'
    // memory without copying or owning it.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, side, side, reinterpret_cast<uint32_t*>(im.src.data()), side * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, side, side, reinterpret_cast<uint32_t*>(im.dst.data()), side * 4);
    for (auto _ : state) {
        resetDestination(state);
        lv::withMaxConcurrency(threads, [&] {
            lv::parallelFor(0, side, rowGrain, [&](int64_t y0, int64_t y1) {
                // y0 is both the source and the destination row, so the chunk 16 to 32 composites
                // rows 16 to 31 in place. Chunks share the two images but write separate rows.
                pixman_image_composite32(*pixmanOp(mode), src, nullptr, dst, 0, int(y0), 0, 0, 0, int(y0), side, int(y1 - y0));
            });
        });
        benchmark::DoNotOptimize(im.dst.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * pixels);
}

void memoryCopy(benchmark::State& state, int threads)
{
    Images& im = images();
    for (auto _ : state) {
        lv::withMaxConcurrency(threads, [&] {
            lv::parallelFor(0, side, rowGrain, [&](int64_t y0, int64_t y1) {
                // Rows are contiguous, so one call copies the whole chunk. The destination is only
                // written, never read, hence no reset between iterations.
                std::memcpy(im.dstRow(y0), im.srcRow(y0), static_cast<size_t>(y1 - y0) * side * 4);
            });
        });
        benchmark::DoNotOptimize(im.dst.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

} // namespace

int main(int argc, char** argv)
{
    // Our own option first, out of Google Benchmark's sight.
    constexpr std::string_view kernelsFlag = "--kernels=";
    // Compacts argv in place, starting after the program name. From "bench --kernels=sse2
    // --benchmark_list_tests" the last argument moves to index 1 and argc becomes 2. kept never
    // passes i, so no unread argument is overwritten.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, kernelsFlag.size()) == kernelsFlag) {
            if (!lv::gfx::forceBlendKernelsForTesting(arg.substr(kernelsFlag.size()))) {
                std::fprintf(stderr, "this processor cannot run the %s blend kernels\n", argv[i] + kernelsFlag.size());
                return 1;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    // Read after the option loop, once any forced instruction set is in place.
    benchmark::AddCustomContext("blend kernels", std::string(lv::gfx::blendKernelTarget()));
    for (int threads : lv::bench::benchThreadCounts()) {
        const std::string t = "/threads:" + std::to_string(threads);
        // Wall-clock time is what counts here, since the work may be spread over several threads.
        // The third part of each name is one of the words given to the reporter below.
        benchmark::RegisterBenchmark(("blend/memory/memcpy" + t).c_str(), memoryCopy, threads)->UseRealTime()->Unit(benchmark::kMillisecond);
        for (int m = 0; m < lv::gfx::blendModeCount; ++m) {
            const auto mode = static_cast<BlendMode>(m);
            const std::string name(lv::gfx::blendModeName(mode));
            benchmark::RegisterBenchmark(("blend/" + name + "/ours" + t).c_str(), ours, mode, threads)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
            if (pixmanOp(mode))
                benchmark::RegisterBenchmark(("blend/" + name + "/pixman" + t).c_str(), pixman, mode, threads)
                    ->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("ours", "pixman", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
