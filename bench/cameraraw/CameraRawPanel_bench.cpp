// The Camera Raw Filter's panel on the main thread, over a real Camera Raw
// edit of a 640 × 480 layer, with its three first sections open.
//
// pointer-move: the pointer moving over the canvas, as the canvas's hover
//   tells it: the readout under the pointer is set on the edit, the edit's
//   watchers are told and the event loop turns once (where they refresh).
//   ours: with the panel shown; no-panel: the same without a panel, the floor
//   (the readout itself, the notice and the turn of the loop).
// light-step: one step of the Exposure slider written through the panel,
//   with the panel shown (the step's own preview is left queued, never run).

#include "filters/CameraRawHosting.h"
#include "filters/FilterCommands.h"
#include "filters/FilterState.h"
#include "model/CanvasDocument.h"
#include "platform/gfx/Image.h"
#include "platform/system/Scheduler.h"
#include "session/EditorSession.h"
#include "ui/cameraraw/CameraRawControls.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace lv;

gfx::ImageRef patternImage(int width, int height)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y), p[3] = 255;
        }
    return std::move(*bitmap).intoImage();
}

struct Edit {
    ManualScheduler scheduler;
    std::shared_ptr<EditorSession> session =
        std::make_shared<EditorSession>(EditorSession::Options{&scheduler, nullptr});
    std::unique_ptr<ui::CameraRawControls> panel;

    explicit Edit(bool withPanel)
    {
        CanvasDocument document;
        document.id = Uuid::random();
        document.width = 640;
        document.height = 480;
        const gfx::ImageRef pixels = patternImage(640, 480);
        document.layers.push_back(ImageLayer::fromImportedImage(ImportedImage{pixels, nullptr, "Photo", nullptr}, 0, 0));
        session->project.document.set(document);
        session->setActiveLayerID(session->document()->layers.front().id);
        filterState(*session);
        beginFilter(*session, FilterKind::cameraRaw);
        if (withPanel) {
            panel = std::make_unique<ui::CameraRawControls>(session);
            panel->resize(440, 900);
            panel->show();
            QApplication::processEvents();
        }
    }
    ~Edit()
    {
        cancelFilterEdit(*session);
        panel.reset();
    }
};

void PointerMove(benchmark::State& state, bool withPanel)
{
    Edit edit(withPanel);
    int n = 0;
    for (auto _ : state) {
        ++n;
        updateCameraRawReadout(*edit.session, gfx::Point{double(n % 640), double((n / 640) % 480)});
        QCoreApplication::processEvents(); // the watchers refresh on the next turn of the event loop
    }
}

void LightStep(benchmark::State& state)
{
    Edit edit(true);
    ui::CameraRawSliderRow* exposure = edit.panel->row(QStringLiteral("Exposure"));
    int n = 0;
    for (auto _ : state) {
        ++n;
        edit.panel->setValue(exposure->spec(), (n % 200) / 100.0 - 1, true);
        QCoreApplication::processEvents();
    }
}

BENCHMARK_CAPTURE(PointerMove, ours, true)->Name("pointer-move/ours")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK_CAPTURE(PointerMove, peer, false)->Name("pointer-move/no-panel")->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(LightStep)->Name("light-step/ours")->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
