// The commit of a brush stroke over 5000 × 5000 pixels of a 6000 × 6000
// document: how long the main thread is blocked by it, from mouse-up to the
// undo step (the mouse-up itself and each main-thread part of the commit,
// the layout of the result running on the commit worker meanwhile), in the
// main thread's own time. Between the parts the main thread sleeps in its
// event loop, as the window's does, so only the commit's own work counts.
// Peer: the same stroke committed at once on the main thread (the result
// laid out there), as a synchronous commit would block it.
//
// On a shared virtual machine a thread's own time also takes in moments the
// host gave its processor to someone else; `idle-clock` shows how large such
// a step is in the same run (a loop doing nothing but read the clock), and the
// commit reports the median over its iterations beside the worst.

#include "paint/PaintState.h"
#include "paint/PaintStrokes.h"
#include "paint/PaintTools.h"
#include "paint/StrokeCommits.h"
#include "paint/StrokeRaster.h"
#include "session/EditorSession.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "MainThreadClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

using namespace lv;
using bench::Clock;
using bench::since;
using bench::threadMilliseconds;

std::unique_ptr<EditorSession> sessionWithLayer()
{
    auto session = std::make_unique<EditorSession>();
    CanvasDocument document;
    document.id = Uuid::random();
    document.width = document.height = 6000;
    document.layers.push_back(ImageLayer::blank("Layer 1", 6000, 6000));
    session->project.document.set(std::move(document));
    session->setActiveLayerID(session->document()->layers.front().id);
    session->target.tool.set(NavigationTool::brush);
    BrushSettings brush = paintState(*session).brushSettings.get();
    brush.diameter = 400;
    brush.hardness = 0.7;
    setBrushSettings(*session, brush);
    return session;
}

// A zigzag over 5000 × 5000 pixels.
std::vector<gfx::Point> zigzag()
{
    std::vector<gfx::Point> points;
    for (int row = 0; row < 14; ++row)
        for (int step = 0; step <= 50; ++step)
            points.push_back({row % 2 ? 5500.0 - step * 100 : 500.0 + step * 100, 500.0 + row * 380 + step * 0.37});
    return points;
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void asynchronous(benchmark::State& state)
{
    std::vector<double> worstParts, mouseUps;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = sessionWithLayer();
        const auto points = zigzag();
        beginPaintStroke(*session, points.front());
        for (size_t i = 1; i < points.size(); ++i) extendPaintStroke(*session, points[i]);
        state.ResumeTiming();
        const double cpu = threadMilliseconds();
        endPaintStroke(*session);
        mouseUps.push_back(threadMilliseconds() - cpu);
        double worst = 0;
        while (isFinishingStroke(*session)) {
            const double cpu = threadMilliseconds();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            worst = std::max(worst, threadMilliseconds() - cpu);
        }
        worstParts.push_back(worst);
        if (session->project.history.past().size() != 1) state.SkipWithError("nothing was committed");
    }
    // Mouse-up paints the last stretch of the path, then starts the commit;
    // every later main-thread part belongs to the commit.
    state.counters["mouse_up_ms"] = median(mouseUps);
    state.counters["mouse_up_worst_ms"] = *std::max_element(mouseUps.begin(), mouseUps.end());
    state.counters["commit_part_ms"] = median(worstParts);
    state.counters["commit_part_worst_ms"] = *std::max_element(worstParts.begin(), worstParts.end());
}

void synchronous(benchmark::State& state)
{
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto session = sessionWithLayer();
        const auto points = zigzag();
        BrushSettings brush = paintState(*session).brushSettings.get();
        auto made = makeBrushStroke(*session, session->document()->layers.front(), brush, true);
        if (!made) return state.SkipWithError("no stroke");
        for (const gfx::Point& p : points) (void)(*made)->addPoint(p);
        (void)(*made)->finishPath();
        state.ResumeTiming();
        const double cpu = threadMilliseconds();
        if (!commitPaintStroke(*session, **made)) state.SkipWithError("the commit failed");
        worst = std::max(worst, threadMilliseconds() - cpu);
    }
    state.counters["max_commit_part_ms"] = worst;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("commit/stroke5000/ours-async/threads:all", asynchronous)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("commit/stroke5000/synchronous/threads:all", synchronous)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("commit/idle-clock/threads:1", bench::idleClock)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
