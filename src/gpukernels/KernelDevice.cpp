/*
 * Runs OpenGL compute work on one dedicated thread and supplies the buffers, programs and uniform
 * setters that work uses. run() wraps the caller's function in a job, queues it and blocks until
 * the loop has executed it and stored an outcome. The first job creates the context and, if the
 * choice was deferred, settles whether kernels are on. The queue, source overrides and renderer
 * name are shared under State::lock, while the context and programs stay on the thread. program(),
 * the buffers and the setters belong inside the work, where the context is current.
 */
#include "gpukernels/KernelDevice.h"

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuPath.h"
#include "platform/gpu/GpuProgram.h"
#include "platform/gpu/ShaderSources.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <optional>
#include <thread>

namespace lv::gpukernels {

namespace {

std::atomic<int> enabledState{0}; // 0 off, 1 on, 2 decided on the device's first use
std::atomic<int> pendingSetting{-1}; // the setting for that decision: -1 unset, 0 false, 1 true

void stopSharedDevice() { KernelDevice::shared().stop(); }

} // namespace

// State 2 counts as enabled, so the first run() gets past its check and reaches the thread where
// the decision is made.
bool kernelsEnabled() { return enabledState.load() != 0; }
void setKernelsEnabled(bool enabled) { enabledState.store(enabled ? 1 : 0); }

void decideKernelsOnFirstUse(std::optional<bool> cpuCanvasSetting)
{
    // Stored before the state becomes 2, so a thread that sees 2 also finds the setting.
    pendingSetting.store(cpuCanvasSetting ? int(*cpuCanvasSetting) : -1);
    // Without a display the rule cannot turn the path on; skip the context.
    enabledState.store(gpu::gpuPathOverride() == gpu::GpuPathOverride::off ? 0 : 2);
}

struct KernelDevice::State {
    // Must not be held while a job runs: ensureContext and program take it from inside a job, and
    // it is not recursive.
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::thread thread;
    bool stopping = false;
    bool started = false;

    // Only the device's thread touches these.
    std::shared_ptr<gpu::GpuContext> context;
    // Kept so that a failed creation is neither tried nor logged again; later jobs get the same
    // error.
    std::optional<gpu::GpuError> contextFailure;
    // Holds failed builds as well as programs. Map nodes stay put when others are added, so the
    // pointers program() hands out last until the map is cleared.
    std::map<std::string, Expected<gpu::GpuProgram, gpu::GpuError>, std::less<>> programs;
    std::map<std::string, std::string, std::less<>> overrides; // guarded by lock
    std::string renderer;                                      // guarded by lock

    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock hold(lock);
                wake.wait(hold, [&] { return stopping || !jobs.empty(); });
                // Jobs still queued when stop() is called are run first, since the loop ends only
                // on an empty queue. No caller waiting in run() is left without an outcome.
                if (jobs.empty()) break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
        // Programs and the context die on the thread that made them.
        programs.clear();
        context.reset();
    }

    Expected<gpu::GpuContext*, gpu::GpuError> ensureContext()
    {
        if (context) return context.get();
        if (contextFailure) return unexpected(*contextFailure);
        // Not remembered in contextFailure, so a call made before the application exists does not
        // bar a later one.
        if (!QCoreApplication::instance()) return unexpected(gpu::GpuError{gpu::GpuError::Kind::noContext, "no application"});
        // In the application's share group (when it has one), so that the
        // canvas's context can draw what the kernels leave in textures.
        auto made = gpu::GpuContext::createOffscreen(QOpenGLContext::globalShareContext());
        if (!made) {
            contextFailure = gpu::logOnce(made.error());
            return unexpected(*contextFailure);
        }
        context = std::move(*made);
        std::lock_guard hold(lock);
        renderer = context->info().renderer;
        return context.get();
    }
};

KernelDevice::KernelDevice() : state_(std::make_unique<State>()) {}

KernelDevice::~KernelDevice() { stop(); }

void KernelDevice::stop()
{
    {
        // The flag is set under the lock so the loop cannot test its condition, miss the change
        // and then sleep through the notification.
        std::lock_guard hold(state_->lock);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    // A repeated stop, or one on a device whose thread was never started, finds nothing to join.
    if (state_->thread.joinable()) state_->thread.join();
}

KernelDevice& KernelDevice::shared()
{
    static KernelDevice* device = [] {
        auto* made = new KernelDevice();
        // The context must go before the application does.
        qAddPostRoutine(stopSharedDevice);
        return made;
    }();
    return *device;
}

Expected<void, gpu::GpuError> KernelDevice::run(const std::function<Expected<void, gpu::GpuError>(gpu::GpuContext&)>& work,
                                                bool evenWhenOff)
{
    if (!evenWhenOff && !kernelsEnabled()) return unexpected(gpu::GpuError{gpu::GpuError::Kind::disabled, "the graphics-processor path is off"});
    State& s = *state_;
    std::optional<Expected<void, gpu::GpuError>> outcome;
    std::mutex doneLock;
    std::condition_variable done;
    // Captures this call's locals by reference, which works because run() does not return before
    // the job has set the outcome.
    auto job = [&] {
        Expected<void, gpu::GpuError> result = [&]() -> Expected<void, gpu::GpuError> {
            // LV_TRY leaves only the inner lambda on failure. The code after it still stores the
            // error as the outcome, so the waiting caller is woken on that path too.
            gpu::GpuContext* context = LV_TRY(s.ensureContext());
            if (!evenWhenOff && enabledState.load() == 2) {
                const int setting = pendingSetting.load();
                const auto decision = gpu::decideGpuPath(setting < 0 ? std::nullopt : std::optional<bool>(setting == 1),
                                                         &context->info());
                // Replaced only if the state is still 2: a setKernelsEnabled() call made meanwhile
                // keeps its value, and the decision is logged only when it was stored.
                int expected = 2;
                if (enabledState.compare_exchange_strong(expected, decision.on ? 1 : 0))
                    std::fprintf(stderr, "lv.gpukernels: graphics-processor kernels %s: %s (%s)\n",
                                 decision.on ? "on" : "off", decision.reason.c_str(),
                                 context->info().renderer.c_str());
                if (!decision.on)
                    return unexpected(gpu::GpuError{gpu::GpuError::Kind::disabled, decision.reason});
            }
            LV_TRY(context->makeCurrent());
            // An error already pending ends the job before the work starts, so it is not blamed on
            // this kernel.
            LV_TRY(context->checkErrors("before a kernel"));
            // Work that runs out of processor memory (its staging copies) is
            // declined like a device limit; nothing escapes the thread.
            auto ran = [&]() -> Expected<void, gpu::GpuError> {
                try {
                    return work(*context);
                } catch (const std::bad_alloc&) {
                    return unexpected(gpu::GpuError{gpu::GpuError::Kind::overLimit, "out of memory for a kernel"});
                } catch (const std::length_error&) {
                    return unexpected(gpu::GpuError{gpu::GpuError::Kind::overLimit, "a kernel's copy is too long"});
                }
            }();
            // Checked even when the work failed, but the work's own error takes precedence.
            auto pending = context->checkErrors("a kernel");
            if (!ran) return ran;
            return pending;
        }();
        std::lock_guard hold(doneLock);
        outcome = std::move(result);
        // Notifying with doneLock held keeps the waiter from returning, and destroying the
        // condition variable on its stack, before notify_all has finished.
        done.notify_all();
    };
    if (s.started && std::this_thread::get_id() == s.thread.get_id()) {
        // Work that calls run() again is already on the device's thread. Queuing it would wait for
        // a job that cannot start until the current one ends, so it runs at once.
        job();
        return std::move(*outcome);
    }
    {
        std::lock_guard hold(s.lock);
        // Tested under the lock that stop() takes, so no job can be queued after the loop has seen
        // its last one.
        if (s.stopping) return unexpected(gpu::GpuError{gpu::GpuError::Kind::contextLost, "the kernel device stopped"});
        if (!s.started) {
            s.thread = std::thread([&s] { s.loop(); });
            s.started = true;
        }
        s.jobs.push_back(job);
    }
    s.wake.notify_all();
    std::unique_lock hold(doneLock);
    done.wait(hold, [&] { return outcome.has_value(); });
    return std::move(*outcome);
}

Expected<const gpu::GpuProgram*, gpu::GpuError> KernelDevice::program(std::string_view name, std::string_view defines)
{
    State& s = *state_;
    // The defines belong to the key: one source with two sets of defines gives two programs.
    std::string key = std::string(name) + "\n" + std::string(defines);
    if (auto found = s.programs.find(key); found != s.programs.end()) {
        if (!found->second) return unexpected(found->second.error());
        return &*found->second;
    }
    std::string text;
    {
        std::lock_guard hold(s.lock);
        if (auto o = s.overrides.find(name); o != s.overrides.end()) text = o->second;
    }
    if (text.empty()) {
        auto resolved = gpu::shaderSource(name);
        if (!resolved)
            return unexpected(gpu::GpuError{gpu::GpuError::Kind::compileFailed, resolved.error()});
        text = std::move(*resolved);
    }
    // The version directive must precede the defines, and non-empty defines must end in a newline
    // so that #line begins its own line. Restarting the count makes compiler messages refer to
    // lines of the source text.
    const std::string source = "#version 430 core\n" + std::string(defines) + "#line 1\n" + text;
    auto built = gpu::GpuProgram::computeFromSource(s.context, source, name);
    if (!built) gpu::logOnce(built.error());
    auto [at, inserted] = s.programs.emplace(std::move(key), std::move(built));
    if (!at->second) return unexpected(at->second.error());
    return &*at->second;
}

void KernelDevice::overrideSourceForTests(std::string name, std::string source)
{
    // Dropping built programs must happen on the device's thread.
    {
        // The scope releases the lock before run(), which takes it again. The override is in place
        // before the programs are cleared, so the next build cannot pick up the old source.
        std::lock_guard hold(state_->lock);
        if (source.empty())
            state_->overrides.erase(name);
        else
            state_->overrides[name] = std::move(source);
    }
    (void)run(
        [this](gpu::GpuContext&) -> Expected<void, gpu::GpuError> {
            state_->programs.clear();
            return {};
        },
        true);
}

const std::shared_ptr<gpu::GpuContext>& KernelDevice::contextPointer() const { return state_->context; }

std::string KernelDevice::rendererName()
{
    std::lock_guard hold(state_->lock);
    return state_->renderer;
}

// ---- storage buffers ----------------------------------------------------

Expected<StorageBuffer, gpu::GpuError> StorageBuffer::create(gpu::GpuContext& context, int64_t bytes, const void* data)
{
    if (bytes < 4) return unexpected(gpu::GpuError{gpu::GpuError::Kind::badArgument, "an empty storage buffer"});
    auto& gl = context.gl();
    GLint limit = 0;
    gl.glGetIntegerv(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &limit);
    if (limit > 0 && bytes > int64_t(uint32_t(limit)))
        return unexpected(gpu::GpuError{gpu::GpuError::Kind::overLimit, "a storage buffer over the device's block size"});
    LV_TRY(context.reserve(bytes, "storage buffer"));
    // The budget is charged by now. Once b carries the context, size and id, an early return on a
    // GL error lets its destructor delete the buffer and release the charge.
    StorageBuffer b;
    b.context_ = &context;
    b.bytes_ = bytes;
    gl.glGenBuffers(1, &b.id_);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, b.id_);
    gl.glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), data, GL_DYNAMIC_COPY);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    // An allocation the driver refused shows as GL_OUT_OF_MEMORY here.
    LV_TRY(context.checkErrors("storage buffer"));
    return b;
}

StorageBuffer::StorageBuffer(StorageBuffer&& other) noexcept
    : context_(other.context_), id_(other.id_), bytes_(other.bytes_)
{
    // The source is emptied so its destructor neither deletes the buffer nor releases the bytes a
    // second time.
    other.context_ = nullptr;
    other.id_ = 0;
    other.bytes_ = 0;
}

StorageBuffer& StorageBuffer::operator=(StorageBuffer&& other) noexcept
{
    if (this != &other) {
        reset();
        context_ = other.context_;
        id_ = other.id_;
        bytes_ = other.bytes_;
        other.context_ = nullptr;
        other.id_ = 0;
        other.bytes_ = 0;
    }
    return *this;
}

StorageBuffer::~StorageBuffer() { reset(); }

// Calls OpenGL, so a buffer that still owns an id must be destroyed or assigned over on the
// device's thread with the context current. A moved-from or abandoned one makes no such call.
void StorageBuffer::reset()
{
    if (context_ && id_) {
        context_->gl().glDeleteBuffers(1, &id_);
        context_->release(bytes_);
    }
    context_ = nullptr;
    id_ = 0;
    bytes_ = 0;
}

// Precondition: a created buffer, neither moved from nor abandoned, because context_ is
// dereferenced without a test.
void StorageBuffer::bind(unsigned index) const { context_->gl().glBindBufferBase(GL_SHADER_STORAGE_BUFFER, index, id_); }

Expected<void, gpu::GpuError> StorageBuffer::upload(const void* data, int64_t bytes, int64_t offset)
{
    // Comparing with bytes_ - offset avoids an overflow in offset + bytes. In a 16-byte buffer at
    // offset 12, 4 bytes fit and 8 are refused; an offset past the end makes the difference
    // negative and refuses every size.
    if (!context_ || offset < 0 || bytes < 0 || bytes > bytes_ - offset)
        return unexpected(gpu::GpuError{gpu::GpuError::Kind::badArgument, "an upload outside the storage buffer"});
    auto& gl = context_->gl();
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, id_);
    gl.glBufferSubData(GL_SHADER_STORAGE_BUFFER, GLintptr(offset), GLsizeiptr(bytes), data);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return context_->checkErrors("storage buffer upload");
}

Expected<void, gpu::GpuError> StorageBuffer::readBack(void* data, int64_t bytes, int64_t offset) const
{
    if (!context_ || offset < 0 || bytes < 0 || bytes > bytes_ - offset)
        return unexpected(gpu::GpuError{gpu::GpuError::Kind::badArgument, "a read-back outside the storage buffer"});
    auto& gl = context_->gl();
    // Makes shader writes of earlier dispatches visible to the read below; without it the copy
    // could hold old contents.
    gl.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, id_);
    gl.glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, GLintptr(offset), GLsizeiptr(bytes), data);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return context_->checkErrors("storage buffer read-back");
}

Expected<void, gpu::GpuError> StorageBuffer::clear()
{
    if (!context_) return unexpected(gpu::GpuError{gpu::GpuError::Kind::badArgument, "no storage buffer to clear"});
    auto& gl = context_->gl();
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, id_);
    // With a null data pointer OpenGL fills the buffer with zeros, so no staging array is needed.
    gl.glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    gl.glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    return context_->checkErrors("storage buffer clear");
}

// Drops the pointer without using it, so the destructor's reset() makes no call into a context
// that no longer exists.
void StorageBuffer::abandon()
{
    context_ = nullptr;
    id_ = 0;
    bytes_ = 0;
}

void storageBarrier(gpu::GpuContext& context)
{
    context.gl().glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
}

// ---- uniforms -------------------------------------------------------------

namespace {

int locationOf(const gpu::GpuProgram& program, const char* name)
{
    return program.qtProgram().uniformLocation(name);
}

// Null without a current context, or when that context cannot supply the 4.3 core functions; the
// setters then do nothing.
QOpenGLFunctions_4_3_Core* functions()
{
    auto* context = QOpenGLContext::currentContext();
    return context ? QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_4_3_Core>(context) : nullptr;
}

} // namespace

// glUniform calls act on the program in use, so bind it before calling any of these setters. A
// name the linked program lacks gives location -1 and is skipped.
void setUint(const gpu::GpuProgram& program, const char* name, uint32_t value)
{
    if (const int at = locationOf(program, name); at >= 0)
        if (auto* gl = functions()) gl->glUniform1ui(at, value);
}

void setUvec2(const gpu::GpuProgram& program, const char* name, uint32_t x, uint32_t y)
{
    if (const int at = locationOf(program, name); at >= 0)
        if (auto* gl = functions()) gl->glUniform2ui(at, x, y);
}

void setUvec4(const gpu::GpuProgram& program, const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    if (const int at = locationOf(program, name); at >= 0)
        if (auto* gl = functions()) gl->glUniform4ui(at, x, y, z, w);
}

void setIvec2(const gpu::GpuProgram& program, const char* name, int32_t x, int32_t y)
{
    if (const int at = locationOf(program, name); at >= 0)
        if (auto* gl = functions()) gl->glUniform2i(at, x, y);
}

void setDouble(const gpu::GpuProgram& program, const char* name, double value)
{
    if (const int at = locationOf(program, name); at >= 0)
        if (auto* gl = functions()) gl->glUniform1d(at, value);
}

void setDvec2(const gpu::GpuProgram& program, const char* name, double x, double y)
{
    if (const int at = locationOf(program, name); at >= 0)
        if (auto* gl = functions()) gl->glUniform2d(at, x, y);
}

} // namespace lv::gpukernels
