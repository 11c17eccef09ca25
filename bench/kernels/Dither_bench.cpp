// Dithering, with ImageMagick (MagickCore, in process) as a reference point:
// its ordered dither (o8x8, two levels per channel) and its Floyd–Steinberg
// remap to black and white work per channel in 16-bit quanta, so they are
// kindred operations rather than the same function.
#include "KernelBench.h"

#include "kernels/dither/DitherKernels.h"
#include "platform/base/Parallel.h"

#include <cstring>

#ifdef LV_BENCH_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif

namespace lv::bench {
namespace {

using namespace lv::kernels;

void dither(Cores c, DitherStyle style)
{
    onCores(c, [style] {
        DitherParams p;
        p.style = style;
        p.cellSize = 6;
        p.angle = 0.785f;
        p.dots = 0.5f;
        p.wobble = 1.5f;
        benchmark::DoNotOptimize(renderDither(workPicture().buffer(), p));
    });
}

#ifdef LV_BENCH_HAVE_MAGICK
Image* magickImage = nullptr;
Image* magickPalette = nullptr;

void magickThreads(Cores c)
{
    SetMagickResourceLimit(ThreadResource, c == Cores::one ? 1 : static_cast<MagickSizeType>(parallelConcurrency()));
}

void prepareMagick()
{
    static bool started = [] {
        MagickCoreGenesis("lv_kernels_bench", MagickFalse);
        return true;
    }();
    (void)started;
    ExceptionInfo* e = AcquireExceptionInfo();
    if (magickImage) DestroyImage(magickImage);
    const BenchImage& img = opaquePhoto();
    magickImage = ConstituteImage(img.width, img.height, "RGBA", CharPixel, img.bytes.data(), e);
    if (!magickPalette) {
        const uint8_t bw[8] = {0, 0, 0, 255, 255, 255, 255, 255};
        magickPalette = ConstituteImage(2, 1, "RGBA", CharPixel, bw, e);
    }
    DestroyExceptionInfo(e);
}

void magickOrdered(Cores c)
{
    magickThreads(c);
    ExceptionInfo* e = AcquireExceptionInfo();
    OrderedPosterizeImage(magickImage, "o8x8,2", e);
    DestroyExceptionInfo(e);
}

void magickFloyd(Cores c)
{
    magickThreads(c);
    QuantizeInfo* q = AcquireQuantizeInfo(nullptr);
    q->dither = MagickTrue;
    q->dither_method = FloydSteinbergDitherMethod;
    RemapImage(q, magickImage, magickPalette);
    DestroyQuantizeInfo(q);
}
#endif

const Registrar registrar([] {
    registerBench("dither-floydSteinberg", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { dither(c, DitherStyle::floydSteinberg); });
    registerBench("dither-atkinson", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { dither(c, DitherStyle::atkinson); });
    registerBench("dither-bayer8", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { dither(c, DitherStyle::bayer8); });
    registerBench("dither-dots", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { dither(c, DitherStyle::dots); });
    registerBench("dither-scanlines", "lithovanta", [] { restoreWorkPicture(); }, [](Cores c) { dither(c, DitherStyle::scanlines); });
#ifdef LV_BENCH_HAVE_MAGICK
    registerBench("dither-floydSteinberg", "magick-remap", prepareMagick, magickFloyd);
    registerBench("dither-bayer8", "magick-o8x8", prepareMagick, magickOrdered);
#endif
});

} // namespace
} // namespace lv::bench
