// Buffer and alpha kernels. No peer computes these exact functions; libvips'
// unpremultiply divides in floating point and keeps alpha, so it is not set
// beside them.
#include "KernelBench.h"
#include "platform/gfx/PixelView.h"

#include "kernels/buffers/BufferKernels.h"

#include <cstring>

namespace lv::bench {
namespace {

using namespace lv::kernels;

const Registrar registrar([] {
    registerBench("clampColorToAlpha", "lithovanta", [] { restoreWorkPicture(cutoutPhoto()); }, [](Cores c) {
        onCores(c, [] {
            forChunks(kPixels, [](uint64_t first, uint64_t n) { clampColorToAlpha(workPicture().bytes.data() + 4 * first, n); });
        });
    });
    registerBench("opaquePixelBounds", "lithovanta", nullptr, [](Cores c) {
        onCores(c, [] {
            forRowBands(kHeight, [](uint64_t y, uint64_t rows) {
                const BenchImage& img = cutoutPhoto();
                const gfx::PixelView band{img.bytes.data() + y * 4 * kWidth, kWidth, rows, 4 * kWidth};
                benchmark::DoNotOptimize(opaquePixelBounds(band));
            });
        });
    });
    registerBench("unpremultiplyToOpaque", "lithovanta", [] { restoreWorkPicture(cutoutPhoto()); }, [](Cores c) {
        onCores(c, [] {
            forRowBands(kHeight, [](uint64_t y, uint64_t rows) { unpremultiplyToOpaque(rowBand(workPicture().buffer(), y, rows)); });
        });
    });
    registerBench("unpremultiplyToOpaque-soft", "lithovanta", [] { restoreWorkPicture(softPhoto()); }, [](Cores c) {
        onCores(c, [] {
            forRowBands(kHeight, [](uint64_t y, uint64_t rows) { unpremultiplyToOpaque(rowBand(workPicture().buffer(), y, rows)); });
        });
    });
    registerBench("applyMaskAsAlpha", "lithovanta", [] { restoreWorkPicture(opaquePhoto()); }, [](Cores c) {
        onCores(c, [] {
            forRowBands(kHeight, [](uint64_t y, uint64_t rows) {
                applyMaskAsAlpha(rowBand(workPicture().buffer(), y, rows), softMask().data() + y * kWidth, kWidth);
            });
        });
    });
    registerBench("extractAlphaChannel", "lithovanta", nullptr, [](Cores c) {
        static std::vector<uint8_t> gray(kPixels);
        onCores(c, [] {
            forRowBands(kHeight, [](uint64_t y, uint64_t rows) {
                const BenchImage& img = cutoutPhoto();
                const gfx::PixelView band{img.bytes.data() + y * 4 * kWidth, kWidth, rows, 4 * kWidth};
                extractAlphaChannel(band, gray.data() + y * kWidth, kWidth);
            });
        });
    });
});

} // namespace
} // namespace lv::bench
