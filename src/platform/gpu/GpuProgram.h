#pragma once
// Shader programs: compute, or vertex + fragment, built from the embedded
// GLSL sources (ShaderSources.h) or from text. A source that fails to
// compile or link is a compileFailed error carrying the driver's log.

#include "platform/base/Expected.h"
#include "platform/gpu/GpuError.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QOpenGLShaderProgram;

namespace lv::gpu {

class GpuContext;
class GpuFramebuffer;

class GpuProgram {
public:
    // From embedded sources by name ("test/fill.comp").
    static Expected<GpuProgram, GpuError> compute(const std::shared_ptr<GpuContext>& context,
                                                  std::string_view shaderName);
    static Expected<GpuProgram, GpuError> graphics(const std::shared_ptr<GpuContext>& context,
                                                   std::string_view vertexName, std::string_view fragmentName);
    // From text; `label` names the program in errors. `#include` lines
    // resolve against the embedded sources.
    static Expected<GpuProgram, GpuError> computeFromSource(const std::shared_ptr<GpuContext>& context,
                                                            std::string_view source, std::string_view label);
    static Expected<GpuProgram, GpuError> graphicsFromSource(const std::shared_ptr<GpuContext>& context,
                                                             std::string_view vertexSource,
                                                             std::string_view fragmentSource,
                                                             std::string_view label);

    GpuProgram();
    GpuProgram(GpuProgram&&) noexcept;
    GpuProgram& operator=(GpuProgram&&) noexcept;
    ~GpuProgram();

    bool isValid() const { return static_cast<bool>(program_); }
    bool isCompute() const { return compute_; }
    unsigned id() const;
    QOpenGLShaderProgram& qtProgram() const { return *program_; }
    // The compute shader's local size (x, y, z), read from the program.
    std::array<int, 3> workGroupSize() const { return workGroup_; }

    Expected<void, GpuError> use() const;
    // Uniforms by name; a name the program does not use is ignored (the
    // compiler drops unused uniforms).
    void setInt(const char* name, int value) const;
    void setFloat(const char* name, float value) const;
    void setVec2(const char* name, float x, float y) const;
    void setVec3(const char* name, float x, float y, float z) const;
    void setVec4(const char* name, float x, float y, float z, float w) const;
    void setMat3(const char* name, const float* columnMajor9) const;

    // Runs the compute program over width × height invocations (rounded up
    // to whole work groups), then waits for image writes to be visible to
    // later texture reads, image loads and read-backs.
    Expected<void, GpuError> dispatch(int64_t width, int64_t height) const;
    // Runs the vertex + fragment program over every pixel of the target
    // (one triangle covering it; pair the fragment program with
    // "common/fullscreen.vert"), with blending off.
    Expected<void, GpuError> drawFullscreen(const GpuFramebuffer& target) const;

private:
    std::shared_ptr<GpuContext> context_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    bool compute_ = false;
    std::array<int, 3> workGroup_{1, 1, 1};
};

} // namespace lv::gpu
