// Levels, Curves and Hue/Saturation applied in place to a 6000 × 4000 opaque
// picture, as adjustment layers apply them, on one core and on all cores.
// Peer in the same run: libvips's maplut with the same 256-entry tables (for
// Levels and Curves; for Hue/Saturation its HSV conversion with a hue turn and
// a saturation scale, as it has no colour cube), and a copy of
// the picture as the ceiling.

#include "BenchReport.h"

#include "adjustments/engine/Curves.h"
#include "adjustments/engine/HueSaturationRendering.h"
#include "adjustments/engine/LevelsRendering.h"
#include "platform/base/Parallel.h"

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
                p[0] = uint8_t(x * 255 / width), p[1] = uint8_t(y * 255 / height), p[2] = uint8_t((x ^ y) & 255), p[3] = 255;
            }
    }
    gfx::MutablePixelView buffer() { return {work.data(), uint64_t(width), uint64_t(height), uint64_t(width) * 4}; }
    void restore(benchmark::State& state)
    {
        state.PauseTiming();
        std::memcpy(work.data(), source.data(), work.size());
        state.ResumeTiming();
    }
};

Pictures& pictures()
{
    static Pictures shared;
    return shared;
}

LevelsSettings levels()
{
    LevelsSettings s;
    s.ranges[0] = {12, 1.3, 240, 0, 255};
    s.ranges[1] = {0, 0.8, 255, 10, 250};
    return s;
}

CurvesSettings curves()
{
    CurvesSettings s;
    s.channels[0] = {{0, 0}, {70, 50}, {180, 200}, {255, 255}};
    s.channels[2] = {{0, 10}, {128, 140}, {255, 240}};
    return s;
}

HueSaturationSettings hueSaturation()
{
    HueSaturationSettings s = HueSaturationSettings::neutral();
    s.adjustments.set(ColorRange::master, {25, -15, 5});
    s.adjustments.set(ColorRange::blues, {-20, 30, 0});
    return s;
}

template <class Apply>
void ours(benchmark::State& state, int threads, Apply apply)
{
    Pictures& p = pictures();
    for (auto _ : state) {
        p.restore(state);
        lv::withMaxConcurrency(threads, [&] { apply(p.buffer()); });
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
                std::memcpy(p.work.data() + size_t(y0) * width * 4, p.source.data() + size_t(y0) * width * 4, size_t(y1 - y0) * width * 4);
            });
        });
        benchmark::DoNotOptimize(p.work.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

#ifdef LV_BENCH_HAVE_VIPS
// The same tables as bytes, alpha mapped to itself.
void vipsTables(benchmark::State& state, int threads, const std::array<float, 768>& tables)
{
    std::vector<uint8_t> lut(256 * 4);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) lut[size_t(4 * i + c)] = uint8_t(std::lround(std::clamp(tables[size_t(256 * c + i)], 0.0f, 1.0f) * 255));
        lut[size_t(4 * i + 3)] = uint8_t(i);
    }
    vips_concurrency_set(threads);
    Pictures& p = pictures();
    VipsImage* table = vips_image_new_from_memory(lut.data(), lut.size(), 256, 1, 4, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(p.source.data(), p.source.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* target = vips_image_new_from_memory(p.work.data(), p.work.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_maplut(in, &out, table, nullptr) || vips_image_write(out, target)) state.SkipWithError("vips");
        g_object_unref(in);
        g_object_unref(target);
        if (out) g_object_unref(out);
    }
    g_object_unref(table);
    state.SetItemsProcessed(state.iterations() * pixels);
}

// libvips has no colour cube; its nearest equivalent of a master hue and
// saturation change goes through HSV: rotate the hue by 25°, scale the
// saturation, convert back and put the alpha band back on. It does less than
// ours (no per-range band, no lightness), so it is a generous peer.
void vipsHueSaturation(benchmark::State& state, int threads)
{
    vips_concurrency_set(threads);
    Pictures& p = pictures();
    const double scale[3] = {1.0, 0.85, 1.0};
    const double offset[3] = {25.0 * 256.0 / 360.0, 0.0, 0.0};
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(p.source.data(), p.source.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* target = vips_image_new_from_memory(p.work.data(), p.work.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* t[8] = {};
        const bool failed = vips_extract_band(in, &t[0], 0, "n", 3, nullptr) || vips_extract_band(in, &t[1], 3, nullptr)
            || vips_sRGB2HSV(t[0], &t[2], nullptr) || vips_linear(t[2], &t[3], scale, offset, 3, nullptr)
            || vips_remainder_const1(t[3], &t[4], 256.0, nullptr) || vips_cast_uchar(t[4], &t[5], nullptr)
            || vips_copy(t[5], &t[6], "interpretation", VIPS_INTERPRETATION_HSV, nullptr)
            || vips_HSV2sRGB(t[6], &t[7], nullptr);
        VipsImage* joined = nullptr;
        if (failed || vips_bandjoin2(t[7], t[1], &joined, nullptr) || vips_image_write(joined, target)) state.SkipWithError("vips");
        for (VipsImage* image : t)
            if (image) g_object_unref(image);
        if (joined) g_object_unref(joined);
        g_object_unref(in);
        g_object_unref(target);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef LV_BENCH_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);
#endif
    for (int threads : lv::bench::benchThreadCounts()) {
        const std::string t = "/threads:" + std::to_string(threads);
        const auto add = [](const std::string& name, auto... args) {
            benchmark::RegisterBenchmark(name.c_str(), args...)->UseRealTime()->Unit(benchmark::kMillisecond);
        };
        for (const char* subject : {"Levels", "Curves", "Hue-Saturation"})
            add(std::string("adjust/") + subject + "/memcpy" + t, memoryCopy, threads);
        add("adjust/Levels/ours" + t, ours<void (*)(gfx::MutablePixelView)>, threads,
            +[](gfx::MutablePixelView b) { applyLevels(b, levels()); });
        add("adjust/Curves/ours" + t, ours<void (*)(gfx::MutablePixelView)>, threads,
            +[](gfx::MutablePixelView b) { (void)applyCurves(b, curves()); });
        add("adjust/Hue-Saturation/ours" + t, ours<void (*)(gfx::MutablePixelView)>, threads,
            +[](gfx::MutablePixelView b) { applyHueSaturation(b, hueSaturation()); });
#ifdef LV_BENCH_HAVE_VIPS
        add("adjust/Levels/vips" + t, vipsTables, threads, levelsTables(levels()));
        add("adjust/Curves/vips" + t, vipsTables, threads, curveTables(curves()));
        add("adjust/Hue-Saturation/vips" + t, vipsHueSaturation, threads);
#endif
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
