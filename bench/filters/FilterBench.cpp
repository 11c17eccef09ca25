// Every filter kind rendered whole (renderFilterJob: the working copy, the
// recipe, the result image) on a 6000 × 4000 picture, on one core and on all
// cores, beside the closest peer in the same run: libvips's gaussblur and
// sharpen, ImageMagick (MagickCore, in process) for motion blur, noise,
// vignette and both dithers, OpenCV's undistort for the lens correction and
// its Telea inpainting as a speed reference for Content-Aware Fill. The peers
// do kindred work, not the same function: ImageMagick's motion blur is one
// sided, its vignette blurs an ellipse, libvips sharpens a lightness channel.
//
// The "apply" group renders each blur on its working image (the picture with
// the blur's margin) cut from a reserve grown twice as far, as an edit holds
// it, beside the same pixels packed tightly ("whole").
//
// The "preview" group times one slider step the way the panel sees it: the
// kind on its preview source (a 2048 × 1365 copy for the reduced kinds, the
// picture itself for the full-size ones, given here as a 2048-pixel layer),
// on one and on two cores; "preview-amount-drag" the steps of an amount drag
// of Tonal Contrast and Bloom, which keep their blur from step to step;
// "preview-on-empty-layer" a Vignette laid over a layer without pixels.

#include "BenchReport.h"

#include "filters/engine/FilterRenderer.h"
#include "platform/base/Parallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifdef LV_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif
#ifdef LV_BENCH_HAVE_MAGICK
#include <magick/MagickCore.h>
#endif
#ifdef LV_BENCH_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/photo.hpp>
#endif

namespace {

using namespace lv;

constexpr int width = 6000, height = 4000;
constexpr int64_t pixels = int64_t(width) * height;

// A smooth, noisy, opaque picture, like a photograph.
gfx::ImageRef makePicture(int w, int h)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    uint32_t noise = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bitmap->row(y);
        for (int x = 0; x < w; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28) - 8;
            const double u = double(x) / w, v = double(y) / h;
            row[4 * x] = uint8_t(std::clamp(int(128 + 100 * std::sin(9 * u + 2 * v)) + n, 0, 255));
            row[4 * x + 1] = uint8_t(std::clamp(int(120 + 90 * std::cos(7 * v - 3 * u)) + n, 0, 255));
            row[4 * x + 2] = uint8_t(std::clamp(int(110 + 80 * std::sin(5 * (u + v))) + n, 0, 255));
            row[4 * x + 3] = 255;
        }
    }
    return std::move(*bitmap).intoImage();
}

const gfx::ImageRef& picture()
{
    static const gfx::ImageRef shared = makePicture(width, height);
    return shared;
}

// The picture's preview source: 2048 × 1365, the scale the edit renders at.
const PreviewSource& previewSource()
{
    static const PreviewSource shared = *preparePreviewSource(
        FilterKind::gaussianBlur, picture(), LayerTransform{{0, 0}, {double(width), double(height)}, 0, false, false, LayerSampling::high});
    return shared;
}

const gfx::ImageRef& smallPicture()
{
    static const gfx::ImageRef shared = makePicture(2048, 1365);
    return shared;
}

// A 200 × 150 hole in the middle, as a selection in document pixels.
SelectionClip hole()
{
    auto coverage = gfx::Bitmap::make(200, 150, gfx::PixelFormat::gray8);
    for (int y = 0; y < 150; ++y) std::memset(coverage->row(y), 255, 200);
    return SelectionClip{gfx::IntRect{2900, 1925, 200, 150}, std::move(*coverage).intoImage()};
}

struct Kind {
    const char* name;
    FilterKind kind;
    std::function<void(FilterSettings&)> settings;
};

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> all = {
        {"gaussian-r10", FilterKind::gaussianBlur, [](FilterSettings& s) { s.radius = 10; }},
        {"motion-d100", FilterKind::motionBlur, [](FilterSettings& s) { s.distance = 100, s.angle = 30; }},
        {"noise", FilterKind::addNoise, [](FilterSettings& s) { s.amount = 25; }},
        {"vignette", FilterKind::vignette, [](FilterSettings&) {}},
        {"bloom", FilterKind::bloomGlow, [](FilterSettings&) {}},
        {"dither-floyd", FilterKind::dither, [](FilterSettings& s) { s.dither.style = DitherStyle::floydSteinberg, s.dither.pixelSize = 1; }},
        {"dither-bayer8", FilterKind::dither, [](FilterSettings& s) { s.dither.style = DitherStyle::bayer8, s.dither.pixelSize = 1; }},
        {"tonal", FilterKind::tonalContrast, [](FilterSettings&) {}},
        {"lens", FilterKind::lensCorrection, [](FilterSettings& s) { s.distortion = 60; }},
        {"content-fill", FilterKind::contentAwareFill, [](FilterSettings&) {}},
        {"exposure", FilterKind::exposure, [](FilterSettings& s) { s.exposure.exposure = 0.7; }},
        {"curves", FilterKind::curves, [](FilterSettings& s) { s.curves.channels[0] = {{0, 0}, {128, 150}, {255, 255}}; }},
        {"gradient-map", FilterKind::gradientMap, [](FilterSettings&) {}},
        {"grain", FilterKind::grain, [](FilterSettings&) {}},
        {"black-white", FilterKind::blackWhite, [](FilterSettings&) {}},
        {"color-balance", FilterKind::colorBalance, [](FilterSettings& s) { s.colorBalance.midCyanRed = 30; }},
    };
    return all;
}

FilterJob jobFor(const Kind& k, const gfx::ImageRef& image, double scale)
{
    FilterJob job;
    job.kind = k.kind;
    job.image = image;
    k.settings(job.settings);
    job.scale = scale;
    job.seed = 7;
    job.mapping = gfx::AffineTransform::scale(1 / scale, 1 / scale);
    if (k.kind == FilterKind::contentAwareFill) job.selection = hole();
    return job;
}

// Renders the job whole at each iteration, on at most `threads` cores.
void renderRepeatedly(benchmark::State& state, int threads, const FilterJob& job)
{
    for (auto _ : state) {
        FilterResult result = unexpected(FilterError::render());
        lv::withMaxConcurrency(threads, [&] { result = renderFilterJob(job); });
        if (!result) state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(job.image->width()) * job.image->height());
}

void ours(benchmark::State& state, int threads, const Kind* k) { renderRepeatedly(state, threads, jobFor(*k, picture(), 1)); }

// A slider step has a frame to show its preview in: besides the mean, each
// step's wall time is kept, and the median and the 99th percentile are
// reported (a person sees the slow steps), with the processor time a step
// takes on every thread of the process (what the load cannot inflate).
// "amount-drag": the steps of a drag of the amount slider of one edit, whose
// jobs share the edit's memo (what a step leaves for the next); the plain
// group renders every step afresh, as a drag of the radius must.
// "on-empty-layer": a Vignette begun on a layer without pixels, which lays
// its colour over the transparent preview source within the canvas.
void previewStep(benchmark::State& state, int threads, const Kind* k, bool amountDrag, bool emptyLayer)
{
    const bool full = previewsAtFullSize(k->kind);
    FilterJob job = full ? jobFor(*k, smallPicture(), 1) : jobFor(*k, previewSource().image, previewSource().scale);
    if (amountDrag) job.memo = makeFilterStepMemo();
    if (emptyLayer) {
        static const gfx::ImageRef transparent =
            std::move(*gfx::Bitmap::make(previewSource().image->width(), previewSource().image->height(),
                                         gfx::PixelFormat::rgba8Premultiplied))
                .intoImage();
        job.image = transparent;
        job.canvas = gfx::Rect(0, 0, width, height);
    }
    std::vector<double> steps;
    double processor = 0;
    for (auto _ : state) {
        if (amountDrag) {
            const double step = double(steps.size() % 2);
            job.settings.tonalAmount = 50 + step;
            job.settings.bloomAmount = 40 + step;
        }
        FilterResult result = unexpected(FilterError::render());
        const double cpuStart = bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        lv::withMaxConcurrency(threads, [&] { result = renderFilterJob(job); });
        steps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        processor += bench::processCpuSeconds() - cpuStart;
        if (!result) state.SkipWithError(result.error().message.c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(job.image->width()) * job.image->height());
    if (steps.empty()) return;
    std::sort(steps.begin(), steps.end());
    const auto at = [&](double q) { return steps[std::min(steps.size() - 1, size_t(q * double(steps.size())))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["cpu_ms"] = 1000 * processor / double(steps.size());
}

// Apply of a blur renders the edit's working image: the picture with the
// blur's margin, cut from a reserve grown twice as far (its rows lie apart by
// the reserve's width). "whole" renders the same pixels packed tightly, as a
// working image drawn to its own size.
const gfx::ImageRef& workingImage(int margin, bool cut)
{
    static std::map<std::pair<int, bool>, gfx::ImageRef> made;
    gfx::ImageRef& image = made[{margin, cut}];
    if (image) return image;
    const int reserveMargin = cut ? 2 * margin : margin;
    auto reserve = gfx::Bitmap::make(width + 2 * reserveMargin, height + 2 * reserveMargin, gfx::PixelFormat::rgba8Premultiplied);
    const gfx::PixelView src = picture()->pixels();
    for (int y = 0; y < height; ++y)
        std::memcpy(reserve->row(y + reserveMargin) + 4 * reserveMargin, src.row(uint64_t(y)), size_t(width) * 4);
    image = std::move(*reserve).intoImage();
    if (cut)
        image = *image->cropped({margin, margin, width + 2 * margin, height + 2 * margin});
    return image;
}

void apply(benchmark::State& state, int threads, const Kind* k, bool cut)
{
    FilterJob probe = jobFor(*k, picture(), 1);
    const int margin = int(std::ceil(requiredMargin(k->kind, sanitizedFilterSettings(probe.settings))));
    renderRepeatedly(state, threads, jobFor(*k, workingImage(margin, cut), 1));
}

void memoryCopy(benchmark::State& state, int threads)
{
    const gfx::PixelView src = picture()->pixels();
    std::vector<uint8_t> work(size_t(pixels) * 4);
    for (auto _ : state) {
        lv::withMaxConcurrency(threads, [&] {
            lv::parallelFor(0, height, 64, [&](int64_t y0, int64_t y1) {
                std::memcpy(work.data() + size_t(y0) * width * 4, src.row(uint64_t(y0)), size_t(y1 - y0) * width * 4);
            });
        });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

// ---- Peers ----

#ifdef LV_BENCH_HAVE_VIPS
template <class Operation>
void vipsPeer(benchmark::State& state, int threads, Operation operation)
{
    vips_concurrency_set(threads);
    const gfx::PixelView src = picture()->pixels();
    std::vector<uint8_t> work(size_t(pixels) * 4);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(src.data, size_t(pixels) * 4, width, height, 4, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        VipsImage* target = vips_image_new_from_memory(work.data(), work.size(), width, height, 4, VIPS_FORMAT_UCHAR);
        if (operation(in, &out) || vips_image_write(out, target)) state.SkipWithError("vips");
        g_object_unref(in);
        if (out) g_object_unref(out);
        g_object_unref(target);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
#endif

#ifdef LV_BENCH_HAVE_MAGICK
template <class Operation>
void magickPeer(benchmark::State& state, int threads, Operation operation)
{
    static const bool started = [] {
        MagickCoreGenesis("lv_filters_bench", MagickFalse);
        return true;
    }();
    (void)started;
    SetMagickResourceLimit(ThreadResource, static_cast<MagickSizeType>(threads));
    const gfx::PixelView src = picture()->pixels();
    for (auto _ : state) {
        ExceptionInfo* e = AcquireExceptionInfo();
        Image* in = ConstituteImage(width, height, "RGBA", CharPixel, src.data, e);
        Image* out = operation(in, e);
        if (!out) state.SkipWithError("magick");
        if (out && out != in) DestroyImage(out);
        DestroyImage(in);
        DestroyExceptionInfo(e);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
#endif

#ifdef LV_BENCH_HAVE_OPENCV
template <class Operation>
void opencvPeer(benchmark::State& state, int threads, Operation operation)
{
    cv::setNumThreads(threads);
    const gfx::PixelView src = picture()->pixels();
    const cv::Mat in(height, width, CV_8UC4, const_cast<uint8_t*>(src.data));
    for (auto _ : state) {
        cv::Mat out;
        operation(in, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}
#endif

void registerPeers(const std::string& t, int threads)
{
    const auto add = [&](const std::string& subject, auto&& function) {
        benchmark::RegisterBenchmark(("filters/" + subject + "/peer" + t).c_str(), function)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    (void)add;
    (void)threads;
#ifdef LV_BENCH_HAVE_VIPS
    add("gaussian-r10", [threads](benchmark::State& s) {
        vipsPeer(s, threads, [](VipsImage* in, VipsImage** out) { return vips_gaussblur(in, out, 10.0, nullptr); });
    });
    add("tonal", [threads](benchmark::State& s) {
        vipsPeer(s, threads, [](VipsImage* in, VipsImage** out) {
            // sharpen works on the lightness of an sRGB image (its alpha is carried along)
            VipsImage* srgb = nullptr;
            const int failed = vips_copy(in, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) ||
                               vips_sharpen(srgb, out, "sigma", 16.0, nullptr);
            if (srgb) g_object_unref(srgb);
            return failed;
        });
    });
#endif
#ifdef LV_BENCH_HAVE_MAGICK
    add("motion-d100", [threads](benchmark::State& s) {
        magickPeer(s, threads, [](Image* in, ExceptionInfo* e) { return MotionBlurImage(in, 0, 100 * 0.2886751345948129, 30, e); });
    });
    add("noise", [threads](benchmark::State& s) {
        magickPeer(s, threads, [](Image* in, ExceptionInfo* e) { return AddNoiseImage(in, UniformNoise, e); });
    });
    add("vignette", [threads](benchmark::State& s) {
        magickPeer(s, threads, [](Image* in, ExceptionInfo* e) { return VignetteImage(in, 0, 60, 600, 400, e); });
    });
    add("dither-floyd", [threads](benchmark::State& s) {
        magickPeer(s, threads, [](Image* in, ExceptionInfo* e) {
            static Image* palette = [e] {
                const uint8_t bw[8] = {0, 0, 0, 255, 255, 255, 255, 255};
                return ConstituteImage(2, 1, "RGBA", CharPixel, bw, e);
            }();
            QuantizeInfo* q = AcquireQuantizeInfo(nullptr);
            q->dither = MagickTrue;
            q->dither_method = FloydSteinbergDitherMethod;
            RemapImage(q, in, palette);
            DestroyQuantizeInfo(q);
            return in;
        });
    });
    add("dither-bayer8", [threads](benchmark::State& s) {
        magickPeer(s, threads, [](Image* in, ExceptionInfo* e) {
            OrderedPosterizeImage(in, "o8x8,2", e);
            return in;
        });
    });
#endif
#ifdef LV_BENCH_HAVE_OPENCV
    add("lens", [threads](benchmark::State& s) {
        opencvPeer(s, threads, [](const cv::Mat& in, cv::Mat& out) {
            const double r = std::hypot(width / 2.0, height / 2.0);
            const cv::Matx33d camera(r, 0, width / 2.0 - 0.5, 0, r, height / 2.0 - 0.5, 0, 0, 1);
            const cv::Vec<double, 5> distortion(-0.6 * 0.35, 0, 0, 0, 0);
            cv::undistort(in, out, camera, distortion);
        });
    });
    add("content-fill", [threads](benchmark::State& s) {
        opencvPeer(s, threads, [](const cv::Mat& in, cv::Mat& out) {
            static const cv::Mat mask = [] {
                cv::Mat m = cv::Mat::zeros(height, width, CV_8UC1);
                m(cv::Rect(2900, 1925, 200, 150)).setTo(255);
                return m;
            }();
            cv::Mat rgb;
            cv::cvtColor(in, rgb, cv::COLOR_RGBA2RGB);
            cv::inpaint(rgb, mask, out, 3, cv::INPAINT_TELEA);
        });
    });
#endif
}

} // namespace

int main(int argc, char** argv)
{
#ifdef LV_BENCH_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);
#endif
    const int all = lv::parallelConcurrency();
    for (int threads : {1, all}) {
        const std::string t = "/threads:" + std::to_string(threads);
        benchmark::RegisterBenchmark(("filters/copy/memcpy" + t).c_str(), memoryCopy, threads)
            ->UseRealTime()->Unit(benchmark::kMillisecond);
        for (const Kind& k : kinds())
            benchmark::RegisterBenchmark(("filters/" + std::string(k.name) + "/ours" + t).c_str(), ours, threads, &k)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
        registerPeers(t, threads);
        for (const Kind& k : kinds()) {
            if (requiredMargin(k.kind, FilterSettings{}) <= 0) continue;
            for (const bool cut : {true, false})
                benchmark::RegisterBenchmark(("apply/" + std::string(k.name) + (cut ? "/ours" : "/whole") + t).c_str(),
                                             apply, threads, &k, cut)
                    ->UseRealTime()->Unit(benchmark::kMillisecond);
        }
    }
    for (const Kind& k : kinds()) {
        if (k.kind == FilterKind::contentAwareFill) continue; // shows progress instead
        for (int threads : {1, 2})
            benchmark::RegisterBenchmark(("preview/" + std::string(k.name) + "/ours/threads:" + std::to_string(threads)).c_str(),
                                         previewStep, threads, &k, false, false)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
        if (k.kind == FilterKind::vignette)
            benchmark::RegisterBenchmark(("preview-on-empty-layer/" + std::string(k.name) + "/ours/threads:2").c_str(),
                                         previewStep, 2, &k, false, true)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
        if (k.kind == FilterKind::tonalContrast || k.kind == FilterKind::bloomGlow)
            benchmark::RegisterBenchmark(("preview-amount-drag/" + std::string(k.name) + "/ours/threads:2").c_str(), previewStep,
                                         2, &k, true, false)
                ->UseRealTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    lv::bench::RatioReporter reporter("ours", "peer", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
#ifdef LV_BENCH_HAVE_VIPS
    vips_shutdown();
#endif
    return 0;
}
