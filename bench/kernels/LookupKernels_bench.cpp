// Channel curves, colour cube and histogram. On an opaque picture the channel
// curves are a per-band byte lookup and the channel histograms are plain
// per-band counts, which libvips computes too (maplut, hist_find); the cube
// has no peer there.
#include "KernelBench.h"
#include "BenchReport.h"

#include "kernels/color/LookupKernels.h"
#include "platform/base/Parallel.h"

#include <cmath>
#include <cstring>
#include <mutex>

#ifdef LV_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace lv::bench {
namespace {

using namespace lv::kernels;

// A Levels-like curve per channel: black and white points and a gamma.
const ChannelTables& curves()
{
    static const ChannelTables t = [] {
        ChannelTables c;
        const double gamma[3] = {1.4, 0.8, 1.1};
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i) {
                const double x = std::clamp((i - 12.0) / (240.0 - 12.0), 0.0, 1.0);
                c[256 * ch + i] = static_cast<float>(std::pow(x, 1.0 / gamma[ch]));
            }
        return c;
    }();
    return t;
}

// A hue-rotating cube of 33³ entries, like a Hue/Saturation cube.
const std::vector<float>& hueCube()
{
    static const std::vector<float> cube = [] {
        const int n = 33;
        std::vector<float> c(size_t(4) * n * n * n);
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    float* e = c.data() + 4 * (r + n * g + n * n * b);
                    const float R = r / 32.0f, G = g / 32.0f, B = b / 32.0f;
                    e[0] = 0.8f * G + 0.2f * R, e[1] = 0.8f * B + 0.2f * G, e[2] = 0.8f * R + 0.2f * B, e[3] = 1;
                }
        return c;
    }();
    return cube;
}

void runCurves()
{
    forChunks(kPixels, [](uint64_t first, uint64_t n) { applyChannelLUTs(workPicture().bytes.data() + 4 * first, n, curves()); });
}

HistogramBins runHistogram(const BenchImage& img)
{
    HistogramBins total{};
    std::mutex lock;
    forChunks(kPixels, [&](uint64_t first, uint64_t n) {
        HistogramBins part{};
        accumulateHistogram(img.bytes.data() + 4 * first, nullptr, n, part);
        std::lock_guard guard(lock);
        for (size_t i = 0; i < total.size(); ++i) total[i] += part[i];
    });
    return total;
}

#ifdef LV_BENCH_HAVE_VIPS
void vipsConcurrency(Cores c)
{
    vips_concurrency_set(c == Cores::one ? 1 : lv::bench::availableCores());
}

VipsImage* wrap(const BenchImage& img)
{
    return vips_image_new_from_memory(img.bytes.data(), img.bytes.size(), int(img.width), int(img.height), 4,
                                      VIPS_FORMAT_UCHAR);
}

// The byte table that our curves give opaque pixels, as a 256 × 1 four-band
// lookup image (alpha maps to itself).
std::vector<uint8_t> vipsLutBytes()
{
    std::vector<uint8_t> ramp(256 * 4);
    for (int i = 0; i < 256; ++i) ramp[4 * i] = ramp[4 * i + 1] = ramp[4 * i + 2] = uint8_t(i), ramp[4 * i + 3] = 255;
    applyChannelLUTs(ramp.data(), 256, curves());
    for (int i = 0; i < 256; ++i) ramp[4 * i + 3] = uint8_t(i);
    return ramp;
}

void vipsCurves(Cores c)
{
    static const std::vector<uint8_t> lutBytes = vipsLutBytes();
    vipsConcurrency(c);
    VipsImage* in = wrap(opaquePhoto());
    VipsImage* lut = vips_image_new_from_memory(lutBytes.data(), lutBytes.size(), 256, 1, 4, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    if (vips_maplut(in, &out, lut, nullptr) == 0) {
        BenchImage& dest = workPicture();
        VipsImage* target = vips_image_new_from_memory(dest.bytes.data(), dest.bytes.size(), int(kWidth),
                                                       int(kHeight), 4, VIPS_FORMAT_UCHAR);
        if (vips_image_write(out, target) != 0) std::fprintf(stderr, "vips: %s\n", vips_error_buffer());
        g_object_unref(target);
        g_object_unref(out);
    }
    g_object_unref(lut);
    g_object_unref(in);
}

void vipsHistogram(Cores c)
{
    vipsConcurrency(c);
    VipsImage* in = wrap(opaquePhoto());
    VipsImage* hist = nullptr;
    if (vips_hist_find(in, &hist, nullptr) == 0) g_object_unref(hist);
    g_object_unref(in);
}
#endif

const Registrar registrar([] {
    registerBench("channelLUTs-opaque", "lithovanta", [] { restoreWorkPicture(opaquePhoto()); },
                  [](Cores c) { onCores(c, runCurves); });
    registerBench("channelLUTs-cutout", "lithovanta", [] { restoreWorkPicture(cutoutPhoto()); },
                  [](Cores c) { onCores(c, runCurves); });
    registerBench("channelLUTs-soft", "lithovanta", [] { restoreWorkPicture(softPhoto()); },
                  [](Cores c) { onCores(c, runCurves); });
    registerBench("histogram-soft", "lithovanta", nullptr,
                  [](Cores c) { onCores(c, [] { benchmark::DoNotOptimize(runHistogram(softPhoto())); }); });
    registerBench("colorCube33-opaque", "lithovanta", [] { restoreWorkPicture(opaquePhoto()); }, [](Cores c) {
        onCores(c, [] {
            forChunks(kPixels, [](uint64_t first, uint64_t n) {
                applyColorCubeLUT(workPicture().bytes.data() + 4 * first, n, hueCube(), 33);
            });
        });
    });
    registerBench("colorCube33-soft", "lithovanta", [] { restoreWorkPicture(softPhoto()); }, [](Cores c) {
        onCores(c, [] {
            forChunks(kPixels, [](uint64_t first, uint64_t n) {
                applyColorCubeLUT(workPicture().bytes.data() + 4 * first, n, hueCube(), 33);
            });
        });
    });
    registerBench("colorCube33-cutout", "lithovanta", [] { restoreWorkPicture(cutoutPhoto()); }, [](Cores c) {
        onCores(c, [] {
            forChunks(kPixels, [](uint64_t first, uint64_t n) {
                applyColorCubeLUT(workPicture().bytes.data() + 4 * first, n, hueCube(), 33);
            });
        });
    });
    registerBench("histogram-opaque", "lithovanta", nullptr,
                  [](Cores c) { onCores(c, [] { benchmark::DoNotOptimize(runHistogram(opaquePhoto())); }); });
    registerBench("histogram-cutout", "lithovanta", nullptr,
                  [](Cores c) { onCores(c, [] { benchmark::DoNotOptimize(runHistogram(cutoutPhoto())); }); });
#ifdef LV_BENCH_HAVE_VIPS
    registerBench("channelLUTs-opaque", "vips-maplut", nullptr, vipsCurves);
    registerBench("histogram-opaque", "vips-hist_find", nullptr, vipsHistogram);
#endif
});

} // namespace
} // namespace lv::bench
