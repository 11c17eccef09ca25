// The filter edit as the panel drives it, on the main thread of a session.
//
// "drag": a Gaussian Blur opened on a 6000 × 4000 layer and its radius
// dragged from 1.5 to 60 in steps of one pixel, a step every 16 ms, then
// left until the last preview is in. Reported: the main thread's own time of
// opening the filter, of the longest settings step, and of the longest pass
// of its event loop (a preview or a grown working image taken over), each
// the longest over the iterations. Peer in the same run: the working image
// grown on the main thread at every step that needs a larger margin, as an
// edit that grows synchronously does (ensureMargin on a standalone edit).
//
// "adjustment-open": a Gaussian Blur adjustment layer (radius 10) added over
// a 6000 × 4000 picture, until its panel's edit is open, then its radius
// dragged to 60 in steps of one pixel. Reported: the main thread's longest
// pass of its event loop while the edit opens (the picture under the layer is
// rendered on a worker; taking it over and opening the edit is main-thread
// work), the longest settings step and the longest pass during the drag.
// Peer in the same run: the edit made on the rendered picture with its working
// image grown on the spot, as the edit did when it grew one on opening.
//
// "camera-raw-preview": one preview step of the Camera Raw Filter on its
// 2048 × 1365 preview source with a clipping indicator on (ours: the preview
// as the session renders it), beside the way that develops the picture a
// second time for the scope, and beside the step with no indicator.
//
// On a shared machine a thread's own time also takes in moments the host gave
// its processor to someone else; `idle-clock` shows how large such a step is
// in the same run.

#include "adjustments/AdjustmentLayerCommands.h"
#include "adjustments/AdjustmentState.h"
#include "filters/CameraRawHosting.h"
#include "filters/FilterCommands.h"
#include "filters/FilterEdit.h"
#include "filters/FilterState.h"
#include "filters/engine/FilterRenderer.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/Thumbnail.h"
#include "render/DocumentDrawing.h"
#include "session/EditorSession.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "MainThreadClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

using namespace lv;
using bench::Clock;
using bench::since;
using bench::threadMilliseconds;

constexpr int width = 6000, height = 4000;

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
            row[4 * x] = uint8_t(std::clamp(128 + (x * 7 + y * 3) % 97 - 48 + n, 0, 255));
            row[4 * x + 1] = uint8_t(std::clamp(120 + (x * 5 - y * 2) % 89 - 44 + n, 0, 255));
            row[4 * x + 2] = uint8_t(std::clamp(110 + (x + y * 9) % 83 - 41 + n, 0, 255));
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

ImageLayer pictureLayer()
{
    ImageLayer layer = ImageLayer::fromImportedImage(
        ImportedImage{picture(), *gfx::makeThumbnail(*picture()), "Photo", nullptr}, 0, 0);
    layer.name = "Photo";
    return layer;
}

std::unique_ptr<EditorSession> sessionWithPicture()
{
    auto session = std::make_unique<EditorSession>();
    CanvasDocument document;
    document.id = Uuid::random();
    document.width = width;
    document.height = height;
    document.layers.push_back(pictureLayer());
    session->project.document.set(std::move(document));
    session->setActiveLayerID(session->document()->layers.front().id);
    filterState(*session);
    return session;
}

std::vector<double> dragRadii()
{
    std::vector<double> radii;
    for (double r = 1.5; r < 60; r += 1) radii.push_back(r);
    radii.push_back(60);
    return radii;
}

// Runs the event loop for `wallMs`, timing each pass in the thread's own time.
double pump(double wallMs)
{
    double worst = 0;
    const auto start = Clock::now();
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(std::max(1, int(wallMs)));
    while (since(start) < wallMs) {
        const double cpu = threadMilliseconds();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        worst = std::max(worst, threadMilliseconds() - cpu);
    }
    return worst;
}

bool settled(EditorSession& session)
{
    const auto& edit = filterState(session).filterEdit.get();
    return filterJobsInFlight() == 0 && edit && !edit->pending && !edit->previewTask;
}

void drag(benchmark::State& state)
{
    double worstOpen = 0, worstStep = 0, worstPass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = sessionWithPicture();
        FilterSettings settings = filterState(*session).filterSettings.get();
        settings.radius = 1.5;
        filterState(*session).filterSettings.set(settings);
        state.ResumeTiming();

        double cpu = threadMilliseconds();
        if (!beginFilter(*session, FilterKind::gaussianBlur).isDone()) return state.SkipWithError("not opened");
        worstOpen = std::max(worstOpen, threadMilliseconds() - cpu);
        worstPass = std::max(worstPass, pump(16));
        for (const double radius : dragRadii()) {
            settings.radius = radius;
            cpu = threadMilliseconds();
            updateFilterSettings(*session, settings, true);
            worstStep = std::max(worstStep, threadMilliseconds() - cpu);
            worstPass = std::max(worstPass, pump(16));
        }
        const auto start = Clock::now();
        while (!settled(*session) && since(start) < 20'000) worstPass = std::max(worstPass, pump(16));
        if (!settled(*session)) state.SkipWithError("the previews did not settle");
        const auto& edit = filterState(*session).filterEdit.get();
        if (!edit->preparedPreview || edit->preparedSettings != edit->settings) state.SkipWithError("no final preview");

        state.PauseTiming();
        cancelFilterEdit(*session);
        while (filterJobsInFlight() > 0) pump(16);
        session.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = worstOpen;
    state.counters["step_worst_ms"] = worstStep;
    state.counters["pass_worst_ms"] = worstPass;
    state.counters["main_thread_worst_ms"] = std::max({worstOpen, worstStep, worstPass});
}

void synchronousGrowth(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FilterSettings settings;
        settings.radius = 1.5;
        auto made = makeFilterEdit(FilterKind::gaussianBlur, pictureLayer(), std::nullopt, settings, std::nullopt);
        if (!made) return state.SkipWithError("no edit");
        FilterEdit& edit = **made;
        state.ResumeTiming();
        for (const double radius : dragRadii()) {
            edit.settings.radius = radius;
            const double cpu = threadMilliseconds();
            if (!ensureMargin(edit)) return state.SkipWithError("no growth");
            worst = std::max(worst, threadMilliseconds() - cpu);
        }
    }
    state.counters["step_worst_ms"] = worst;
}

// ---- Adjustment layer edit ----

bool adjustmentEditOpen(EditorSession& session)
{
    const AdjustmentState& adjustments = adjustmentState(session);
    return adjustments.adjustmentOriginal.get() || !adjustments.adjustmentEditingID.get();
}

void adjustmentOpen(benchmark::State& state)
{
    double worstOpen = 0, worstStep = 0, worstPass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = sessionWithPicture();
        state.ResumeTiming();

        double cpu = threadMilliseconds();
        addAdjustmentLayer(*session, AdjustmentKind::gaussianBlur);
        worstOpen = std::max(worstOpen, threadMilliseconds() - cpu);
        const auto start = Clock::now();
        while (!adjustmentEditOpen(*session) && since(start) < 20'000) worstOpen = std::max(worstOpen, pump(16));
        const auto& edit = filterState(*session).filterEdit.get();
        if (!edit) return state.SkipWithError("the edit did not open");
        worstOpen = std::max(worstOpen, pump(16));
        FilterSettings settings = edit->settings;
        for (double radius = 11; radius <= 60; radius += 1) {
            settings.radius = radius;
            cpu = threadMilliseconds();
            updateFilterSettings(*session, settings, true);
            worstStep = std::max(worstStep, threadMilliseconds() - cpu);
            worstPass = std::max(worstPass, pump(16));
        }
        while ((filterJobsInFlight() > 0 || adjustmentJobsInFlight() > 0) && since(start) < 20'000)
            worstPass = std::max(worstPass, pump(16));

        state.PauseTiming();
        cancelFilterEdit(*session);
        while (filterJobsInFlight() > 0 || adjustmentJobsInFlight() > 0) pump(16);
        session.reset();
        state.ResumeTiming();
    }
    state.counters["open_worst_pass_ms"] = worstOpen;
    state.counters["step_worst_ms"] = worstStep;
    state.counters["drag_worst_pass_ms"] = worstPass;
}

// The same edit made on the picture under the layer with its working image
// grown on the main thread.
void adjustmentOpenGrowingOnTheSpot(benchmark::State& state)
{
    const gfx::ImageRef input = *flattenedDocument(*sessionWithPicture()->document());
    ImageLayer layer = ImageLayer::fromImportedImage(
        ImportedImage{input, *gfx::makeThumbnail(*input), "Adjustment input", nullptr}, 0, 0);
    FilterSettings settings;
    settings.radius = 10;
    double worst = 0;
    for (auto _ : state) {
        const double cpu = threadMilliseconds();
        auto made = makeFilterEdit(FilterKind::gaussianBlur, layer, std::nullopt, settings, std::nullopt);
        worst = std::max(worst, threadMilliseconds() - cpu);
        if (!made || !(*made)->grownImage) return state.SkipWithError("not grown");
    }
    state.counters["open_ms"] = worst;
}

// ---- Camera Raw preview step ----

const gfx::ImageRef& previewPicture()
{
    static const gfx::ImageRef shared = makePicture(2048, 1365);
    return shared;
}

FilterJob cameraRawJob(bool indicator)
{
    FilterJob job;
    job.kind = FilterKind::cameraRaw;
    job.image = previewPicture();
    job.scale = 2048.0 / width;
    job.seed = 7;
    CameraRawSettings& s = job.settings.cameraRaw;
    s.exposure = 0.6, s.contrast = 20, s.highlights = -30, s.shadows = 25, s.vibrance = 15;
    s.clarity = 10, s.curve.darks = 10, s.detail.sharpenAmount = 30, s.detail.noiseLuminance = 15;
    job.showsHighlightClipping = indicator;
    return job;
}

void cameraRawPreview(benchmark::State& state, bool indicator)
{
    const FilterJob job = cameraRawJob(indicator);
    const auto engines = builtInFilterEngines();
    for (auto _ : state) {
        FilterPreview preview = renderFilterPreview(job, *engines);
        if (!preview.image || !preview.scope) state.SkipWithError("no preview");
        benchmark::DoNotOptimize(preview);
    }
}

// The picture with its indicator, then the clean picture again for the scope.
void cameraRawPreviewTwice(benchmark::State& state)
{
    const FilterJob job = cameraRawJob(true);
    FilterJob clean = job;
    clean.showsHighlightClipping = false;
    const auto engines = builtInFilterEngines();
    for (auto _ : state) {
        const FilterResult shown = renderFilterJob(job, *engines);
        const FilterResult picture = renderFilterJob(clean, *engines);
        if (!shown || !picture) state.SkipWithError("no preview");
        auto scope = makeCameraRawScope(*picture);
        benchmark::DoNotOptimize(scope);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("drag/gaussian-1.5-to-60/24MP/ours", drag)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("drag/gaussian-1.5-to-60/24MP/synchronous-growth", synchronousGrowth)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("adjustment-open/gaussian-r10-then-to-60/24MP/ours", adjustmentOpen)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("adjustment-open/gaussian-r10/24MP/grown-on-the-spot", adjustmentOpenGrowingOnTheSpot)
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("camera-raw-preview/2048/indicator/ours", cameraRawPreview, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("camera-raw-preview/2048/indicator/developed-twice", cameraRawPreviewTwice)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("camera-raw-preview/2048/no-indicator/ours", cameraRawPreview, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("idle-clock/threads:1", bench::idleClock)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
