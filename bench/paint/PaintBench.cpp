// Painting, with peers in the same run:
// - Dabs: a stroke on an 8000 × 8000 layer, one core, at diameters 10, 100
//   and 500, soft (hardness 0.5) and hard; each pointer event advances 40 dab
//   spacings, and its pixels are laid before the next (our refresh, or
//   libmypaint's end_atomic). Peer: libmypaint's mypaint_surface_draw_dab on
//   its fixed tiled surface with the same dabs (radius, hardness, opacity).
// - Latency: a 300-event stroke fed at 120 Hz on an 8000 × 8000 document of
//   20 layers, two cores: from each event to its pixels composited for the
//   canvas (the dirty part of a 1600 × 1000 view at 100 %). Peer: libmypaint
//   laying the same dabs per event (no compositing).
// - Liquify: one step of a 500-pixel brush on a 24-megapixel layer, all
//   cores. Peer: libvips's mapim doing the same displacement over the same
//   region (bilinear), the index image built here.
// Counters: dabs/s (items), or milliseconds (p50, p99, per step).

#include "kernels/paint/WarpKernels.h"
#include "model/ImageLayer.h"
#include "paint/engine/BrushStroke.h"
#include "paint/engine/WarpStroke.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/Blend.h"
#include "platform/gfx/InstructionSet.h"
#include "render/CanvasFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef LV_BENCH_HAVE_MYPAINT
extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
}
#include <omp.h>
#endif
#ifdef LV_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using namespace lv;
using Clock = std::chrono::steady_clock;

constexpr int64_t side = 8000;
constexpr int dabsPerEvent = 40;

double spacingOf(double diameter, bool hard) { return std::max(0.25, diameter * (hard ? 0.015 : 0.025)); }

// The pointer's path: back and forth along a band through the middle.
gfx::Point pathPoint(double distance)
{
    const double run = 6000, along = std::fmod(distance, 2 * run);
    const double x = 1000 + (along < run ? along : 2 * run - along);
    return {x, 4000 + 3 * std::sin(distance / 97)};
}

gfx::ImageRef patternImage(int64_t w, int64_t h)
{
    auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::rgba8Premultiplied);
    if (!bitmap) return nullptr;
    parallelFor(0, h, 64, [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* row = bitmap->row(int(y));
            for (int64_t x = 0; x < w; ++x) {
                row[4 * x] = uint8_t(x * 255 / w), row[4 * x + 1] = uint8_t(y * 255 / h);
                row[4 * x + 2] = uint8_t((x ^ y) & 255), row[4 * x + 3] = 255;
            }
        }
    });
    return std::move(*bitmap).intoImage();
}

void dabsOurs(benchmark::State& state, double diameter, bool hard)
{
    withMaxConcurrency(1, [&] {
        BrushSettings brush;
        brush.diameter = diameter;
        brush.hardness = hard ? 1 : 0.5;
        const ImageLayer layer = ImageLayer::blank("Layer", double(side), double(side));
        auto stroke = BrushStroke::make(layer, false, brush, true, side, side);
        if (!stroke) return state.SkipWithError("no stroke");
        (*stroke)->memoryLimit = int64_t(1) << 34;
        const double step = spacingOf(diameter, hard) * dabsPerEvent;
        double travelled = 0;
        for (auto _ : state) {
            travelled += step;
            if (!(*stroke)->addPoint(pathPoint(travelled))) return state.SkipWithError("the dab failed");
        }
        state.SetItemsProcessed(state.iterations() * dabsPerEvent);
    });
}

#ifdef LV_BENCH_HAVE_MYPAINT
struct MyPaintCanvas {
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(int(side), int(side));
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    ~MyPaintCanvas() { mypaint_surface_unref(surface); }
};

// Lays the dabs of the stretch from `from` to `to` of the path, at the spacing.
void myPaintEvent(MyPaintSurface* surface, double from, double to, double spacing, double diameter, bool hard)
{
    mypaint_surface_begin_atomic(surface);
    for (double s = from + spacing; s <= to + 1e-9; s += spacing) {
        const gfx::Point p = pathPoint(s);
        mypaint_surface_draw_dab(surface, float(p.x), float(p.y), float(diameter / 2), 0, 0, 0, 1.0f,
                                 hard ? 1.0f : 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    }
    MyPaintRectangle roi{};
    mypaint_surface_end_atomic(surface, &roi);
}

void dabsMyPaint(benchmark::State& state, double diameter, bool hard)
{
    omp_set_num_threads(1);
    MyPaintCanvas canvas;
    const double spacing = spacingOf(diameter, hard);
    double travelled = 0;
    for (auto _ : state) {
        myPaintEvent(canvas.surface, travelled, travelled + spacing * dabsPerEvent, spacing, diameter, hard);
        travelled += spacing * dabsPerEvent;
    }
    state.SetItemsProcessed(state.iterations() * dabsPerEvent);
}
#endif

// ---- Latency ----

struct Document20 {
    CanvasDocument document;
    Document20()
    {
        document.id = Uuid::random();
        document.width = document.height = side;
        const gfx::ImageRef shared = patternImage(side, side);
        for (int i = 0; i < 20; ++i) {
            ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{shared, nullptr, "Layer", nullptr}, 0, 0);
            layer.opacity = i == 0 ? 1 : 0.9;
            layer.blendMode = i % 3 == 1 ? LayerBlendMode::multiply : LayerBlendMode::normal;
            document.layers.push_back(layer);
        }
    }
};

gfx::Point latencyPoint(int event)
{
    // About 1000 document pixels a second at 120 Hz, curving.
    const double t = event / 120.0;
    return {3400 + 1000 * t, 4000 + 250 * std::sin(t * 4)};
}

void report(benchmark::State& state, std::vector<double> samples)
{
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, size_t(double(samples.size()) * 0.99))];
    state.counters["max_ms"] = samples.back();
}

void latencyOurs(benchmark::State& state)
{
    static Document20 doc;
    withMaxConcurrency(2, [&] {
        std::vector<double> samples;
        for (auto _ : state) {
            state.PauseTiming();
            BrushSettings brush;
            brush.diameter = 40;
            brush.hardness = 0.8;
            auto made = BrushStroke::make(doc.document.layers.back(), false, brush, true, side, side);
            if (!made) return state.SkipWithError("no stroke");
            const std::shared_ptr<BrushStroke> stroke = std::move(*made);
            CanvasFrameInput input;
            input.document = &doc.document;
            input.view.viewSize = {1600, 1000};
            input.view.zoom = 1;
            CanvasDrawingState drawing;
            auto view = gfx::Context::make(1600, 1000, gfx::PixelFormat::rgba8Premultiplied);
            input.dirtyRect = gfx::Rect(0, 0, 1600, 1000);
            drawCanvasFrame(input, drawing, *view); // the frame before the stroke
            state.ResumeTiming();
            for (int event = 0; event < 300; ++event) {
                const auto start = Clock::now();
                if (!stroke->addPoint(latencyPoint(event))) return state.SkipWithError("the dab failed");
                LiveStroke live;
                live.layer = stroke->layer();
                live.width = stroke->width();
                live.height = stroke->height();
                live.sourceRect = stroke->sourceRect();
                live.paintTransform = stroke->paintTransform();
                live.patches = stroke->patches();
                input.live.strokes = {std::move(live)};
                const gfx::AffineTransform toView = input.view.documentToView(double(side), double(side));
                input.dirtyRect = stroke->dirtyDocumentRect ? toView.apply(*stroke->dirtyDocumentRect).insetBy(-2, -2)
                                                            : gfx::Rect();
                view->save();
                view->clipToRect(input.dirtyRect);
                drawCanvasFrame(input, drawing, *view);
                view->restore();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                samples.push_back(ms);
                // The next event comes 1/120 s after this one.
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::max(0.0, 1000.0 / 120 - ms)));
            }
        }
        report(state, samples);
    });
}

#ifdef LV_BENCH_HAVE_MYPAINT
void latencyMyPaint(benchmark::State& state)
{
    omp_set_num_threads(2);
    std::vector<double> samples;
    for (auto _ : state) {
        MyPaintCanvas canvas;
        const double spacing = spacingOf(40, false);
        for (int event = 1; event < 300; ++event) {
            const auto start = Clock::now();
            const gfx::Point a = latencyPoint(event - 1), b = latencyPoint(event);
            const double length = std::hypot(b.x - a.x, b.y - a.y);
            mypaint_surface_begin_atomic(canvas.surface);
            for (double s = spacing; s <= length; s += spacing)
                mypaint_surface_draw_dab(canvas.surface, float(a.x + (b.x - a.x) * s / length),
                                         float(a.y + (b.y - a.y) * s / length), 20, 0, 0, 0, 1, 0.8f, 1, 1, 0, 0, 0);
            MyPaintRectangle roi{};
            mypaint_surface_end_atomic(canvas.surface, &roi);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            samples.push_back(ms);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::max(0.0, 1000.0 / 120 - ms)));
        }
    }
    report(state, samples);
}
#endif

// ---- Liquify ----

constexpr int64_t warpWidth = 6000, warpHeight = 4000;
constexpr double warpDiameter = 500;

void liquifyOurs(benchmark::State& state)
{
    static const gfx::ImageRef picture = patternImage(warpWidth, warpHeight);
    const ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{picture, nullptr, "Photo", nullptr}, 0, 0);
    auto made = WarpStroke::make(layer, WarpMode::liquify, warpDiameter, 0.3, 0.8, warpWidth, warpHeight, layer.transform,
                                 int64_t(1) << 34);
    if (!made) return state.SkipWithError("no warp");
    WarpStroke& warp = **made;
    const double spacing = warpDiameter * 0.025; // one step an event
    gfx::Point p{3000, 2000};
    warp.addPoint(p);
    int i = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        p.x += (i++ / 40) % 2 ? -spacing : spacing;
        const auto start = Clock::now();
        warp.addPoint(p);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations());
    report(state, samples);
}

#ifdef LV_BENCH_HAVE_VIPS
void liquifyVips(benchmark::State& state)
{
    static const gfx::ImageRef picture = patternImage(warpWidth, warpHeight);
    const gfx::PixelView pixels = picture->pixels();
    VipsImage* whole = vips_image_new_from_memory(pixels.data, size_t(pixels.rowBytes) * pixels.height, int(warpWidth),
                                                  int(warpHeight), 4, VIPS_FORMAT_UCHAR);
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    const int64_t r = int64_t(std::ceil(warpDiameter / 2)), m = int64_t(std::ceil(warpDiameter * 0.025 * 0.8)) + 2;
    const int64_t aw = 2 * (r + m) + 1;
    std::vector<float> index(size_t(aw * aw * 2));
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The same displacement as one of our steps: w × move behind each pixel.
        const float moveX = float(warpDiameter * 0.025 * 0.8);
        parallelFor(0, aw, 16, [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = 0; x < aw; ++x) {
                    const float dx = float(x - r - m), dy = float(y - r - m);
                    const float u = std::sqrt(dx * dx + dy * dy) / float(warpDiameter / 2);
                    const float w = kernels::warpWeight(u, 0.3f);
                    index[size_t(y * aw + x) * 2] = float(x) - w * moveX;
                    index[size_t(y * aw + x) * 2 + 1] = float(y);
                }
        });
        VipsImage* region = nullptr;
        VipsImage* map = vips_image_new_from_memory(index.data(), index.size() * sizeof(float), int(aw), int(aw), 2,
                                                    VIPS_FORMAT_FLOAT);
        VipsImage* out = nullptr;
        void* written = nullptr;
        size_t bytes = 0;
        if (vips_crop(whole, &region, int(3000 - r - m), int(2000 - r - m), int(aw), int(aw), nullptr) ||
            vips_mapim(region, &out, map, "interpolate", bilinear, nullptr) ||
            !(written = vips_image_write_to_memory(out, &bytes)))
            state.SkipWithError("vips failed");
        g_free(written);
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        g_object_unref(map);
        if (region) g_object_unref(region);
        if (out) g_object_unref(out);
    }
    g_object_unref(bilinear);
    g_object_unref(whole);
    state.SetItemsProcessed(state.iterations());
    report(state, samples);
}
#endif

void registerAll()
{
    for (const double d : {10.0, 100.0, 500.0})
        for (const bool hard : {false, true}) {
            const std::string subject = "dabs/d" + std::to_string(int(d)) + (hard ? "-hard" : "-soft");
            benchmark::RegisterBenchmark((subject + "/ours/threads:1").c_str(), dabsOurs, d, hard)
                ->Unit(benchmark::kMicrosecond)->MinTime(1.0);
#ifdef LV_BENCH_HAVE_MYPAINT
            benchmark::RegisterBenchmark((subject + "/libmypaint/threads:1").c_str(), dabsMyPaint, d, hard)
                ->Unit(benchmark::kMicrosecond)->MinTime(1.0);
#endif
        }
    benchmark::RegisterBenchmark("latency/stroke300/ours/threads:2", latencyOurs)->Iterations(3)->Unit(benchmark::kMillisecond);
#ifdef LV_BENCH_HAVE_MYPAINT
    benchmark::RegisterBenchmark("latency/stroke300/libmypaint/threads:2", latencyMyPaint)->Iterations(3)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("liquify/step500/ours/threads:all", liquifyOurs)->Iterations(200)->Unit(benchmark::kMillisecond);
#ifdef LV_BENCH_HAVE_VIPS
    benchmark::RegisterBenchmark("liquify/step500/libvips/threads:all", liquifyVips)->Iterations(200)->Unit(benchmark::kMillisecond);
#endif
}

} // namespace

int main(int argc, char** argv)
{
#ifdef LV_BENCH_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 1;
#endif
    benchmark::Initialize(&argc, argv);
    // The brush and warp kernels run the kernels' instruction set, which LV_INSTRUCTION_SET narrows as it does the
    // blend kernels'.
    benchmark::AddCustomContext("brush kernels", std::string(gfx::instructionSetName(gfx::kernelInstructionSet())));
    benchmark::AddCustomContext("blend kernels", std::string(gfx::blendKernelTarget()));
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
