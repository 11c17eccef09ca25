// Recognition's speed on a 24-megapixel photo-like picture with a textured
// subject, on 2 cores and on all:
// - Select Subject's work: the foreground found on the reduced copy, brought
//   to full size along the picture's edges, outlined (goal: ≤ 1.5 s on 8
//   cores, ≤ 4 s on 2);
// - the same on the backdrop alone, which answers "no subject" (goal: no
//   slower than a found subject);
// - an Object click after the first (the instances come from the cache;
//   goal ≤ 0.5 s on 2 cores);
// - the mask refinement's guided filter at full size, ours against OpenCV's
//   ximgproc::guidedFilter (gray guide, same radius and regularisation;
//   goal ≥ 1×).
// Ends with a table of megapixels per second and our speed over the peer's.

#include "BenchReport.h"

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

const test::Composite& emptyPicture()
{
    static const test::Composite c = test::makeComposite(width, height, {});
    return c;
}

void setThreads(int threads) { cv::setNumThreads(threads); }

void selectSubject(benchmark::State& state, int threads)
{
    setThreads(threads);
    const gfx::ImageRef image = picture().image;
    for (auto _ : state)
        withMaxConcurrency(threads, [&] {
            auto mask = SubjectRemoval::findSubjectMask(*image);
            if (!mask) state.SkipWithError(mask.error().message.c_str());
            auto outline = thresholdOutlinePath(**mask, ThresholdRule{});
            benchmark::DoNotOptimize(outline);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void selectNoSubject(benchmark::State& state, int threads)
{
    setThreads(threads);
    const gfx::ImageRef image = emptyPicture().image;
    for (auto _ : state)
        withMaxConcurrency(threads, [&] {
            auto mask = SubjectRemoval::findSubjectMask(*image);
            if (mask || mask.error().code != recognition::RecognitionError::Code::noSubject)
                state.SkipWithError("the backdrop alone was not answered \"no subject\"");
            benchmark::DoNotOptimize(mask);
        });
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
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
