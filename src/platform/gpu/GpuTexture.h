#pragma once
// 2-D textures of the formats the image graph uses, with whole and
// sub-rectangle upload and read-back. Client pixels are tightly or loosely
// packed rows (rowBytes ≥ width × clientBytesPerPixel): bytes for the 8-bit
// formats, floats for the float ones (half floats are given and read as
// float). Row 0 of a texture is the image's top row: nothing is flipped on
// upload or read-back (whoever presents a texture on screen flips it).
// Sizes are checked against the device and the memory budget, all in 64-bit
// arithmetic, before anything is allocated.

#include "platform/base/Expected.h"
#include "platform/gfx/Geometry.h"
#include "platform/gpu/GpuError.h"
#include "platform/gpu/GpuName.h"

#include <cstdint>
#include <memory>

namespace lv::gpu {

class GpuContext;

enum class TextureFormat : uint8_t {
    rgba8Premultiplied, // R, G, B, A bytes, colour premultiplied by alpha (our Image's layout)
    rgba16F,            // four half floats on the device, four floats on the client
    rgba32F,
    r8,
    r32F,
};

int clientBytesPerPixel(TextureFormat format);
int deviceBytesPerPixel(TextureFormat format);
// The GL internal format, e.g. GL_RGBA8, for image bindings and framebuffers.
unsigned glInternalFormat(TextureFormat format);

enum class TextureFilter : uint8_t { nearest, linear };

class GpuTexture {
public:
    static Expected<GpuTexture, GpuError> create(const std::shared_ptr<GpuContext>& context, int64_t width,
                                                 int64_t height, TextureFormat format);
    // A texture another context of `context`'s share group made (and
    // deletes): sampled and read here, never deleted, not counted in the
    // budget. The caller keeps it no longer than its maker keeps the name.
    static GpuTexture borrowed(const std::shared_ptr<GpuContext>& context, unsigned id, int64_t width, int64_t height,
                               TextureFormat format);
    GpuTexture() = default;

    bool isValid() const { return name_.id() != 0; }
    unsigned id() const { return name_.id(); }
    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    TextureFormat format() const { return format_; }
    gfx::IntRect bounds() const { return {0, 0, width_, height_}; }

    Expected<void, GpuError> upload(const void* pixels, int64_t rowBytes);
    Expected<void, GpuError> uploadRect(const gfx::IntRect& rect, const void* pixels, int64_t rowBytes);
    Expected<void, GpuError> readBack(void* pixels, int64_t rowBytes) const;
    // The whole of `source` (same size and format) copied in on the device:
    // nothing goes through the client.
    Expected<void, GpuError> copyFrom(const GpuTexture& source);
    // The part `from` of `source` (same format) copied on the device to
    // (x, y) of this texture; both rectangles must lie inside.
    Expected<void, GpuError> copyRectFrom(const GpuTexture& source, const gfx::IntRect& from, int64_t x, int64_t y);
    Expected<void, GpuError> readBackRect(const gfx::IntRect& rect, void* pixels, int64_t rowBytes) const;

    // Sampling and edges (clamped to the edge; outside a sampled texture
    // reads its border pixels).
    void setFilter(TextureFilter filter);
    // Binds to texture unit `unit` for sampling.
    void bindForSampling(int unit) const;
    // Binds to image unit `unit` for a compute shader's imageLoad/imageStore.
    void bindAsImage(int unit, bool read, bool write) const;

private:
    Expected<void, GpuError> checkRect(const gfx::IntRect& rect, int64_t rowBytes, const char* what) const;

    GpuName name_;
    int64_t width_ = 0, height_ = 0;
    TextureFormat format_ = TextureFormat::rgba8Premultiplied;
};

} // namespace lv::gpu
