// Gray blurs and the guided filter, the magic wand and content-aware fill on
// large pictures. libvips computes the box means (a separable convolution
// with a box mask), the guided filter (composed of those means and pixel
// arithmetic) and the flood fill at zero tolerance; its results are checked
// against ours once before timing.
#include "KernelBench.h"
#include "BenchReport.h"

#include "kernels/healing/ContentAwareFill.h"
#include "kernels/masks/GrayMaskFilter.h"
#include "kernels/masks/MagicWandFill.h"
#include "platform/gfx/PixelMath.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#ifdef LV_BENCH_HAVE_VIPS
#include <vips/vips8>
#endif

namespace lv::bench {
namespace {

using namespace lv::kernels;

GrayFloatBuffer grayOf(uint64_t w, uint64_t h, const std::function<float(uint64_t, uint64_t)>& value)
{
    auto b = GrayFloatBuffer::make(int64_t(w), int64_t(h));
    if (!b) std::abort();
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) b->row(int64_t(y))[x] = value(x, y);
    return std::move(*b);
}

// The guide (luminance of the photo) and a soft mask, at full size and at the
// working size the subject refinement uses (1400 on the longer side).
const GrayFloatBuffer& guide(bool small)
{
    static const GrayFloatBuffer full = grayOf(kWidth, kHeight, [](uint64_t x, uint64_t y) {
        const uint8_t* p = opaquePhoto().bytes.data() + 4 * (y * kWidth + x);
        return float(gfx::luminance709(uint32_t{p[0]}, uint32_t{p[1]}, uint32_t{p[2]})) / 255.0f;
    });
    static const GrayFloatBuffer reduced = grayOf(1400, 933, [](uint64_t x, uint64_t y) {
        return full.row(int64_t(y * kHeight / 933))[x * kWidth / 1400];
    });
    return small ? reduced : full;
}

const GrayFloatBuffer& mask(bool small)
{
    static const GrayFloatBuffer full = grayOf(kWidth, kHeight, [](uint64_t x, uint64_t y) {
        return float(softMask()[y * kWidth + x]) / 255.0f;
    });
    static const GrayFloatBuffer reduced = grayOf(1400, 933, [](uint64_t x, uint64_t y) {
        return full.row(int64_t(y * kHeight / 933))[x * kWidth / 1400];
    });
    return small ? reduced : full;
}

#ifdef LV_BENCH_HAVE_VIPS
using vips::VImage;

// libvips runs its own threads; one-core runs limit them too.
template <class F>
void vipsOnCores(Cores cores, F&& f)
{
    const int before = vips_concurrency_get();
    vips_concurrency_set(cores == Cores::one ? 1 : lv::bench::availableCores());
    f();
    vips_concurrency_set(before);
}

VImage vipsGray(const GrayFloatBuffer& b)
{
    return VImage::new_from_memory(const_cast<float*>(b.data()), size_t(b.count()) * sizeof(float), int(b.width()),
                                   int(b.height()), 1, VIPS_FORMAT_FLOAT);
}

VImage vipsBox(const VImage& in, int r)
{
    std::vector<double> ones(size_t(2 * r + 1), 1.0);
    VImage m = VImage::new_matrix(2 * r + 1, 1, ones.data(), int(ones.size()));
    m.set("scale", double(2 * r + 1));
    return in.convsep(m, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
}

VImage vipsGuided(const VImage& p, const VImage& I, int r, double eps)
{
    VImage mI = vipsBox(I, r), mP = vipsBox(p, r), cI = vipsBox(I * I, r), cIp = vipsBox(I * p, r);
    VImage a = (cIp - mI * mP) / ((cI - mI * mI) + eps);
    VImage b = mP - a * mI;
    VImage q = vipsBox(a, r) * I + vipsBox(b, r);
    q = (q < 0.0).ifthenelse(std::vector<double>{0.0}, q);
    return (q > 1.0).ifthenelse(std::vector<double>{1.0}, q).cast(VIPS_FORMAT_FLOAT);
}

std::vector<float> vipsPixels(const VImage& img)
{
    size_t size = 0;
    void* data = img.write_to_memory(&size);
    std::vector<float> out(size / sizeof(float));
    std::memcpy(out.data(), data, size);
    g_free(data);
    return out;
}

void report(const char* what, const float* ours, const std::vector<float>& peer, int64_t count)
{
    double worst = 0;
    for (int64_t i = 0; i < std::min<int64_t>(count, int64_t(peer.size())); ++i)
        worst = std::max(worst, double(std::fabs(ours[i] - peer[size_t(i)])));
    std::printf("check %-28s libvips %s, largest difference %.2g\n", what,
                int64_t(peer.size()) == count ? "same size" : "OTHER SIZE", worst);
}
#endif

// Inputs are made on first use; every benchmark makes its own before timing.
void inputsReady()
{
    guide(true), guide(false), mask(true), mask(false);
}

void registerBoxMeans()
{
    for (int r : {8, 32}) {
        const std::string op = "boxMean2D r" + std::to_string(r);
        static std::vector<float> tmp(kPixels), out(kPixels);
        registerBench(op, "lithovanta", inputsReady, [r](Cores c) {
            onCores(c, [r] {
                const GrayFloatBuffer& in = guide(false);
                const float d = float(2 * r + 1);
                boxMeanRows(tmp.data(), in.data(), int64_t(kWidth), int64_t(kHeight), r, d);
                boxMeanColumns(out.data(), tmp.data(), int64_t(kWidth), int64_t(kHeight), r, d);
            });
        });
#ifdef LV_BENCH_HAVE_VIPS
        registerBench(op, "libvips", inputsReady, [r](Cores c) {
            vipsOnCores(c, [r] {
                VImage result = vipsBox(vipsGray(guide(false)), r);
                benchmark::DoNotOptimize(result.write(VImage::new_memory()));
            });
        });
#endif
    }
}

void registerGuidedFilter()
{
    for (bool small : {true, false}) {
        const std::string op = small ? "guidedFilter 1400x933 r8" : "guidedFilter 24MP r32";
        const int r = small ? 8 : 32;
        const uint64_t pixels = uint64_t(guide(small).count());
        registerBench(
            op, "lithovanta", inputsReady,
            [small, r](Cores c) {
                onCores(c, [small, r] { benchmark::DoNotOptimize(guidedFilter(mask(small), guide(small), r, 0.0001f)); });
            },
            pixels);
#ifdef LV_BENCH_HAVE_VIPS
        registerBench(
            op, "libvips", inputsReady,
            [small, r](Cores c) {
                vipsOnCores(c, [small, r] {
                    VImage q = vipsGuided(vipsGray(mask(small)), vipsGray(guide(small)), r, 0.0001);
                    benchmark::DoNotOptimize(q.write(VImage::new_memory()));
                });
            },
            pixels);
#endif
    }
}

// A picture of flat areas: a background strewn with discs of other colours,
// so that a fill on the background covers most of the picture around many
// holes.
const BenchImage& flatAreas()
{
    static const BenchImage img = [] {
        BenchImage b{kWidth, kHeight, std::vector<uint8_t>(kPixels * 4)};
        for (uint64_t i = 0; i < kPixels; ++i) {
            uint8_t* p = b.bytes.data() + 4 * i;
            p[0] = 40, p[1] = 90, p[2] = 160, p[3] = 255;
        }
        std::mt19937 rng(77);
        for (int k = 0; k < 1500; ++k) {
            const int64_t cx = rng() % kWidth, cy = rng() % kHeight, r = 10 + rng() % 70;
            if (cx < 300 && cy < 300) continue; // keep the seed's corner open
            const uint8_t colour = uint8_t(rng() % 200);
            for (int64_t y = std::max<int64_t>(0, cy - r); y < std::min<int64_t>(kHeight, cy + r + 1); ++y)
                for (int64_t x = std::max<int64_t>(0, cx - r); x < std::min<int64_t>(kWidth, cx + r + 1); ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
                        uint8_t* p = b.bytes.data() + 4 * (uint64_t(y) * kWidth + uint64_t(x));
                        p[0] = colour, p[1] = uint8_t(255 - colour), p[2] = 30, p[3] = 255;
                    }
        }
        return b;
    }();
    return img;
}

#ifdef LV_BENCH_HAVE_VIPS
// A libvips image of its own memory: drawing must not reach the shared picture
// (copy_memory would hand back the same memory).
VImage paintableCopy(const BenchImage& img)
{
    VImage out = VImage::new_memory();
    VImage::new_from_memory(const_cast<uint8_t*>(img.bytes.data()), img.bytes.size(), int(img.width),
                            int(img.height), 4, VIPS_FORMAT_UCHAR)
        .copy()
        .write(out);
    return out;
}
#endif

void registerMagicWand()
{
    static std::vector<uint8_t> wandMask(kPixels);
    registerBench("wand contiguous flat t0", "lithovanta", [] { flatAreas(); }, [](Cores c) {
        onCores(c, [] {
            benchmark::DoNotOptimize(magicWandFill(flatAreas().buffer(), 0, 0, 0, 0, true, wandMask.data()));
        });
    });
    registerBench("wand contiguous photo t24", "lithovanta", [] { opaquePhoto(); }, [](Cores c) {
        onCores(c, [] {
            benchmark::DoNotOptimize(magicWandFill(opaquePhoto().buffer(), 3000, 2000, 1, 24, true, wandMask.data()));
        });
    });
    registerBench("wand global photo t24", "lithovanta", [] { opaquePhoto(); }, [](Cores c) {
        onCores(c, [] {
            benchmark::DoNotOptimize(magicWandFill(opaquePhoto().buffer(), 3000, 2000, 1, 24, false, wandMask.data()));
        });
    });
#ifdef LV_BENCH_HAVE_VIPS
    // Drawn over on every run; kept alive past vips_shutdown on purpose.
    static VImage& canvas = *new VImage;
    registerBench(
        "wand contiguous flat t0", "libvips",
        [] { canvas = paintableCopy(flatAreas()); },
        [](Cores c) { vipsOnCores(c, [] { canvas.draw_flood({255, 0, 255, 255}, 0, 0, VImage::option()->set("equal", true)); }); });
    // Every pixel within 24 of the reference in all four bytes: |p − ref| ≤ t,
    // then all bands.
    registerBench("wand global photo t24", "libvips", [] { opaquePhoto(); }, [](Cores c) {
        vipsOnCores(c, [] {
            const WandReference ref = wandReferenceColor(opaquePhoto().buffer(), 3000, 2000, 1);
            VImage in = VImage::new_from_memory(const_cast<uint8_t*>(opaquePhoto().bytes.data()),
                                                opaquePhoto().bytes.size(), int(kWidth), int(kHeight), 4,
                                                VIPS_FORMAT_UCHAR);
            VImage near = (in - std::vector<double>{double(ref.red), double(ref.green), double(ref.blue), double(ref.alpha)})
                              .abs() <= 24.0;
            VImage all = near.bandbool(VIPS_OPERATION_BOOLEAN_AND);
            benchmark::DoNotOptimize(all.write(VImage::new_memory()));
        });
    });
#endif
}

void registerContentFill()
{
    static BenchImage work;
    for (int radius : {150, 400}) {
        auto mask = std::make_shared<std::vector<uint8_t>>(kPixels, 0);
        uint64_t hole = 0;
        for (int64_t y = 0; y < int64_t(kHeight); ++y)
            for (int64_t x = 0; x < int64_t(kWidth); ++x)
                if ((x - 2500) * (x - 2500) + (y - 1800) * (y - 1800) <= int64_t(radius) * radius) {
                    (*mask)[uint64_t(y) * kWidth + uint64_t(x)] = 255;
                    ++hole;
                }
        // Throughput counts the filled pixels.
        registerBench(
            "contentFill hole " + std::to_string(hole / 1000) + "k", "lithovanta", [] { work = opaquePhoto(); },
            [mask](Cores c) {
                onCores(c, [&] { benchmark::DoNotOptimize(synthesizeContentFill(work.buffer(), mask->data(), kWidth)); });
            },
            hole);
    }
}

void checkPeers()
{
#ifdef LV_BENCH_HAVE_VIPS
    {
        std::vector<float> tmp(kPixels), out(kPixels);
        boxMeanRows(tmp.data(), guide(false).data(), int64_t(kWidth), int64_t(kHeight), 8, 17.0f);
        boxMeanColumns(out.data(), tmp.data(), int64_t(kWidth), int64_t(kHeight), 8, 17.0f);
        report("boxMean2D r8", out.data(), vipsPixels(vipsBox(vipsGray(guide(false)), 8)), int64_t(kPixels));
    }
    {
        auto q = guidedFilter(mask(true), guide(true), 8, 0.0001f);
        report("guidedFilter 1400x933 r8", q->data(),
               vipsPixels(vipsGuided(vipsGray(mask(true)), vipsGray(guide(true)), 8, 0.0001)), q->count());
    }
    {
        std::vector<uint8_t> ours(kPixels);
        const int64_t n = magicWandFill(flatAreas().buffer(), 0, 0, 0, 0, true, ours.data());
        VImage canvas = paintableCopy(flatAreas());
        canvas.draw_flood({255, 0, 255, 255}, 0, 0, VImage::option()->set("equal", true));
        size_t size = 0;
        auto* px = static_cast<uint8_t*>(canvas.write_to_memory(&size));
        int64_t differ = 0;
        for (uint64_t i = 0; i < kPixels; ++i) {
            const bool filled = px[4 * i] == 255 && px[4 * i + 1] == 0 && px[4 * i + 2] == 255;
            differ += filled != (ours[i] == 255);
        }
        g_free(px);
        std::printf("check %-28s %lld pixels selected (%.0f%%), %lld differ from libvips' flood\n",
                    "wand contiguous flat t0", (long long)n, 100.0 * double(n) / double(kPixels), (long long)differ);
    }
#endif
    std::vector<uint8_t> m(kPixels);
    std::printf("check %-28s %lld pixels selected\n", "wand contiguous photo t24",
                (long long)magicWandFill(opaquePhoto().buffer(), 3000, 2000, 1, 24, true, m.data()));
}

const Registrar registrar([] {
    registerBoxMeans();
    registerGuidedFilter();
    registerMagicWand();
    registerContentFill();
    // Runs first (after libvips is started in main), once.
    benchmark::RegisterBenchmark("checks against peers", [](benchmark::State& state) {
        for (auto _ : state) checkPeers();
    })->Iterations(1);
});

} // namespace
} // namespace lv::bench
