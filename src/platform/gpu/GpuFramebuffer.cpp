/*
 * Creates a texture with a framebuffer drawing into it, then binds or clears that pair. create
 * gives each GL object to an owning member before the next step that can fail, so an early return
 * frees what was made. clear goes through bind, so after either succeeds this framebuffer stays
 * bound with its viewport set.
 */
#include "platform/gpu/GpuFramebuffer.h"

#include "platform/gpu/GpuContext.h"

#include <QOpenGLFunctions_4_3_Core>

#include <utility>

namespace lv::gpu {

Expected<GpuFramebuffer, GpuError> GpuFramebuffer::create(const std::shared_ptr<GpuContext>& context,
                                                          int64_t width, int64_t height, TextureFormat format)
{
    GpuTexture texture = LV_TRY(GpuTexture::create(context, width, height, format));
    auto& gl = context->gl();
    GpuFramebuffer framebuffer;
    framebuffer.texture_ = std::move(texture);
    GLuint id = 0;
    gl.glGenFramebuffers(1, &id);
    framebuffer.name_ = GpuName(context, GpuNameKind::framebuffer, id);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, id);
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, framebuffer.texture_.id(), 0);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // The default target is bound again before the status is judged, so failure leaves the same
    // binding as success. Qt's default framebuffer need not be 0, hence the query.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, context->qtContext()->defaultFramebufferObject());
    if (status != GL_FRAMEBUFFER_COMPLETE)
        return unexpected(logOnce(gpuError(GpuError::Kind::incomplete, "framebuffer status " + std::to_string(status))));
    LV_TRY(context->checkErrors("creating a framebuffer"));
    return framebuffer;
}

Expected<void, GpuError> GpuFramebuffer::bind() const
{
    // A default-built or moved-from object has id 0 and a null context, so this test must precede
    // the dereference below.
    if (!name_.id()) return unexpected(gpuError(GpuError::Kind::badArgument, "no framebuffer"));
    LV_TRY(name_.context()->makeCurrent());
    auto& gl = name_.context()->gl();
    gl.glBindFramebuffer(GL_FRAMEBUFFER, name_.id());
    gl.glViewport(0, 0, GLsizei(width()), GLsizei(height()));
    return {};
}

Expected<void, GpuError> GpuFramebuffer::clear(float r, float g, float b, float a) const
{
    LV_TRY(bind());
    auto& gl = name_.context()->gl();
    gl.glClearColor(r, g, b, a);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    return name_.context()->checkErrors("clearing a framebuffer");
}

} // namespace lv::gpu
