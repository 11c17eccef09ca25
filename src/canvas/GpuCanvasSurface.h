#pragma once
// The surface the canvas shows its graphics-processor frames on: an OpenGL
// widget laid over the canvas view's whole area, below the view's other
// children (the inline text editor), never taking the mouse or the keyboard.
// Its paint is the presentation: the frame is drawn on the graphics
// processor when it can be, and otherwise on the processor, for that frame
// only; the overlays are painted over either. When Qt remakes the widget's
// context (the widget moved to another window) every texture, program and
// framebuffer made with the old one goes while it is still current, and the
// next frame starts afresh on the new one; a context the driver reset gives
// its frame to the processor, and the next one starts afresh too. It exists
// only while the
// graphics-processor path is on; otherwise the canvas view paints itself as
// it always has.

#include "gpucanvas/GpuCanvasFrame.h"

#include <QOpenGLWidget>

#include <functional>
#include <memory>
#include <optional>

namespace lv {

class GpuCanvasSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Draws the whole frame into `target` (surface pixels, row 0 at the
        // top) with the layer stack from `compose`; false gives the frame to
        // the processor.
        std::function<bool(GpuCanvasRenderer& renderer, const GpuStackComposer& compose,
                           const gpu::GpuFramebuffer& target)>
            drawFrame;
        // Paints the frame on the processor over the painter's whole area.
        std::function<void(QPainter& painter)> drawOnProcessor;
        // Paints the overlays (guides, outlines, cursor) over the frame.
        std::function<void(QPainter& painter)> paintOverlays;
    };

    GpuCanvasSurface(Hooks hooks, QWidget* parent);
    ~GpuCanvasSurface() override;

    // Frames presented on the graphics processor and frames given to the
    // processor since the surface was made (for tests and the state report).
    int64_t presentedFrames() const { return presented_; }
    int64_t processorFrames() const { return processor_; }
    // Bytes written into the surface's textures from the processor so far.
    int64_t bytesUploaded() const;

protected:
    void paintGL() override;

private:
    bool presentOnGraphicsProcessor();
    // Lets go of everything made with the adopted context (while it is
    // current, when it still works) and of the context itself.
    void releaseGraphicsResources();

    struct State;
    Hooks hooks_;
    std::unique_ptr<State> state_;
    int64_t presented_ = 0;
    int64_t processor_ = 0;
};

// Whether the canvas draws on the graphics processor, decided once per
// process: LV_GPU_PATH=off|force, else the "LithovantaCPUCanvas" setting, else
// on for a hardware renderer and off for a software one (a probe context
// tells which). `cpuCanvasSetting` is read only on the first call.
bool gpuCanvasEnabled(std::optional<bool> cpuCanvasSetting);

} // namespace lv
