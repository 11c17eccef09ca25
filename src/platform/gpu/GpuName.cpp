/*
 * Ties a GL name to shared ownership of its context, so the context object outlives the name.
 * Moving leaves id 0 and 0 bytes behind, which makes the source's destructor do nothing and the
 * deletion happen once.
 */
#include "platform/gpu/GpuName.h"

#include "platform/gpu/GpuContext.h"

#include <QOpenGLFunctions_4_3_Core>

#include <utility>

namespace lv::gpu {

GpuName::GpuName(std::shared_ptr<GpuContext> context, GpuNameKind kind, unsigned id, int64_t countedBytes)
    : context_(std::move(context)), id_(id), bytes_(countedBytes), kind_(kind)
{
}

GpuName GpuName::borrowed(std::shared_ptr<GpuContext> context, GpuNameKind kind, unsigned id)
{
    GpuName name(std::move(context), kind, id);
    name.owned_ = false;
    return name;
}

GpuName::GpuName(GpuName&& other) noexcept
    : context_(std::move(other.context_)), id_(std::exchange(other.id_, 0)), bytes_(std::exchange(other.bytes_, 0)),
      kind_(other.kind_), owned_(other.owned_)
{
}

GpuName& GpuName::operator=(GpuName&& other) noexcept
{
    if (this != &other) {
        // Takes the old object out first; it is deleted when this block ends, after the new values
        // are in place.
        GpuName dying(std::move(*this));
        context_ = std::move(other.context_);
        id_ = std::exchange(other.id_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        kind_ = other.kind_;
        owned_ = other.owned_;
    }
    return *this;
}

GpuName::~GpuName()
{
    if (!id_ || !context_ || !owned_) return;
    // Bytes go back before makeCurrent can fail, so the budget recovers even when the context is
    // lost and deletion is skipped.
    if (bytes_ > 0) context_->release(bytes_);
    if (!context_->makeCurrent()) return;
    GLuint id = id_;
    if (kind_ == GpuNameKind::texture)
        context_->gl().glDeleteTextures(1, &id);
    else
        context_->gl().glDeleteFramebuffers(1, &id);
}

} // namespace lv::gpu
