#include "canvas/GpuCanvasSurface.h"

#include "gpucanvas/GpuCanvasRenderer.h"
#include "gpucanvas/GpuCanvasStack.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "platform/gpu/GpuPath.h"
#include "render/GpuFrameGeometry.h"

#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QPainter>
#include <QSurfaceFormat>
#include <QTimer>

#include <optional>

namespace lv {

namespace {

Q_LOGGING_CATEGORY(gpuCanvasLog, "lv.gpucanvas")

QSurfaceFormat surfaceFormat()
{
    QSurfaceFormat format;
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setAlphaBufferSize(8);
    return format;
}

} // namespace

struct GpuCanvasSurface::State {
    bool failed = false; // no usable context: every frame goes to the processor
    std::shared_ptr<gpu::GpuContext> context;
    std::unique_ptr<GpuCanvasRenderer> renderer;
    std::unique_ptr<GpuCanvasStack> stack;
    std::optional<gpu::GpuFramebuffer> target;
    QMetaObject::Connection contextGoing;
};

int64_t GpuCanvasSurface::bytesUploaded() const { return state_->context ? state_->context->bytesUploaded() : 0; }

GpuCanvasSurface::GpuCanvasSurface(Hooks hooks, QWidget* parent)
    : QOpenGLWidget(parent), hooks_(std::move(hooks)), state_(std::make_unique<State>())
{
    setFormat(surfaceFormat());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("gpuCanvasSurface");
    setAccessibleName(tr("Canvas picture"));
    // Every 3 seconds: when no frame was presented since the last tick, the
    // textures the last frame did not use are let go. No memory-pressure
    // event reaches an application here, so the level the kernel reports is
    // read on the same tick and answered the same way.
    auto* idle = new QTimer(this);
    idle->setInterval(3000);
    connect(idle, &QTimer::timeout, this, [this] {
        if (!state_->renderer) return;
        makeCurrent();
        state_->renderer->idleTick();
        state_->renderer->respondTo(currentMemoryPressure());
        doneCurrent();
    });
    idle->start();
}

GpuCanvasSurface::~GpuCanvasSurface()
{
    // The base class lets its context go after this part of the object is
    // gone: nothing here may answer that.
    QObject::disconnect(state_->contextGoing);
    releaseGraphicsResources();
}

void GpuCanvasSurface::releaseGraphicsResources()
{
    State& s = *state_;
    if (!s.context) return;
    // Textures, programs and framebuffers go while their context is current;
    // one that no longer works took them with it, and they skip their GL
    // calls.
    const bool works = !s.context->isLost();
    if (works) makeCurrent();
    s.target.reset();
    s.stack.reset();
    s.renderer.reset();
    s.context.reset();
    if (works) doneCurrent();
}

bool GpuCanvasSurface::presentOnGraphicsProcessor()
{
    State& s = *state_;
    if (s.failed || !hooks_.drawFrame) return false;
    QOpenGLContext* current = context();
    // A context the driver reset (or one gone without a word) draws nothing
    // more: this frame is the processor's, and the next one adopts the
    // widget's context afresh.
    if (s.context && (s.context->isLost() || s.context->qtContext() != current)) {
        gpu::logOnce(gpu::gpuError(gpu::GpuError::Kind::contextLost, "the canvas's OpenGL context stopped working"));
        releaseGraphicsResources();
        return false;
    }
    if (!current || !current->isValid()) return false;
    if (!s.context) {
        // Connected before the context is adopted, so that everything made
        // with it goes before the adopted context forgets it.
        QObject::disconnect(s.contextGoing);
        s.contextGoing = connect(
            current, &QOpenGLContext::aboutToBeDestroyed, this,
            [this] {
                qCInfo(gpuCanvasLog) << "the canvas's OpenGL context is going: its textures and programs go with it";
                releaseGraphicsResources();
            },
            Qt::DirectConnection);
        auto adopted = gpu::GpuContext::adoptCurrent();
        if (!adopted) {
            gpu::logOnce(adopted.error());
            s.failed = true;
            return false;
        }
        s.context = std::move(adopted).value();
        s.renderer = std::make_unique<GpuCanvasRenderer>(s.context);
        s.stack = std::make_unique<GpuCanvasStack>(s.context);
        qCInfo(gpuCanvasLog) << "canvas on the graphics processor:" << s.context->info().renderer.c_str();
    }
    const GpuSurfaceSize size = gpuSurfaceSize(width(), height(), devicePixelRatioF());
    if (!s.target || s.target->width() != size.width || s.target->height() != size.height) {
        s.target.reset();
        auto made = gpu::GpuFramebuffer::create(s.context, size.width, size.height, gpu::TextureFormat::rgba8Premultiplied);
        if (!made) {
            gpu::logOnce(made.error());
            return false;
        }
        s.target.emplace(std::move(*made));
    }
    const bool drawn = hooks_.drawFrame(*s.renderer, s.stack->composer(), *s.target);
    s.stack->endFrame();
    if (!drawn) return false;
    // Our frames hold the top row first; the widget's framebuffer the bottom.
    auto& gl = s.context->gl();
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, s.target->id());
    gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
    const auto w = static_cast<GLint>(size.width), h = static_cast<GLint>(size.height);
    gl.glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    if (!s.context->checkErrors("presenting the canvas frame")) return false;
    s.renderer->presented();
    return true;
}

void GpuCanvasSurface::paintGL()
{
    QPainter painter(this);
    painter.beginNativePainting();
    const bool presented = presentOnGraphicsProcessor();
    if (state_->context) state_->context->gl().glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
    painter.endNativePainting();
    if (presented) {
        ++presented_;
    } else {
        // Any failure gives this frame to the processor; the next frame
        // tries the graphics processor again.
        ++processor_;
        if (hooks_.drawOnProcessor) hooks_.drawOnProcessor(painter);
    }
    if (hooks_.paintOverlays) hooks_.paintOverlays(painter);
}

bool gpuCanvasEnabled(std::optional<bool> cpuCanvasSetting)
{
    static const bool enabled = [&] {
        const gpu::GpuPathOverride override = gpu::gpuPathOverride();
        gpu::GpuPathDecision decision;
        if (override == gpu::GpuPathOverride::off || (cpuCanvasSetting.value_or(false) && override == gpu::GpuPathOverride::none)) {
            decision = gpu::decideGpuPath(cpuCanvasSetting, nullptr, override);
        } else {
            // A context of our own, only to learn what renders: it goes at once.
            auto probe = gpu::GpuContext::createOffscreen();
            decision = gpu::decideGpuPath(cpuCanvasSetting, probe ? &(*probe)->info() : nullptr, override);
        }
        qCInfo(gpuCanvasLog) << "graphics-processor canvas" << (decision.on ? "on:" : "off:") << decision.reason.c_str();
        return decision.on;
    }();
    return enabled;
}

} // namespace lv
