#pragma once
// Single-channel masks in floating point: values 0..1 (0 = black or not
// selected, 1 = white or fully selected), row by row from the top, tightly
// packed. Effect masks and the subject-mask refinement work on these and turn
// them back into 8-bit gray images. The buffer owns its plane; view() hands it
// out in the drawing layer's pixel view vocabulary (format grayFloat).

#include "kernels/WorkMemory.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <memory>

namespace lv::kernels {

class GrayFloatBuffer {
public:
    // A buffer of width × height values, uninitialised; refuses sizes below 1
    // or too large to hold.
    static Expected<GrayFloatBuffer, gfx::ImageError> make(int64_t width, int64_t height);
    GrayFloatBuffer() = default;

    int64_t width() const { return width_; }
    int64_t height() const { return height_; }
    int64_t count() const { return width_ * height_; }
    float* data() { return values_.get(); }
    const float* data() const { return values_.get(); }
    float* row(int64_t y) { return values_.get() + y * width_; }
    const float* row(int64_t y) const { return values_.get() + y * width_; }
    gfx::MutableFloatPixelView view()
    {
        return gfx::MutableFloatPixelView::gray(values_.get(), uint64_t(width_), uint64_t(height_), rowBytes());
    }
    gfx::FloatPixelView view() const
    {
        return gfx::FloatPixelView::gray(values_.get(), uint64_t(width_), uint64_t(height_), rowBytes());
    }

private:
    uint64_t rowBytes() const { return uint64_t(width_) * sizeof(float); }

    int64_t width_ = 0, height_ = 0;
    WorkArray<float> values_;
};

// The image drawn into a width × height 8-bit gray canvas that starts black,
// read back as byte ÷ 255. A gray image gives its own values; a colour image
// gives the Rec. 709 luminance of its premultiplied bytes (it is drawn over
// black). Another size is resampled with the drawing layer's high-quality
// filter (gfx::resizeHighQuality); the same size is copied unchanged. Errors: a size below 1, too large, or an image that cannot
// produce its pixels.
Expected<GrayFloatBuffer, gfx::ImageError> grayFloatBuffer(const gfx::Image& image, int64_t width, int64_t height);

// A gray image of the buffer's size: each value v becomes the byte of
// t = v × 255 + 0.5 cut to 0..255 and truncated (below 0 or not a number: 0).
Expected<gfx::ImageRef, gfx::ImageError> grayImageFromFloatBuffer(const GrayFloatBuffer& buffer);

// The byte grayImageFromFloatBuffer stores for one value.
inline uint8_t grayByteFromFloat(float v)
{
    const float t = v * 255.0f + 0.5f;
    if (!(t >= 0.0f)) return 0;
    if (t >= 255.0f) return 255;
    return static_cast<uint8_t>(t);
}

} // namespace lv::kernels
