// Recognition's speed on a 24-megapixel photo-like picture with a textured
// subject, on 2 cores and on all:
// - Select Subject's work: the picture reduced, its foreground found (never
//   from the cache), brought to full size along the picture's edges,
//   outlined (goal: ≤ 2 s on 2 cores);
// - the same on a 24-megapixel picture with no subject, a plain texture,
//   answered "no subject" (goal: no slower than a found subject);
// - an Object click after the first (the instances come from the cache;
//   goal ≤ 0.5 s on 2 cores);
// - the graph cut on the reduced copy, ours (colour, texture and edges)
//   against OpenCV's grabCut (colour alone), from the same seeds and for as
//   many passes (goal: no more than 1.5× its time, for the texture axis);
// - the mask refinement's guided filter at full size, ours against OpenCV's
//   ximgproc::guidedFilter (gray guide, same radius and regularisation;
//   goal ≥ 1×).
// Ends with a table of megapixels per second and our speed over the peer's.

#include "BenchReport.h"

#include "detail/SegmentationCut.h"
#include "kernels/masks/GrayMaskFilter.h"
#include "platform/base/Parallel.h"
#include "recognition/Composites.h"
#include "recognition/SubjectRemoval.h"
#include "selection/MaskOutlines.h"
#include "selection/ObjectSelection.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <algorithm>
#include <thread>

namespace lv {
namespace {

constexpr int width = 6000, height = 4000;
constexpr int guidedRadius = 8;

const test::Composite& picture()
{
    static const test::Composite c = test::makeComposite(width, height, {{3600, 1900, 1300, 1100, 200, 60, 50}});
    return c;
}

// The composite's field alone: nothing stands out.
const test::Composite& plainPicture()
{
    static const test::Composite c = test::makeComposite(width, height, {});
    return c;
}

void setThreads(int threads) { cv::setNumThreads(threads); }

// Select Subject's work without the caches, which would answer every pass
// after the first.
void subjectOf(benchmark::State& state, const gfx::ImageRef& image, bool expectSubject)
{
    auto reduced = recognition::reducePicture(image->pixels());
    if (!reduced) return state.SkipWithError("no reduced copy");
    auto instances = recognition::findForegroundInstances(*reduced);
    if (!instances) {
        if (expectSubject) state.SkipWithError(instances.error().message.c_str());
        return;
    }
    if (!expectSubject) return state.SkipWithError("a subject was found on a plain picture");
    std::vector<uint8_t> all(instances->labels.size());
    std::transform(instances->labels.begin(), instances->labels.end(), all.begin(),
                   [](uint8_t label) { return label ? uint8_t(255) : uint8_t(0); });
    auto mask = recognition::upsampleAlongEdges(all, *reduced, *image);
    if (!mask) return state.SkipWithError(mask.error().message.c_str());
    auto outline = thresholdOutlinePath(**mask, ThresholdRule{});
    benchmark::DoNotOptimize(outline);
}

void selectSubject(benchmark::State& state, int threads)
{
    setThreads(threads);
    const gfx::ImageRef image = picture().image;
    for (auto _ : state) withMaxConcurrency(threads, [&] { subjectOf(state, image, true); });
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void selectNoSubject(benchmark::State& state, int threads)
{
    setThreads(threads);
    const gfx::ImageRef image = plainPicture().image;
    for (auto _ : state) withMaxConcurrency(threads, [&] { subjectOf(state, image, false); });
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

// The cut's inputs on the reduced copy: its features as the recognition
// makes them (colour and texture; for the peer, the colour alone) and seeds
// from the known subject: its core sure, its rim and a band around it
// probable, the rest sure background.
struct CutInputs {
    cv::Mat bgr, features, edges, seeds;
};

const CutInputs& cutInputs()
{
    static const CutInputs inputs = [] {
        CutInputs in;
        const auto& c = picture();
        auto reduced = recognition::reducePicture(c.image->pixels());
        const int w = reduced->width, h = reduced->height;
        in.bgr = cv::Mat(h, w, CV_8UC3, reduced->bgr.data()).clone();
        cv::Mat lab;
        in.bgr.convertTo(lab, CV_32F, 1.0 / 255);
        cv::cvtColor(lab, lab, cv::COLOR_BGR2Lab);
        std::vector<cv::Mat> channels;
        cv::split(lab, channels);
        cv::Mat mean, meanSquare, texture;
        cv::blur(channels[0], mean, {7, 7});
        cv::blur(channels[0].mul(channels[0]), meanSquare, {7, 7});
        cv::sqrt(cv::max(meanSquare - mean.mul(mean), 0), texture);
        channels.push_back(texture);
        cv::merge(channels, in.features);
        cv::Mat gx, gy;
        cv::Sobel(texture, gx, CV_32F, 1, 0);
        cv::Sobel(texture, gy, CV_32F, 0, 1);
        cv::magnitude(gx, gy, in.edges);
        in.edges *= 0.1;
        cv::Mat truth(height, width, CV_8U, const_cast<uint8_t*>(c.truth.data())), small;
        cv::resize(truth, small, {w, h}, 0, 0, cv::INTER_NEAREST);
        cv::Mat core, band;
        cv::erode(small, core, cv::Mat(), {-1, -1}, 8);
        cv::dilate(small, band, cv::Mat(), {-1, -1}, 12);
        in.seeds = cv::Mat(h, w, CV_8U, cv::Scalar(cv::GC_BGD));
        in.seeds.setTo(cv::GC_PR_BGD, band);
        in.seeds.setTo(cv::GC_PR_FGD, small);
        in.seeds.setTo(cv::GC_FGD, core);
        return in;
    }();
    return inputs;
}

void cutOurs(benchmark::State& state, int threads)
{
    setThreads(threads);
    const CutInputs& in = cutInputs();
    for (auto _ : state) {
        cv::Mat labels = in.seeds.clone();
        recognition::detail::cutForeground(in.features, in.edges, labels, 4, {});
        benchmark::DoNotOptimize(labels.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.seeds.total()));
}

void cutOpenCV(benchmark::State& state, int threads)
{
    setThreads(threads);
    const CutInputs& in = cutInputs();
    for (auto _ : state) {
        cv::Mat labels = in.seeds.clone(), background, foreground;
        for (int i = 0; i < 4; ++i)
            cv::grabCut(in.bgr, labels, cv::Rect(), background, foreground, 1, i == 0 ? cv::GC_INIT_WITH_MASK : cv::GC_EVAL);
        benchmark::DoNotOptimize(labels.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.seeds.total()));
}

void objectClick(benchmark::State& state, int threads)
{
    setThreads(threads);
    const gfx::ImageRef image = picture().image;
    (void)ObjectSelection::objectPath(*image, 0, true, 3600, 1900); // the first click fills the cache
    for (auto _ : state)
        withMaxConcurrency(threads, [&] {
            auto path = ObjectSelection::objectPath(*image, 0, true, 3600, 1900);
            if (!path || !*path) state.SkipWithError("no object");
            benchmark::DoNotOptimize(path);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

// A soft mask of the subject, enlarged from a coarse one as the refinement gets it.
const gfx::ImageRef& coarseMask()
{
    static const gfx::ImageRef mask = [] {
        auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
        const auto& truth = picture().truth;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bitmap->row(y)[x] = truth[size_t(y / 6 * 6) * width + size_t(x / 6 * 6)];
        return std::move(*bitmap).intoImage();
    }();
    return mask;
}

void guidedOurs(benchmark::State& state, int threads)
{
    for (auto _ : state)
        withMaxConcurrency(threads, [&] {
            auto refined = kernels::guidedFilterGrayImage(*coarseMask(), *picture().image, guidedRadius, width);
            benchmark::DoNotOptimize(refined);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void guidedOpenCV(benchmark::State& state, int threads)
{
    setThreads(threads);
    const gfx::PixelView px = picture().image->pixels();
    const cv::Mat rgba(height, width, CV_8UC4, const_cast<uint8_t*>(px.data), px.rowBytes);
    cv::Mat gray;
    cv::cvtColor(rgba, gray, cv::COLOR_RGBA2GRAY);
    const gfx::PixelView mp = coarseMask()->pixels();
    const cv::Mat mask(height, width, CV_8UC1, const_cast<uint8_t*>(mp.data), mp.rowBytes);
    cv::Mat out;
    for (auto _ : state) {
        // eps in the guide's 8-bit units squared, as ours uses 1e-4 on 0...1.
        cv::ximgproc::guidedFilter(gray, mask, out, guidedRadius, 1e-4 * 255 * 255, CV_8U);
        benchmark::DoNotOptimize(out.data);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void registerOne(const std::string& name, void (*f)(benchmark::State&, int), int threads, int iterations)
{
    benchmark::RegisterBenchmark((name + "/threads:" + std::to_string(threads)).c_str(), f, threads)
        ->UseRealTime()
        ->Iterations(iterations)
        ->Unit(benchmark::kMillisecond);
}

} // namespace
} // namespace lv

int main(int argc, char** argv)
{
    using namespace lv;
    std::vector<int> counts{2};
    if (bench::availableCores() > 2) counts.push_back(bench::availableCores());
    for (int threads : counts) {
        registerOne("recognition/select-subject-24mp/ours", selectSubject, threads, 3);
        registerOne("recognition/no-subject-24mp/ours", selectNoSubject, threads, 3);
        registerOne("recognition/cut-reduced/ours", cutOurs, threads, 5);
        registerOne("recognition/cut-reduced/peer", cutOpenCV, threads, 5);
        registerOne("recognition/object-click-24mp/ours", objectClick, threads, 3);
        registerOne("recognition/guided-filter-24mp/ours", guidedOurs, threads, 3);
        registerOne("recognition/guided-filter-24mp/peer", guidedOpenCV, threads, 3);
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter("ours", "peer", "memcpy");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
