/*
 * Builds shader programs from GLSL text, sets their uniforms and runs them, as a compute dispatch
 * or as one triangle drawn into a framebuffer. The builders that take names fetch embedded text
 * and pass it to the from-source builders, which resolve includes, make the context current,
 * compile and link. A program shares ownership of its context, so the context lasts as long as the
 * program does. Uniforms go to the bound program, so callers set them after use(); dispatch and
 * drawFullscreen bind it once more themselves, and the values set before stay.
 */
#include "platform/gpu/GpuProgram.h"

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/GpuFramebuffer.h"
#include "platform/gpu/ShaderSources.h"

#include <QOpenGLFunctions_4_3_Core>
#include <QOpenGLShaderProgram>
#include <QVector2D>
#include <QVector3D>
#include <QVector4D>

#include <algorithm>

namespace lv::gpu {

namespace {

// Includes are expanded here because core GLSL has no #include. A failed include takes the same
// error kind as a driver failure.
Expected<std::string, GpuError> resolved(std::string_view text, std::string_view label)
{
    auto source = resolveShaderIncludes(text, label);
    if (!source) return unexpected(logOnce(gpuError(GpuError::Kind::compileFailed, std::move(source).error())));
    return std::move(source).value();
}

Expected<std::string, GpuError> embedded(std::string_view name)
{
    auto source = shaderSource(name);
    if (!source) return unexpected(logOnce(gpuError(GpuError::Kind::compileFailed, std::move(source).error())));
    return std::move(source).value();
}

// Reads the log of the last compile or link step, so it has to run while the failed program object
// is still alive.
GpuError buildError(QOpenGLShaderProgram& program, std::string_view label)
{
    return logOnce(gpuError(GpuError::Kind::compileFailed,
                            std::string(label) + ": " + program.log().trimmed().toStdString()));
}

} // namespace

// Defaulted here rather than in the header, where QOpenGLShaderProgram is only declared and
// unique_ptr could not delete it.
GpuProgram::GpuProgram() = default;
GpuProgram::GpuProgram(GpuProgram&&) noexcept = default;
GpuProgram& GpuProgram::operator=(GpuProgram&&) noexcept = default;

// Members go in reverse order of declaration after this body: program_ first, while context_ still
// holds the context just made current.
GpuProgram::~GpuProgram()
{
    // QOpenGLShaderProgram frees its objects when its context is current,
    // and otherwise when that context goes.
    if (program_ && context_) (void)context_->makeCurrent();
}

unsigned GpuProgram::id() const { return program_ ? program_->programId() : 0; }

Expected<GpuProgram, GpuError> GpuProgram::computeFromSource(const std::shared_ptr<GpuContext>& context,
                                                             std::string_view source, std::string_view label)
{
    if (!context) return unexpected(gpuError(GpuError::Kind::noContext, "program without a context"));
    // Resolved before the context is touched, so a bad include costs no GL work.
    const std::string text = LV_TRY(resolved(source, label));
    LV_TRY(context->makeCurrent());
    GpuProgram program;
    program.context_ = context;
    program.compute_ = true;
    program.program_ = std::make_unique<QOpenGLShaderProgram>();
    // The || stops at the first failing step, which leaves that step's log for buildError.
    if (!program.program_->addShaderFromSourceCode(QOpenGLShader::Compute, QByteArray::fromStdString(text)) ||
        !program.program_->link())
        return unexpected(buildError(*program.program_, label));
    // The local size can be queried only once the program has linked.
    GLint size[3] = {1, 1, 1};
    context->gl().glGetProgramiv(program.program_->programId(), GL_COMPUTE_WORK_GROUP_SIZE, size);
    // At least 1 on each axis, since dispatch divides by these.
    program.workGroup_ = {std::max(1, size[0]), std::max(1, size[1]), std::max(1, size[2])};
    LV_TRY(context->checkErrors(label));
    return program;
}

// compute_ stays false here, which is what drawFullscreen checks for. Both stages share one label
// in errors.
Expected<GpuProgram, GpuError> GpuProgram::graphicsFromSource(const std::shared_ptr<GpuContext>& context,
                                                              std::string_view vertexSource,
                                                              std::string_view fragmentSource,
                                                              std::string_view label)
{
    if (!context) return unexpected(gpuError(GpuError::Kind::noContext, "program without a context"));
    const std::string vertex = LV_TRY(resolved(vertexSource, label));
    const std::string fragment = LV_TRY(resolved(fragmentSource, label));
    LV_TRY(context->makeCurrent());
    GpuProgram program;
    program.context_ = context;
    program.program_ = std::make_unique<QOpenGLShaderProgram>();
    if (!program.program_->addShaderFromSourceCode(QOpenGLShader::Vertex, QByteArray::fromStdString(vertex)) ||
        !program.program_->addShaderFromSourceCode(QOpenGLShader::Fragment, QByteArray::fromStdString(fragment)) ||
        !program.program_->link())
        return unexpected(buildError(*program.program_, label));
    LV_TRY(context->checkErrors(label));
    return program;
}

Expected<GpuProgram, GpuError> GpuProgram::compute(const std::shared_ptr<GpuContext>& context,
                                                   std::string_view shaderName)
{
    const std::string text = LV_TRY(embedded(shaderName));
    return computeFromSource(context, text, shaderName);
}

Expected<GpuProgram, GpuError> GpuProgram::graphics(const std::shared_ptr<GpuContext>& context,
                                                    std::string_view vertexName, std::string_view fragmentName)
{
    const std::string vertex = LV_TRY(embedded(vertexName));
    const std::string fragment = LV_TRY(embedded(fragmentName));
    // The fragment name is the label, so a vertex stage that fails is also reported under it.
    return graphicsFromSource(context, vertex, fragment, fragmentName);
}

Expected<void, GpuError> GpuProgram::use() const
{
    if (!program_) return unexpected(gpuError(GpuError::Kind::badArgument, "no program"));
    LV_TRY(context_->makeCurrent());
    if (!program_->bind()) return unexpected(logOnce(gpuError(GpuError::Kind::glError, "binding a program")));
    return {};
}

// The setters do not check program_: calling one on an empty program dereferences null.
void GpuProgram::setInt(const char* name, int value) const { program_->setUniformValue(name, value); }
void GpuProgram::setFloat(const char* name, float value) const { program_->setUniformValue(name, value); }
void GpuProgram::setVec2(const char* name, float x, float y) const
{
    program_->setUniformValue(name, QVector2D(x, y));
}
void GpuProgram::setVec3(const char* name, float x, float y, float z) const
{
    program_->setUniformValue(name, QVector3D(x, y, z));
}
void GpuProgram::setVec4(const char* name, float x, float y, float z, float w) const
{
    program_->setUniformValue(name, QVector4D(x, y, z, w));
}
// Row r, column c sits at index c * 3 + r, so row 0 of the last column is element 6. GL_FALSE
// keeps that order.
void GpuProgram::setMat3(const char* name, const float* columnMajor9) const
{
    const int location = program_->uniformLocation(name);
    if (location >= 0) context_->gl().glUniformMatrix3fv(location, 1, GL_FALSE, columnMajor9);
}

Expected<void, GpuError> GpuProgram::dispatch(int64_t width, int64_t height) const
{
    if (!program_ || !compute_) return unexpected(gpuError(GpuError::Kind::badArgument, "dispatch of no compute program"));
    // An empty area counts as success and runs nothing.
    if (width <= 0 || height <= 0) return {};
    // Rounds up: width 100 with a local size of 8 gives (100 + 7) / 8 = 13 groups, or 104
    // invocations, so the last four lie past the width.
    const int64_t groupsX = (width + workGroup_[0] - 1) / workGroup_[0];
    const int64_t groupsY = (height + workGroup_[1] - 1) / workGroup_[1];
    GLint maxX = 0, maxY = 0;
    auto& gl = context_->gl();
    gl.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &maxX);
    gl.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 1, &maxY);
    // Compared in 64 bits, before the casts to GLuint below could cut a large count short.
    if (groupsX > maxX || groupsY > maxY)
        return unexpected(logOnce(gpuError(GpuError::Kind::overLimit, "dispatch over the work-group count limit")));
    LV_TRY(use());
    gl.glDispatchCompute(GLuint(groupsX), GLuint(groupsY), 1);
    // Has to follow the dispatch: shader image writes are not ordered against later reads without
    // a barrier.
    gl.glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT |
                       GL_TEXTURE_UPDATE_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
    return context_->checkErrors("compute dispatch");
}

Expected<void, GpuError> GpuProgram::drawFullscreen(const GpuFramebuffer& target) const
{
    if (!program_ || compute_) return unexpected(gpuError(GpuError::Kind::badArgument, "draw of no graphics program"));
    LV_TRY(target.bind());
    LV_TRY(use());
    auto& gl = context_->gl();
    // Left on, these could mix in old pixels or reject some of the new ones. They stay off after
    // the draw.
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_SCISSOR_TEST);
    // The core profile refuses to draw without a vertex array bound, even an empty one. No
    // attributes are supplied, so the vertex shader has to make its three corners itself.
    GLuint vao = 0;
    gl.glGenVertexArrays(1, &vao);
    gl.glBindVertexArray(vao);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    gl.glBindVertexArray(0);
    gl.glDeleteVertexArrays(1, &vao);
    return context_->checkErrors("full-target draw");
}

} // namespace lv::gpu
