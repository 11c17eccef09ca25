#pragma once
// Private to the drawing layer: reads an image through a transform, row by row,
// with one of the interpolation qualities (see Resample.h for the filters).

#ifndef LV_INSIDE_lv_gfx
#error "a private header of lv_gfx: include it from the library's own sources only"
#endif

#include "platform/gfx/Image.h"
#include "platform/gfx/Resample.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lv::gfx {

class ImageSampler {
public:
    // deviceToImage maps a point of the device (pixel centres at i + 0.5) to
    // image pixel coordinates; `area` is the part of the device that will be
    // asked for.
    ImageSampler(const PixelView& image, const AffineTransform& deviceToImage, InterpolationQuality quality,
                 const IntRect& area);
    ~ImageSampler();
    ImageSampler(const ImageSampler&) = delete;
    ImageSampler& operator=(const ImageSampler&) = delete;

    // The image's format: 1 byte a pixel for gray, 4 for colour.
    PixelFormat format() const { return image_.format; }

    // Writes `width` pixels of device row y from column x0 on (inside `area`)
    // in the image's format. Safe from several threads at once.
    void sampleRow(int64_t y, int64_t x0, int width, uint8_t* out) const;

    // When the device row y, columns x0 ..< x0 + width, are exactly image
    // pixels (a whole-pixel translation), their address; else null.
    const uint8_t* directRow(int64_t y, int64_t x0, int width) const;

    // Filter taps along one axis for the separable high-quality filter.
    struct Taps {
        std::vector<int32_t> first; // first source index of each output index
        std::vector<int32_t> count;
        std::vector<float> weights; // maxCount per output index
        int maxCount = 0;
        int32_t lowest = 0, highest = -1; // source span used
    };
    // Taps for outputs 0 ..< n centred on source coordinate start + (i + 0.5) · step,
    // source indices 0 ..< size (edges repeated).
    static Taps lanczosTaps(int64_t n, double start, double step, int32_t size);

private:
    enum class Kind : uint8_t { direct, nearest, bilinear, bilinearAligned, separable, bicubic };

    PixelView image_;
    AffineTransform m_;
    Kind kind_ = Kind::nearest;
    int64_t dx_ = 0, dy_ = 0; // whole-pixel translation for Kind::direct
    IntRect area_;
    Taps columns_;                       // Kind::separable
    // Kind::bilinearAligned: per column of `area`, the two source offsets
    // (in bytes) and the weight of the second, worked out once.
    std::vector<int32_t> bilinearOffsets_;
    std::vector<uint16_t> bilinearWeights_;
    std::unique_ptr<Bitmap> reduced_;    // Kind::bicubic after a reduction
};

} // namespace lv::gfx
