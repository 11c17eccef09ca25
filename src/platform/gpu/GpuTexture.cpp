/*
 * Creates two-dimensional GL textures and moves pixels between them and client memory, or from one
 * texture to another on the device. One format table supplies the sizes, transfer types and image
 * formats used throughout. Each transfer first checks its arguments, then makes the texture's
 * context current, issues the GL calls and ends by asking the context for GL errors. The GL name
 * is held together with its context, which later calls take from it. The two bind methods check
 * nothing and switch no context, so they need a valid texture whose context is already current.
 */
#include "platform/gpu/GpuTexture.h"

#include "platform/base/CheckedMath.h"
#include "platform/gpu/GpuContext.h"

#include <QOpenGLFunctions_4_3_Core>

#include <utility>

namespace lv::gpu {

namespace {

// clientBytes is a pixel's size in the caller's memory, deviceBytes the size counted against the
// budget. They differ for rgba16F: GL_FLOAT transfers four 4-byte floats, 16 bytes, while the
// texture keeps four half floats, 8 bytes.
struct FormatInfo {
    GLenum internal;
    GLenum clientFormat;
    GLenum clientType;
    int clientBytes;
    int deviceBytes;
};

FormatInfo formatInfo(TextureFormat format)
{
    switch (format) {
    case TextureFormat::rgba8Premultiplied: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4};
    case TextureFormat::rgba16F: return {GL_RGBA16F, GL_RGBA, GL_FLOAT, 16, 8};
    case TextureFormat::rgba32F: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 16};
    case TextureFormat::r8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1};
    case TextureFormat::r32F: return {GL_R32F, GL_RED, GL_FLOAT, 4, 4};
    }
    // Reached only by a value outside the enum, since each enumerator has returned above.
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4};
}

// Row lengths in pixels for GL_PACK/UNPACK_ROW_LENGTH, with an alignment of 1.
struct PixelStore {
    QOpenGLFunctions_4_3_Core& gl;
    GLenum lengthName, alignName;
    PixelStore(QOpenGLFunctions_4_3_Core& f, bool pack, int64_t rowPixels)
        : gl(f), lengthName(pack ? GL_PACK_ROW_LENGTH : GL_UNPACK_ROW_LENGTH),
          alignName(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT)
    {
        gl.glPixelStorei(lengthName, GLint(rowPixels));
        // GL's default alignment of 4 would round row strides up: an r8 row of 5 pixels would
        // advance 8 bytes instead of 5.
        gl.glPixelStorei(alignName, 1);
    }
    // Sets GL's initial values, not whatever was set before, so code that relies on the defaults
    // can follow a transfer.
    ~PixelStore()
    {
        gl.glPixelStorei(lengthName, 0);
        gl.glPixelStorei(alignName, 4);
    }
};

} // namespace

int clientBytesPerPixel(TextureFormat format) { return formatInfo(format).clientBytes; }
int deviceBytesPerPixel(TextureFormat format) { return formatInfo(format).deviceBytes; }
unsigned glInternalFormat(TextureFormat format) { return formatInfo(format).internal; }

Expected<GpuTexture, GpuError> GpuTexture::create(const std::shared_ptr<GpuContext>& context, int64_t width,
                                                  int64_t height, TextureFormat format)
{
    if (!context) return unexpected(gpuError(GpuError::Kind::noContext, "texture without a context"));
    if (width <= 0 || height <= 0)
        return unexpected(gpuError(GpuError::Kind::badArgument,
                                   "texture of " + std::to_string(width) + "×" + std::to_string(height)));
    const int64_t limit = context->info().maxTextureSize;
    if (width > limit || height > limit)
        return unexpected(logOnce(gpuError(GpuError::Kind::overLimit,
                                           "texture of " + std::to_string(width) + "×" + std::to_string(height) +
                                               " exceeds the device's " + std::to_string(limit))));
    // Device bytes, because this figure is both reserved and stored with the name. A 1000 × 1000
    // rgba16F texture counts as 8,000,000 bytes, though uploading it takes 16,000,000 from the
    // client.
    const auto bytes = checkedMul(width, height, deviceBytesPerPixel(format));
    if (!bytes) return unexpected(gpuError(GpuError::Kind::overLimit, "texture size overflows"));
    LV_TRY(context->makeCurrent());
    // Reserved before glGenTextures, so a refusal returns with no GL object made.
    LV_TRY(context->reserve(*bytes, "texture"));
    auto& gl = context->gl();
    GpuTexture texture;
    texture.width_ = width;
    texture.height_ = height;
    texture.format_ = format;
    GLuint id = 0;
    gl.glGenTextures(1, &id);
    // The id gets its owner before storage is allocated, so the early return after the error check
    // does not leave it in a bare variable.
    texture.name_ = GpuName(context, GpuNameKind::texture, id, *bytes);
    gl.glBindTexture(GL_TEXTURE_2D, id);
    // Immutable storage with a single level: the contents can change later, the size and format
    // cannot.
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, formatInfo(format).internal, GLsizei(width), GLsizei(height));
    // GL starts with a mipmapped minifying filter and repeating wrap. Nearest reads texels
    // unblended until setFilter changes it, and clamping keeps samples past one side from picking
    // up the opposite one.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    // Running out of device memory in glTexStorage2D shows only as a GL error, so success is not
    // known before this.
    LV_TRY(context->checkErrors("allocating a texture"));
    return texture;
}

GpuTexture GpuTexture::borrowed(const std::shared_ptr<GpuContext>& context, unsigned id, int64_t width,
                                int64_t height, TextureFormat format)
{
    GpuTexture texture;
    // A null context, a zero id or an empty size gives a default-constructed texture rather than
    // an error.
    if (!context || !id || width <= 0 || height <= 0) return texture;
    texture.width_ = width;
    texture.height_ = height;
    texture.format_ = format;
    texture.name_ = GpuName::borrowed(context, GpuNameKind::texture, id);
    return texture;
}

Expected<void, GpuError> GpuTexture::checkRect(const gfx::IntRect& rect, int64_t rowBytes, const char* what) const
{
    if (!name_.id()) return unexpected(gpuError(GpuError::Kind::badArgument, std::string(what) + ": no texture"));
    // Compares by subtraction, after negative origins are ruled out, so that a huge x + width
    // cannot overflow. In a texture 100 wide, x = 90 leaves room for a width of at most 10.
    if (rect.isEmpty() || rect.x < 0 || rect.y < 0 || rect.width > width_ - rect.x ||
        rect.height > height_ - rect.y)
        return unexpected(gpuError(GpuError::Kind::badArgument,
                                   std::string(what) + ": rectangle outside the texture"));
    const int bpp = clientBytesPerPixel(format_);
    const auto rowNeeded = checkedMul(rect.width, bpp);
    // GL takes the row length in whole pixels and as a 32-bit integer, hence the remainder and
    // range tests. For 10 rgba8 pixels at least 40 bytes are needed: 48 passes as a row of 12
    // pixels, 42 fails.
    if (!rowNeeded || rowBytes < *rowNeeded || rowBytes % bpp != 0 || rowBytes / bpp > INT32_MAX)
        return unexpected(gpuError(GpuError::Kind::badArgument, std::string(what) + ": bad row length"));
    return {};
}

Expected<void, GpuError> GpuTexture::upload(const void* pixels, int64_t rowBytes)
{
    return uploadRect(bounds(), pixels, rowBytes);
}

Expected<void, GpuError> GpuTexture::uploadRect(const gfx::IntRect& rect, const void* pixels, int64_t rowBytes)
{
    LV_TRY(checkRect(rect, rowBytes, "texture upload"));
    if (!pixels) return unexpected(gpuError(GpuError::Kind::badArgument, "texture upload: no pixels"));
    LV_TRY(name_.context()->makeCurrent());
    auto& gl = name_.context()->gl();
    const FormatInfo info = formatInfo(format_);
    {
        // The division is exact because checkRect refused partial pixels. The enclosing block
        // resets the row length right after the transfer, and pixels points at the rectangle's own
        // first pixel, not at the start of a larger image.
        PixelStore store(gl, false, rowBytes / info.clientBytes);
        gl.glBindTexture(GL_TEXTURE_2D, name_.id());
        gl.glTexSubImage2D(GL_TEXTURE_2D, 0, GLint(rect.x), GLint(rect.y), GLsizei(rect.width),
                           GLsizei(rect.height), info.clientFormat, info.clientType, pixels);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Counts the rectangle without row padding: 10 × 10 rgba8 pixels are 400 bytes even if the
    // rows lie 48 bytes apart.
    name_.context()->noteUploaded(rect.width * rect.height * info.clientBytes);
    return name_.context()->checkErrors("texture upload");
}

Expected<void, GpuError> GpuTexture::copyFrom(const GpuTexture& source)
{
    // Formats must be equal because glCopyImageSubData moves texel data without converting it.
    if (!isValid() || !source.isValid() || source.width_ != width_ || source.height_ != height_ ||
        source.format_ != format_)
        return unexpected(gpuError(GpuError::Kind::badArgument, "texture copy: another size or format"));
    // Only this texture's context is made current, so the source's name must exist there too,
    // through the same context or its share group.
    LV_TRY(name_.context()->makeCurrent());
    name_.context()->gl().glCopyImageSubData(source.id(), GL_TEXTURE_2D, 0, 0, 0, 0, id(), GL_TEXTURE_2D, 0, 0, 0, 0,
                                             GLsizei(width_), GLsizei(height_), 1);
    return name_.context()->checkErrors("texture copy");
}

Expected<void, GpuError> GpuTexture::copyRectFrom(const GpuTexture& source, const gfx::IntRect& from, int64_t x,
                                                  int64_t y)
{
    const auto inside = [](const gfx::IntRect& r, int64_t w, int64_t h) {
        // Subtracting the size avoids overflow: a part 30 wide in a texture 100 wide may start at
        // 70 at the latest. A part wider than the texture makes the bound negative, which no x ≥ 0
        // meets.
        return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x <= w - r.width && r.y <= h - r.height;
    };
    // The destination takes its size from the source part. A part that sticks out on either side
    // is refused, not clipped.
    if (!isValid() || !source.isValid() || source.format_ != format_ ||
        !inside(from, source.width_, source.height_) || !inside({x, y, from.width, from.height}, width_, height_))
        return unexpected(gpuError(GpuError::Kind::badArgument, "texture copy: a part outside or another format"));
    LV_TRY(name_.context()->makeCurrent());
    name_.context()->gl().glCopyImageSubData(source.id(), GL_TEXTURE_2D, 0, GLint(from.x), GLint(from.y), 0, id(),
                                             GL_TEXTURE_2D, 0, GLint(x), GLint(y), 0, GLsizei(from.width),
                                             GLsizei(from.height), 1);
    return name_.context()->checkErrors("texture copy");
}

Expected<void, GpuError> GpuTexture::readBack(void* pixels, int64_t rowBytes) const
{
    return readBackRect(bounds(), pixels, rowBytes);
}

Expected<void, GpuError> GpuTexture::readBackRect(const gfx::IntRect& rect, void* pixels, int64_t rowBytes) const
{
    LV_TRY(checkRect(rect, rowBytes, "texture read-back"));
    if (!pixels) return unexpected(gpuError(GpuError::Kind::badArgument, "texture read-back: no buffer"));
    LV_TRY(name_.context()->makeCurrent());
    auto& gl = name_.context()->gl();
    const FormatInfo info = formatInfo(format_);
    // Read through a framebuffer: glReadPixels takes a rectangle, where
    // glGetTexImage would return the whole texture.
    GLint previous = 0;
    // Remembered so that the caller's read framebuffer is bound again afterwards.
    gl.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    gl.glGenFramebuffers(1, &fbo);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name_.id(), 0);
    const GLenum status = gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER);
    // Failure only skips the read here. The error is returned after the old binding is restored
    // and the temporary framebuffer deleted, so both outcomes clean up alike.
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        gl.glReadBuffer(GL_COLOR_ATTACHMENT0);
        // With a row length wider than the rectangle, the gap at the end of each row in the
        // caller's buffer is left unwritten.
        PixelStore store(gl, true, rowBytes / info.clientBytes);
        gl.glReadPixels(GLint(rect.x), GLint(rect.y), GLsizei(rect.width), GLsizei(rect.height), info.clientFormat,
                        info.clientType, pixels);
    }
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    gl.glDeleteFramebuffers(1, &fbo);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        return unexpected(logOnce(gpuError(GpuError::Kind::incomplete, "texture read-back framebuffer")));
    return name_.context()->checkErrors("texture read-back");
}

void GpuTexture::setFilter(TextureFilter filter)
{
    // There is no error to return: if the context cannot be made current, the old filter stays.
    if (!name_.id() || !name_.context()->makeCurrent()) return;
    auto& gl = name_.context()->gl();
    // One mode serves shrinking and enlarging. Neither choice uses mipmaps, as create allocates
    // only level 0.
    const GLint mode = filter == TextureFilter::linear ? GL_LINEAR : GL_NEAREST;
    gl.glBindTexture(GL_TEXTURE_2D, name_.id());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
    gl.glBindTexture(GL_TEXTURE_2D, 0);
}

// Leaves the unit active and the texture bound for the draw that follows. create, uploadRect and
// setFilter bind and then unbind on whichever unit is active, so calling one of them afterwards
// empties this unit; do such work before binding.
void GpuTexture::bindForSampling(int unit) const
{
    auto& gl = name_.context()->gl();
    gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl.glBindTexture(GL_TEXTURE_2D, name_.id());
}

void GpuTexture::bindAsImage(int unit, bool read, bool write) const
{
    // With both flags false the access falls through to read-only.
    const GLenum access = read && write ? GL_READ_WRITE : write ? GL_WRITE_ONLY : GL_READ_ONLY;
    name_.context()->gl().glBindImageTexture(GLuint(unit), name_.id(), 0, GL_FALSE, 0, access, formatInfo(format_).internal);
}

} // namespace lv::gpu
