#pragma once
// The one thread on which every kernel of this library talks to OpenGL. It
// owns an offscreen context of its own, made on first use; callers on any
// thread hand it work and wait for the result, so a context is never shared
// between threads. When no context can be made, or the graphics-processor
// path is off, the work is not run and the caller uses the processor.

#include "platform/base/Expected.h"
#include "platform/gpu/GpuError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lv::gpu {
class GpuContext;
class GpuProgram;
} // namespace lv::gpu

namespace lv::gpukernels {

// Whether the kernels may run at all (the path's policy); tests force it.
bool kernelsEnabled();
void setKernelsEnabled(bool enabled);
// The path's rule decides on the device's first use, from the user setting
// "LithovantaCPUCanvas" (nothing when unset), the renderer and LV_GPU_PATH.
void decideKernelsOnFirstUse(std::optional<bool> cpuCanvasSetting);

class KernelDevice {
public:
    // The shared device; its thread starts on first use.
    static KernelDevice& shared();

    // Runs `work` on the device's thread with its context current and waits
    // for it. Fails (without running it) when the path is off or no context
    // could be made; a failure the work returns is passed on, and GL errors
    // it leaves pending are turned into one.
    // `evenWhenOff` runs it while the path is off (releasing device objects).
    Expected<void, gpu::GpuError> run(const std::function<Expected<void, gpu::GpuError>(gpu::GpuContext&)>& work,
                                      bool evenWhenOff = false);

    // On the device's thread only: the compute program built from the
    // embedded source `name` with `defines` ("#define X 1\n" lines) put
    // after the version line; built once and kept. A source that failed to
    // build stays failed.
    Expected<const gpu::GpuProgram*, gpu::GpuError> program(std::string_view name, std::string_view defines);

    // On the device's thread only: its context (null before the first run).
    const std::shared_ptr<gpu::GpuContext>& contextPointer() const;

    // Tests: the next programs built from `name` use `source` instead
    // (empty: the embedded one again); programs already built are dropped.
    void overrideSourceForTests(std::string name, std::string source);
    // The renderer string of the device's context ("" without one).
    std::string rendererName();

    // Ends the thread (its context and programs go with it); later work is
    // refused. Runs before the application is destroyed.
    void stop();
    ~KernelDevice();

private:
    KernelDevice();
    struct State;
    std::unique_ptr<State> state_;
};

// A shader storage buffer of the device's context (kernels' plain arrays).
class StorageBuffer {
public:
    // `bytes` ≥ 4, counted against the context's memory budget; `data`
    // (optional) fills it.
    static Expected<StorageBuffer, gpu::GpuError> create(gpu::GpuContext& context, int64_t bytes,
                                                          const void* data = nullptr);
    StorageBuffer() = default;
    StorageBuffer(StorageBuffer&& other) noexcept;
    StorageBuffer& operator=(StorageBuffer&& other) noexcept;
    StorageBuffer(const StorageBuffer&) = delete;
    StorageBuffer& operator=(const StorageBuffer&) = delete;
    ~StorageBuffer();

    int64_t bytes() const { return bytes_; }
    void bind(unsigned index) const;
    Expected<void, gpu::GpuError> upload(const void* data, int64_t bytes, int64_t offset = 0);
    Expected<void, gpu::GpuError> readBack(void* data, int64_t bytes, int64_t offset = 0) const;
    // Sets every byte to zero on the device.
    Expected<void, gpu::GpuError> clear();
    // Forgets the buffer without deleting it: its context is gone, and the
    // buffer with it.
    void abandon();

private:
    void reset();
    gpu::GpuContext* context_ = nullptr;
    unsigned id_ = 0;
    int64_t bytes_ = 0;
};

// Waits for storage-buffer writes of earlier dispatches before the next
// dispatch or a read-back.
void storageBarrier(gpu::GpuContext& context);

// Uniforms the base's program does not set (unsigned and double ones), by
// name; a name the program does not use is ignored.
void setUint(const gpu::GpuProgram& program, const char* name, uint32_t value);
void setUvec2(const gpu::GpuProgram& program, const char* name, uint32_t x, uint32_t y);
void setUvec4(const gpu::GpuProgram& program, const char* name, uint32_t x, uint32_t y, uint32_t z, uint32_t w);
void setIvec2(const gpu::GpuProgram& program, const char* name, int32_t x, int32_t y);
void setDouble(const gpu::GpuProgram& program, const char* name, double value);
void setDvec2(const gpu::GpuProgram& program, const char* name, double x, double y);

} // namespace lv::gpukernels
