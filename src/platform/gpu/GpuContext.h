#pragma once
// An OpenGL 4.3 core context and what the device offers. Either our own,
// offscreen (tests, background rendering), or the one a widget already made
// current (the canvas), adopted without taking ownership. A context and every
// object made with it are used on the thread that made it.
// An adopted context may go before the objects made with it (a widget's
// context is remade when the widget moves to another window): from the
// moment Qt announces that, this one is lost for good. It is never current
// again, objects that go later skip their GL calls, and its user adopts
// the widget's next context afresh.

#include "platform/base/Expected.h"
#include "platform/gpu/GpuError.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;
class QOffscreenSurface;

namespace lv::gpu {

struct GpuDeviceInfo {
    std::string vendor;
    std::string renderer;          // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string version;           // GL_VERSION
    bool softwareRenderer = false; // llvmpipe, softpipe, swrast
    int64_t maxTextureSize = 0;    // largest width or height of a 2-D texture
    int64_t maxComputeWorkGroupInvocations = 0;
    int64_t memoryBudgetBytes = 0; // what our textures together may take
};

// True for Mesa's software renderers (llvmpipe, softpipe, swrast).
bool isSoftwareRendererName(std::string_view renderer);

class GpuContext {
public:
    // An offscreen context of our own, OpenGL 4.3 core or later, current on
    // return. Fails with noContext (and the reason) where none can be made.
    // With `shareWith`, textures made in either are names in the other too.
    static Expected<std::shared_ptr<GpuContext>, GpuError> createOffscreen(QOpenGLContext* shareWith = nullptr);
    // The context current on this thread (a QOpenGLWidget's inside its
    // initializeGL/paintGL), which must offer 4.3 core; not owned.
    static Expected<std::shared_ptr<GpuContext>, GpuError> adoptCurrent();

    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    const GpuDeviceInfo& info() const { return info_; }
    // Tests and callers with a tighter budget (a large render) lower it.
    void setMemoryBudgetBytes(int64_t bytes) { info_.memoryBudgetBytes = bytes; }

    // Makes the context current (an adopted one only checks that it is).
    Expected<void, GpuError> makeCurrent();
    bool isCurrent() const;
    // Null once an adopted context went.
    QOpenGLContext* qtContext() const { return context_; }
    // Whether the adopted context went (or was reset by the driver).
    bool isLost() const;
    // The 4.3 core entry points; valid while the context lives and only
    // after makeCurrent() succeeded.
    QOpenGLFunctions_4_3_Core& gl() const { return *functions_; }

    // Drains glGetError: the first error after `where` becomes a glError
    // value (logged once per kind); nothing pending gives success.
    Expected<void, GpuError> checkErrors(std::string_view where);

    // Bytes our live textures hold, against the budget.
    int64_t bytesInUse() const { return bytesInUse_; }
    // Whether `bytes` more fit the budget; on success they are counted
    // until release() returns them.
    Expected<void, GpuError> reserve(int64_t bytes, std::string_view what);
    void release(int64_t bytes);

    // Bytes written into textures from the client so far, whoever wrote
    // them (the benchmarks and tests of tile writes count them).
    int64_t bytesUploaded() const { return bytesUploaded_; }
    void noteUploaded(int64_t bytes) { bytesUploaded_ += bytes; }

private:
    GpuContext();
    Expected<void, GpuError> initialise();
    void forgetContext();

    struct LossWatch;

    QOpenGLContext* context_ = nullptr;
    std::unique_ptr<QOpenGLContext> owned_;
    std::unique_ptr<QOffscreenSurface> surface_;
    QOpenGLFunctions_4_3_Core* functions_ = nullptr;
    std::unique_ptr<LossWatch> lossWatch_; // an adopted context's announcement of its end
    GpuDeviceInfo info_;
    int64_t bytesInUse_ = 0;
    int64_t bytesUploaded_ = 0;
};

} // namespace lv::gpu
