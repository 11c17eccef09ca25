// Canvas frames: a 1920 × 1080 view of an 8000 × 8000 document of 20 layers
// (five of them painted, held as snapshots with patches) at zoom 1, 0.25 and
// fit, on all cores, with warm caches. Then frames after a one-tile change
// of one painted layer: the whole view repainted, and only the tile's area.
// Goals: the frame at fit costs at most twice the frame at zoom 1; after a
// one-tile change a frame costs under a tenth of a full frame.

#include "BenchReport.h"
#include "CanvasBenchScene.h"

#include "model/CanvasDocument.h"
#include "model/RasterSnapshot.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/Blend.h"
#include "render/CanvasFrame.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace lv;

constexpr int docSide = bench::canvasDocSide;
constexpr int viewWidth = bench::canvasViewWidth, viewHeight = bench::canvasViewHeight;

gfx::ImageRef tile(uint8_t shade)
{
    auto bitmap = gfx::Bitmap::make(256, 256, gfx::PixelFormat::rgba8Premultiplied);
    std::fill(bitmap->data(), bitmap->data() + 256 * 256 * 4, shade);
    return std::move(*bitmap).intoImage();
}

std::shared_ptr<const RasterSnapshot> painted(const ImportedImage& base, int strokes, int salt)
{
    std::vector<BrushPatch> patches;
    for (int i = 0; i < strokes; ++i)
        patches.push_back({gfx::Rect(256.0 * ((i * 7 + salt) % 31), 256.0 * ((i * 5 + salt) % 31), 256, 256), tile(uint8_t(40 + i))});
    return *RasterSnapshot::withPatches(&base, patches, false, gfx::Rect(0, 0, docSide, docSide),
                                        gfx::Rect(0, 0, docSide, docSide), 0);
}

// The shared document, every fourth layer (from the second) painted.
struct Scene : bench::CanvasBenchScene {
    std::vector<size_t> paintedLayers;
    int changes = 0;

    Scene()
    {
        for (size_t i = 1; i < document.layers.size(); i += 4) {
            ImageLayer& layer = document.layers[i];
            layer.asset->raster = painted(images[i % 2], 24, int(i));
            auto flat = layer.asset->raster->makeImage();
            layer.asset->image = *flat;
            paintedLayers.push_back(i);
        }
    }

    // One more tile on one painted layer: a new snapshot, as a stroke makes.
    gfx::Rect changeOneTile()
    {
        ImageLayer& layer = document.layers[paintedLayers[size_t(changes) % paintedLayers.size()]];
        std::vector<BrushPatch> patch{{gfx::Rect(256.0 * (13 + changes % 4), 256.0 * 14, 256, 256), tile(uint8_t(90 + changes % 100))}};
        ++changes;
        const ImportedImage before = *layer.asset;
        layer.asset->raster = *RasterSnapshot::withPatches(&before, patch, false, gfx::Rect(0, 0, docSide, docSide),
                                                           gfx::Rect(0, 0, docSide, docSide), 0);
        layer.asset->image = *layer.asset->raster->makeImage();
        return patch.front().rect;
    }
};

Scene& scene()
{
    static Scene shared;
    return shared;
}

double fitZoom()
{
    return std::min((viewWidth - 96.0) / docSide, (viewHeight - 96.0) / docSide);
}

CanvasFrameInput input(double zoom)
{
    CanvasFrameInput in;
    in.document = &scene().document;
    in.view = {{viewWidth, viewHeight}, 1, zoom, {0, 0}};
    in.dirtyRect = gfx::Rect(0, 0, viewWidth, viewHeight);
    return in;
}

void frame(benchmark::State& state, double zoom, int threads)
{
    lv::withMaxConcurrency(threads, [&] {
    gfx::Context view = *gfx::Context::make(viewWidth, viewHeight, gfx::PixelFormat::rgba8Premultiplied);
    CanvasDrawingState drawing;
    const CanvasFrameInput in = input(zoom);
    drawCanvasFrame(in, drawing, view); // caches warm
    for (auto _ : state) {
        drawCanvasFrame(in, drawing, view);
        benchmark::DoNotOptimize(view.bitmap().data());
    }
    });
}

// After one tile of one layer changed: the whole view, or only the tile's area.
void frameAfterChange(benchmark::State& state, double zoom, bool onlyTheTile, int threads)
{
    lv::withMaxConcurrency(threads, [&] {
    gfx::Context view = *gfx::Context::make(viewWidth, viewHeight, gfx::PixelFormat::rgba8Premultiplied);
    CanvasDrawingState drawing;
    CanvasFrameInput in = input(zoom);
    drawCanvasFrame(in, drawing, view);
    for (auto _ : state) {
        state.PauseTiming();
        const gfx::Rect tileRect = scene().changeOneTile();
        if (onlyTheTile)
            in.dirtyRect = in.view.documentToView(docSide, docSide).apply(tileRect).integral();
        state.ResumeTiming();
        drawCanvasFrame(in, drawing, view);
        benchmark::DoNotOptimize(view.bitmap().data());
    }
    });
}

class FrameReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median"))
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto ratio = [&](const std::string& a, const std::string& b) {
            if (times_.count(a) && times_.count(b)) std::printf("%-75s %6.2f\n", (a + " / " + b).c_str(), times_[a] / times_[b]);
        };
        std::printf("\n");
        for (const int threads : lv::bench::benchThreadCounts()) {
            const std::string t = "/threads:" + std::to_string(threads);
            ratio("frame/fit" + t, "frame/zoom 1" + t);
            ratio("frame/zoom 0.25" + t, "frame/zoom 1" + t);
            ratio("frame/fit after a one-tile change/whole view" + t, "frame/fit" + t);
            ratio("frame/fit after a one-tile change/the tile only" + t, "frame/fit" + t);
            ratio("frame/zoom 1 after a one-tile change/the tile only" + t, "frame/zoom 1" + t);
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::AddCustomContext("blend kernels", std::string(lv::gfx::blendKernelTarget()));
    const auto add = [](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    for (int threads : lv::bench::benchThreadCounts()) {
        const std::string t = "/threads:" + std::to_string(threads);
        add("frame/zoom 1" + t, frame, 1.0, threads);
        add("frame/zoom 0.25" + t, frame, 0.25, threads);
        add("frame/fit" + t, frame, fitZoom(), threads);
        add("frame/fit after a one-tile change/whole view" + t, frameAfterChange, fitZoom(), false, threads);
        add("frame/fit after a one-tile change/the tile only" + t, frameAfterChange, fitZoom(), true, threads);
        add("frame/zoom 1 after a one-tile change/the tile only" + t, frameAfterChange, 1.0, true, threads);
    }
    benchmark::Initialize(&argc, argv);
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
