// The layer list on the main thread and its thumbnails off it.
//
// rows/build: the rows of a 10,000-layer document made from nothing: our model
//   comparing against an empty list (every row inserted) against a
//   QStandardItemModel filled with one item per layer (name and id).
// rows/one-change: one layer renamed, then the list brought in line: our model
//   diffing the new document against its rows against the peer setting the
//   text of the one item it is told about (it does no comparing at all, so it
//   is the floor).
// thumbnails/1000: 1,000 layers of 4000 × 3000 pixels, each with its own
//   96 × 72 small raster, made into row thumbnails on every core: ours
//   (checkerboard, the raster drawn under the layer's transform) against
//   QPainter drawing each raster scaled smoothly onto a checkerboard, run over
//   the same cores.

#include "model/CanvasDocument.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/Image.h"
#include "platform/system/Scheduler.h"
#include "session/EditorSession.h"
#include "ui/layers/LayerListModel.h"
#include "ui/layers/LayerThumbnails.h"

#include "BenchReport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace lv;

constexpr int layerCount = 10'000;

gfx::ImageRef solidImage(int width, int height, uint8_t shade)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = shade, p[1] = uint8_t(x), p[2] = uint8_t(y), p[3] = 255;
        }
    return std::move(*bitmap).intoImage();
}

CanvasDocument bigDocument()
{
    CanvasDocument document;
    document.id = Uuid::random();
    document.width = 4000;
    document.height = 3000;
    const gfx::ImageRef pixels = solidImage(4, 3, 80);
    for (int i = 0; i < layerCount; ++i) {
        ImageLayer layer = ImageLayer::fromImportedImage(ImportedImage{pixels, pixels, "Pixels", nullptr}, 0, 0);
        layer.name = "Layer " + std::to_string(i + 1);
        document.layers.push_back(std::move(layer));
    }
    return document;
}

struct Fixture {
    ManualScheduler scheduler;
    EditorSession session{EditorSession::Options{&scheduler, nullptr}};
    Fixture() { session.project.document.set(bigDocument()); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void RowsBuildOurs(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        ui::LayerListModel model(f.session);
        model.synchronize();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * layerCount);
}

void RowsBuildPeer(benchmark::State& state)
{
    const CanvasDocument& document = *fixture().session.document();
    for (auto _ : state) {
        QStandardItemModel model;
        // Top first, as a list shows the stack.
        for (auto it = document.layers.rbegin(); it != document.layers.rend(); ++it) {
            auto* item = new QStandardItem(QString::fromStdString(it->name));
            item->setData(QString::fromStdString(it->id.toString()), Qt::UserRole + 1);
            model.appendRow(item);
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * layerCount);
}

void RowsOneChangeOurs(benchmark::State& state)
{
    Fixture& f = fixture();
    ui::LayerListModel model(f.session);
    model.synchronize();
    int n = 0;
    for (auto _ : state) {
        const size_t index = size_t(n++ % layerCount);
        f.session.updateDocument([&](CanvasDocument& doc) { doc.layers[index].name = "renamed " + std::to_string(n); });
        const auto start = std::chrono::steady_clock::now();
        model.synchronize();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void RowsOneChangePeer(benchmark::State& state)
{
    const CanvasDocument& document = *fixture().session.document();
    QStandardItemModel model;
    for (auto it = document.layers.rbegin(); it != document.layers.rend(); ++it)
        model.appendRow(new QStandardItem(QString::fromStdString(it->name)));
    int n = 0;
    for (auto _ : state) {
        const int row = n++ % layerCount;
        const QString name = QStringLiteral("renamed %1").arg(n);
        const auto start = std::chrono::steady_clock::now();
        model.item(row)->setText(name);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

constexpr int thumbnailCount = 1000;

std::vector<ui::ThumbnailKey> thumbnailKeys()
{
    std::vector<ui::ThumbnailKey> keys;
    for (int i = 0; i < thumbnailCount; ++i) {
        ui::ThumbnailKey key;
        key.raster = solidImage(96, 72, uint8_t(i));
        key.transform.origin = {0, 0};
        key.transform.size = {4000, 3000};
        key.canvasWidth = 4000;
        key.canvasHeight = 3000;
        keys.push_back(std::move(key));
    }
    return keys;
}

void ThumbnailsOurs(benchmark::State& state)
{
    const std::vector<ui::ThumbnailKey> keys = thumbnailKeys();
    for (auto _ : state) {
        auto images = ui::makeThumbnails(keys);
        benchmark::DoNotOptimize(images.data());
    }
    state.SetItemsProcessed(state.iterations() * thumbnailCount);
}

void ThumbnailsPeer(benchmark::State& state)
{
    std::vector<QImage> rasters;
    for (const ui::ThumbnailKey& key : thumbnailKeys()) {
        const auto pixels = key.raster->pixels();
        rasters.push_back(QImage(pixels.row(0), key.raster->width(), key.raster->height(), int(pixels.rowBytes),
                                 QImage::Format_RGBA8888_Premultiplied)
                              .copy());
    }
    QImage checker(24, 24, QImage::Format_RGBA8888_Premultiplied);
    {
        QPainter p(&checker);
        p.fillRect(0, 0, 24, 24, QColor(56, 56, 56));
        p.fillRect(0, 0, 12, 12, QColor(82, 82, 82));
        p.fillRect(12, 12, 12, 12, QColor(82, 82, 82));
    }
    for (auto _ : state) {
        std::vector<QImage> out(rasters.size());
        parallelFor(0, int64_t(rasters.size()), 8, [&](int64_t begin, int64_t end) {
            for (int64_t i = begin; i < end; ++i) {
                QImage thumb(72, 54, QImage::Format_RGBA8888_Premultiplied);
                QPainter p(&thumb);
                p.fillRect(thumb.rect(), QBrush(checker));
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(0, 0, 72, 54), rasters[size_t(i)]);
                p.end();
                out[size_t(i)] = std::move(thumb);
            }
        });
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * thumbnailCount);
}

BENCHMARK(RowsBuildOurs)->Name("rows/build-10000/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RowsBuildPeer)->Name("rows/build-10000/qstandarditemmodel")->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RowsOneChangeOurs)->Name("rows/one-change-of-10000/ours")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(RowsOneChangePeer)->Name("rows/one-change-of-10000/qstandarditemmodel")->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(ThumbnailsOurs)->Name("thumbnails/1000-of-4000x3000/ours")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(ThumbnailsPeer)->Name("thumbnails/1000-of-4000x3000/qpainter")->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
