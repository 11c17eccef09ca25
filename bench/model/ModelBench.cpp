// Comparing whole documents and keeping the undo history within its limits
// must never touch pixels: images compare and count by identity. Every image
// here is lazy and counts the times its pixels are produced; the
// "pixelReads" counter must stay 0. Times are reported per layer.

#include "model/CanvasDocument.h"
#include "model/DocumentHistory.h"
#include "model/DocumentLimits.h"
#include "model/LayerOrder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <stdexcept>

namespace {

using namespace lv;

std::atomic<int64_t> pixelReads{0};

gfx::ImageRef lazyImage(int width, int height)
{
    auto image = gfx::Image::makeLazy(width, height, gfx::PixelFormat::rgba8Premultiplied,
                                      [width, height]() -> Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> {
                                          ++pixelReads;
                                          auto storage = gfx::PixelStorage::allocate(size_t(width) * size_t(height) * 4);
                                          if (!storage) return unexpected(storage.error());
                                          return std::shared_ptr<const gfx::PixelStorage>(*storage);
                                      });
    if (!image) throw std::runtime_error(image.error().message);
    return *image;
}

ImportedImage lazyAsset() { return ImportedImage{lazyImage(256, 256), lazyImage(32, 32), "Layer", nullptr}; }

// A document of `count` pixel layers, one in ten of them a folder holding the
// next nine, each layer with its own images and every fifth with a mask.
CanvasDocument makeDocument(int64_t count)
{
    CanvasDocument doc;
    doc.id = Uuid::random();
    doc.width = 4000;
    doc.height = 3000;
    doc.layers.reserve(size_t(count));
    std::optional<Uuid> folder;
    for (int64_t i = 0; i < count; ++i) {
        if (i % 10 == 0) {
            ImageLayer f = ImageLayer::blank("Folder", 4000, 3000);
            f.isGroup = true;
            folder = f.id;
            doc.layers.push_back(std::move(f));
            continue;
        }
        ImageLayer layer = ImageLayer::fromImportedImage(lazyAsset(), double(i), double(i));
        layer.parentID = folder;
        if (i % 5 == 0) layer.mask = LayerMask{ImportedImage{lazyImage(64, 64), lazyImage(16, 16), "Layer Mask", nullptr}, true, std::nullopt, true};
        doc.layers.push_back(std::move(layer));
    }
    return doc;
}

// Indices of the layers that have pixels.
std::vector<size_t> pixelLayers(const CanvasDocument& doc)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < doc.layers.size(); ++i)
        if (doc.layers[i].asset) out.push_back(i);
    return out;
}

void perLayer(benchmark::State& state, int64_t layers)
{
    state.counters["layers"] = double(layers);
    state.counters["time/layer"] = benchmark::Counter(double(layers), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
    state.counters["pixelReads"] = double(pixelReads.load());
}

// Two equal documents that share every image: the whole walk, every field.
void BM_CompareEqualDocuments(benchmark::State& state)
{
    const CanvasDocument a = makeDocument(state.range(0));
    const CanvasDocument b = a;
    pixelReads = 0;
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
    perLayer(state, state.range(0));
}
BENCHMARK(BM_CompareEqualDocuments)->Arg(100)->Arg(10'000);

// The same, differing only in the pixels (image identity) of the top layer.
void BM_CompareDocumentsDifferingInTheLastImage(benchmark::State& state)
{
    const CanvasDocument a = makeDocument(state.range(0));
    CanvasDocument b = a;
    b.layers.back().asset->image = lazyImage(256, 256);
    pixelReads = 0;
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
    perLayer(state, state.range(0));
}
BENCHMARK(BM_CompareDocumentsDifferingInTheLastImage)->Arg(10'000);

// A full history of 100 painting edits; each iteration records one more
// (capturing, comparing and copying the document) and trims the oldest entry,
// counting the retained image bytes afresh.
void BM_RecordAndTrimFullHistory(benchmark::State& state)
{
    const int64_t layers = state.range(0);
    std::optional<CanvasDocument> doc = makeDocument(layers);
    DocumentHistory history;
    std::vector<gfx::ImageRef> pool;
    for (int i = 0; i < 256; ++i) pool.push_back(lazyImage(256, 256));
    const std::vector<size_t> painted = pixelLayers(*doc);
    size_t next = 0;
    auto paint = [&] {
        history.beginChange("Brush Stroke", doc, std::nullopt);
        doc->layers[painted[next % painted.size()]].asset->image = pool[next % pool.size()];
        ++next;
        history.endChange(doc, std::nullopt);
    };
    for (int i = 0; i < 100; ++i) paint();
    if (history.past().size() != 100) throw std::logic_error("the history is not full");
    pixelReads = 0;
    for (auto _ : state) paint();
    perLayer(state, layers);
    state.counters["entries"] = double(history.past().size());
}
BENCHMARK(BM_RecordAndTrimFullHistory)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The byte accounting alone over a full 100-entry history.
void BM_RetainedBytesOfFullHistory(benchmark::State& state)
{
    const int64_t layers = state.range(0);
    std::optional<CanvasDocument> doc = makeDocument(layers);
    DocumentHistory history;
    const std::vector<size_t> painted = pixelLayers(*doc);
    for (size_t i = 0; i < 100; ++i) {
        history.beginChange("Brush Stroke", doc, std::nullopt);
        doc->layers[painted[i % painted.size()]].asset->image = lazyImage(256, 256);
        history.endChange(doc, std::nullopt);
    }
    pixelReads = 0;
    for (auto _ : state) benchmark::DoNotOptimize(history.retainedBytes(&*doc));
    perLayer(state, layers);
}
BENCHMARK(BM_RetainedBytesOfFullHistory)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

// The tree order of 10,000 layers: a memo hit and a fresh walk.
void BM_ResolveLayerOrder(benchmark::State& state)
{
    CanvasDocument doc = makeDocument(state.range(0));
    const bool fresh = state.range(1) != 0;
    for (auto _ : state) {
        if (fresh) doc.layers[1].isVisible = !doc.layers[1].isVisible;
        benchmark::DoNotOptimize(LayerOrder::resolve(doc));
    }
    perLayer(state, state.range(0));
}
BENCHMARK(BM_ResolveLayerOrder)->Args({10'000, 0})->Args({10'000, 1})->Unit(benchmark::kMicrosecond);

// Two open documents asked in turn, as two tabs do: each keeps its own memo.
void BM_ResolveLayerOrderOfTwoDocuments(benchmark::State& state)
{
    const CanvasDocument docs[] = {makeDocument(state.range(0)), makeDocument(state.range(0))};
    size_t turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(LayerOrder::resolve(docs[turn++ % 2]));
    perLayer(state, state.range(0));
}
BENCHMARK(BM_ResolveLayerOrderOfTwoDocuments)->Arg(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

// The check every recorded edit runs: the package store's rules, the
// manifest's size in its compact form among them.
void BM_StoreLimitsOfAnEdit(benchmark::State& state)
{
    const CanvasDocument doc = makeDocument(state.range(0));
    pixelReads = 0;
    for (auto _ : state) benchmark::DoNotOptimize(brokenStoreLimits(doc, 800'000'000));
    perLayer(state, state.range(0));
}
BENCHMARK(BM_StoreLimitsOfAnEdit)->Arg(20)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
