#include "platform/gpu/GpuContext.h"

#include "platform/base/SystemInfo.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QGuiApplication>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace lv::gpu {

namespace {

std::string glString(QOpenGLFunctions_4_3_Core& gl, GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(gl.glGetString(name));
    return text ? std::string(text) : std::string();
}

// Without a way to ask the driver, our textures may take a quarter of the
// machine's memory, at most 4 GiB (software renderers keep them there).
int64_t defaultMemoryBudget()
{
    constexpr int64_t fallback = int64_t(1) << 30;
    const int64_t physical = physicalMemoryBytes();
    if (physical <= 0) return fallback;
    return std::clamp<int64_t>(physical / 4, int64_t(256) << 20, int64_t(4) << 30);
}

} // namespace

struct GpuContext::LossWatch {
    QMetaObject::Connection connection;
    ~LossWatch() { QObject::disconnect(connection); }
};

GpuContext::GpuContext() = default;

bool isSoftwareRendererName(std::string_view renderer)
{
    std::string lower(renderer);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find("llvmpipe") != std::string::npos || lower.find("softpipe") != std::string::npos ||
           lower.find("swrast") != std::string::npos || lower.find("software rasterizer") != std::string::npos;
}

Expected<std::shared_ptr<GpuContext>, GpuError> GpuContext::createOffscreen(QOpenGLContext* shareWith)
{
    // qGuiApp is a plain cast of the application: a QCoreApplication (a
    // headless process) passes it and crashes in QOpenGLContext::create.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return unexpected(gpuError(GpuError::Kind::noContext, "no QGuiApplication"));
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(4, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    std::shared_ptr<GpuContext> context(new GpuContext);
    context->owned_ = std::make_unique<QOpenGLContext>();
    context->owned_->setFormat(format);
    if (shareWith) context->owned_->setShareContext(shareWith);
    if (!context->owned_->create())
        return unexpected(gpuError(GpuError::Kind::noContext, "the platform made no OpenGL context"));
    const QSurfaceFormat made = context->owned_->format();
    if (made.renderableType() != QSurfaceFormat::OpenGL || made.version() < qMakePair(4, 3))
        return unexpected(gpuError(GpuError::Kind::noContext,
                                   "OpenGL " + std::to_string(made.majorVersion()) + "." +
                                       std::to_string(made.minorVersion()) + " is below 4.3"));
    context->surface_ = std::make_unique<QOffscreenSurface>();
    context->surface_->setFormat(made);
    context->surface_->create();
    if (!context->surface_->isValid())
        return unexpected(gpuError(GpuError::Kind::noContext, "no offscreen surface"));
    context->context_ = context->owned_.get();
    if (!context->context_->makeCurrent(context->surface_.get()))
        return unexpected(gpuError(GpuError::Kind::noContext, "the context cannot be made current"));
    LV_TRY(context->initialise());
    return context;
}

Expected<std::shared_ptr<GpuContext>, GpuError> GpuContext::adoptCurrent()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    if (!current) return unexpected(gpuError(GpuError::Kind::noContext, "no current OpenGL context"));
    const QSurfaceFormat made = current->format();
    if (current->isOpenGLES() || made.version() < qMakePair(4, 3))
        return unexpected(gpuError(GpuError::Kind::noContext, "the current context is not OpenGL 4.3"));
    std::shared_ptr<GpuContext> context(new GpuContext);
    context->context_ = current;
    // Direct: the announcement comes while the context still exists, on its
    // thread. Whoever made GL objects with it and connected earlier has let
    // them go by now; later, neither the pointer nor its entry points are
    // touched again.
    context->lossWatch_ = std::make_unique<LossWatch>();
    context->lossWatch_->connection = QObject::connect(
        current, &QOpenGLContext::aboutToBeDestroyed, [raw = context.get()] { raw->forgetContext(); });
    LV_TRY(context->initialise());
    return context;
}

Expected<void, GpuError> GpuContext::initialise()
{
    functions_ = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context_);
    if (!functions_ || !functions_->initializeOpenGLFunctions())
        return unexpected(gpuError(GpuError::Kind::noContext, "no OpenGL 4.3 core entry points"));
    auto& f = *functions_;
    info_.vendor = glString(f, GL_VENDOR);
    info_.renderer = glString(f, GL_RENDERER);
    info_.version = glString(f, GL_VERSION);
    info_.softwareRenderer = isSoftwareRendererName(info_.renderer);
    GLint value = 0;
    f.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    info_.maxTextureSize = value;
    value = 0;
    f.glGetIntegerv(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, &value);
    info_.maxComputeWorkGroupInvocations = value;
    info_.memoryBudgetBytes = defaultMemoryBudget();
    // NVIDIA tells its dedicated memory (in KiB): half of it is ours.
    if (context_->hasExtension("GL_NVX_gpu_memory_info")) {
        constexpr GLenum dedicatedKiB = 0x9047;
        value = 0;
        f.glGetIntegerv(dedicatedKiB, &value);
        if (value > 0) info_.memoryBudgetBytes = std::min(info_.memoryBudgetBytes, int64_t(value) * 1024 / 2);
    }
    while (f.glGetError() != GL_NO_ERROR) {
    }
    return {};
}

void GpuContext::forgetContext()
{
    context_ = nullptr;
    functions_ = nullptr;
}

bool GpuContext::isLost() const { return !context_ || !context_->isValid(); }

GpuContext::~GpuContext()
{
    if (owned_ && QOpenGLContext::currentContext() == owned_.get()) owned_->doneCurrent();
}

Expected<void, GpuError> GpuContext::makeCurrent()
{
    if (isCurrent()) return {};
    if (owned_ && owned_->makeCurrent(surface_.get())) return {};
    return unexpected(gpuError(GpuError::Kind::contextLost, "the context cannot be made current"));
}

bool GpuContext::isCurrent() const
{
    return context_ && QOpenGLContext::currentContext() == context_ && context_->isValid();
}

Expected<void, GpuError> GpuContext::checkErrors(std::string_view where)
{
    if (!isCurrent()) return unexpected(logOnce(gpuError(GpuError::Kind::contextLost, std::string(where))));
    GLenum first = GL_NO_ERROR;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = functions_->glGetError();
        if (e == GL_NO_ERROR) break;
        if (first == GL_NO_ERROR) first = e;
    }
    if (first == GL_NO_ERROR) return {};
    const auto kind = first == GL_OUT_OF_MEMORY ? GpuError::Kind::overLimit : GpuError::Kind::glError;
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(first));
    return unexpected(logOnce(gpuError(kind, std::string(where) + ": GL error " + code)));
}

Expected<void, GpuError> GpuContext::reserve(int64_t bytes, std::string_view what)
{
    if (bytes < 0 || bytes > info_.memoryBudgetBytes - bytesInUse_)
        return unexpected(logOnce(gpuError(GpuError::Kind::overLimit,
                                           std::string(what) + ": " + std::to_string(bytes) +
                                               " bytes exceed the memory budget")));
    bytesInUse_ += bytes;
    return {};
}

void GpuContext::release(int64_t bytes) { bytesInUse_ = std::max<int64_t>(0, bytesInUse_ - bytes); }

} // namespace lv::gpu
