#pragma once
// A framebuffer that owns its colour texture: the target a fragment program
// renders a region into, and a texture the next node samples.

#include "platform/base/Expected.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuTexture.h"

#include <memory>

namespace lv::gpu {

class GpuContext;

class GpuFramebuffer {
public:
    static Expected<GpuFramebuffer, GpuError> create(const std::shared_ptr<GpuContext>& context, int64_t width,
                                                     int64_t height, TextureFormat format);
    GpuFramebuffer() = default;

    bool isValid() const { return name_.id() != 0; }
    unsigned id() const { return name_.id(); }
    GpuTexture& texture() { return texture_; }
    const GpuTexture& texture() const { return texture_; }
    int64_t width() const { return texture_.width(); }
    int64_t height() const { return texture_.height(); }

    // Binds for drawing with the viewport over the whole texture.
    Expected<void, GpuError> bind() const;
    // Clears to transparent (or the colour given).
    Expected<void, GpuError> clear(float r = 0, float g = 0, float b = 0, float a = 0) const;

private:
    // The texture outlives the framebuffer that draws into it (members go in
    // reverse order).
    GpuTexture texture_;
    GpuName name_;
};

} // namespace lv::gpu
