/*
 * Turns images into planes of floats between 0 and 1 for the mask filters, and turns such planes
 * back into gray images. On the way in, colour is reduced to one byte per pixel, the bytes are
 * resampled to the wanted size, and only then does a lookup table make them floats. Resampling
 * runs in two passes, across and then down, each driven by a table of weights built beforehand.
 * Work is split by rows, so tasks write separate rows and share only read-only input. Failures are
 * returned as values: an image error, or false from the resampler.
 */
#include "kernels/GrayMaskBuffer.h"

#include "kernels/PixelMath.h"
#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace lv::kernels {

namespace {

gfx::ImageError error(gfx::ImageError::Code code, const char* message)
{
    return gfx::ImageError{code, message};
}

gfx::ImageError tooLarge()
{
    return error(gfx::ImageError::Code::tooLarge, "The mask is too large to hold in memory.");
}

// Rows handed to one parallel task: enough work to pay for the hand-off.
int64_t rowGrain(int64_t width)
{
    // At width 1000 a task gets 65 rows; from 65536 pixels up it gets one. The inner max avoids
    // dividing by zero.
    return std::max<int64_t>(1, 65536 / std::max<int64_t>(1, width));
}

// Taps of a one-dimensional triangle filter from n source samples to m.
struct FilterTaps {
    std::vector<int64_t> first;  // first source index of each output
    std::vector<int64_t> offset; // start of each output's weights in `weights`
    // Weights of all outputs lie end to end. Output i owns offset[i] up to offset[i + 1], and they
    // apply to consecutive source samples from first[i].
    std::vector<float> weights;
};

// Builds the weights for one axis, returning false if the table is too large or cannot be
// allocated. Both n and m must be at least 1. For n = 4, m = 2 the scale and support are 2: output
// 0 has its centre at 1.0, reads samples 0 to 2 with weights 0.75, 0.75 and 0.25, and divides them
// by their sum, 1.75.
bool makeTaps(int64_t n, int64_t m, FilterTaps& taps)
{
    const double scale = static_cast<double>(n) / static_cast<double>(m);
    // When shrinking, the triangle widens with the scale so that no source sample is skipped; when
    // enlarging it stays at 1, which blends neighbouring samples.
    const double support = std::max(1.0, scale);
    // Each output reads at most 2·support + 2 samples; the whole table is small
    // next to the images, but it still goes through the checked sizes.
    const double perOutput = std::floor(2.0 * support) + 2.0;
    // Capping at 9.0e18 keeps the conversion to int64_t in range, since converting a larger double
    // is undefined.
    if (!workBytes<float>(static_cast<int64_t>(std::min(perOutput * static_cast<double>(m), 9.0e18))))
        return false;
    try {
        taps.first.resize(static_cast<size_t>(m));
        // The extra entry holds the end of the last output's weights, so a tap count is always
        // offset[i + 1] - offset[i].
        taps.offset.resize(static_cast<size_t>(m) + 1);
        taps.weights.clear();
        taps.weights.reserve(static_cast<size_t>(perOutput * static_cast<double>(m)));
        for (int64_t i = 0; i < m; ++i) {
            const double centre = (static_cast<double>(i) + 0.5) * scale;
            int64_t lo = static_cast<int64_t>(std::ceil(centre - support - 0.5));
            int64_t hi = static_cast<int64_t>(std::floor(centre + support - 0.5));
            // Clamping cuts windows off at the image edge, so first[i] plus the tap count never
            // runs past sample n - 1.
            lo = std::clamp<int64_t>(lo, 0, n - 1);
            hi = std::clamp<int64_t>(hi, lo, n - 1);
            double sum = 0;
            const size_t start = taps.weights.size();
            for (int64_t k = lo; k <= hi; ++k) {
                const double w = std::max(0.0, 1.0 - std::fabs((static_cast<double>(k) + 0.5 - centre) / support));
                taps.weights.push_back(static_cast<float>(w));
                sum += w;
            }
            if (sum <= 0) { // a window that holds no weight falls back to its nearest sample
                const int64_t nearest = std::clamp<int64_t>(static_cast<int64_t>(centre), 0, n - 1);
                taps.weights.resize(start);
                taps.weights.push_back(1.0f);
                lo = nearest;
            } else {
                // Weights must add up to 1, also for windows cut short at an edge; otherwise
                // borders would come out darker than the interior.
                for (size_t k = start; k < taps.weights.size(); ++k)
                    taps.weights[k] = static_cast<float>(taps.weights[k] / sum);
            }
            taps.first[static_cast<size_t>(i)] = lo;
            taps.offset[static_cast<size_t>(i)] = static_cast<int64_t>(start);
        }
        taps.offset[static_cast<size_t>(m)] = static_cast<int64_t>(taps.weights.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The table is filled on the first call, and C++ makes that initialisation safe between threads.
// Byte 0 maps to 0 and 255 to exactly 1.
const float* byteToUnitTable()
{
    static const auto table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<float>(i) / 255.0f;
        return t;
    }();
    return table.data();
}

} // namespace

Expected<GrayFloatBuffer, gfx::ImageError> GrayFloatBuffer::make(int64_t width, int64_t height)
{
    // The general image size rules are checked first; the float plane then needs its own check
    // because it takes more bytes than a gray8 image of the same size.
    if (auto bytes = gfx::checkedImageBytes(width, height, gfx::PixelFormat::gray8); !bytes)
        return unexpected(bytes.error());
    auto count = checkedMul(width, height);
    if (!count || !workBytes<float>(*count)) return unexpected(tooLarge());
    GrayFloatBuffer buffer;
    buffer.values_ = allocatePlane<float>(*count);
    if (!buffer.values_)
        return unexpected(error(gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."));
    buffer.width_ = width;
    buffer.height_ = height;
    return buffer;
}

// Filters each source row to the new width into a float plane, then blends those rows into output
// rows, so rounding to bytes happens once. An empty source or target returns true with nothing
// written. False means a table or working memory could not be had, and dst may then be partly
// written.
bool resampleGray8(const gfx::PixelView& src, uint8_t* dst, int64_t dstWidth, int64_t dstHeight,
                   int64_t dstRowBytes)
{
    const int64_t sw = src.width, sh = src.height;
    if (sw < 1 || sh < 1 || dstWidth < 1 || dstHeight < 1) return true;
    // Equal sizes need no filtering, but rows are copied singly because the two row strides may
    // differ.
    if (sw == dstWidth && sh == dstHeight) {
        parallelFor(0, sh, rowGrain(sw), [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y)
                std::memcpy(dst + y * dstRowBytes, src.row(static_cast<int>(y)), static_cast<size_t>(sw));
        });
        return true;
    }
    FilterTaps across, down;
    if (!makeTaps(sw, dstWidth, across) || !makeTaps(sh, dstHeight, down)) return false;
    // The intermediate plane already has the target width but still the source height.
    auto tmpCount = checkedMul(dstWidth, sh);
    if (!tmpCount) return false;
    auto tmp = allocatePlane<float>(*tmpCount);
    if (!tmp) return false;

    parallelFor(0, sh, rowGrain(dstWidth), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* in = src.row(static_cast<int>(y));
            float* out = tmp.get() + y * dstWidth;
            for (int64_t x = 0; x < dstWidth; ++x) {
                const float* w = across.weights.data() + across.offset[static_cast<size_t>(x)];
                const int64_t taps = across.offset[static_cast<size_t>(x) + 1] - across.offset[static_cast<size_t>(x)];
                const uint8_t* s = in + across.first[static_cast<size_t>(x)];
                float sum = 0;
                for (int64_t k = 0; k < taps; ++k) sum += w[k] * static_cast<float>(s[k]);
                out[x] = sum;
            }
        }
    });
    // A task cannot return a result, so it reports through this flag, which is atomic because
    // several tasks may set it at once.
    std::atomic<bool> failed{false};
    parallelFor(0, dstHeight, rowGrain(dstWidth), [&](int64_t y0, int64_t y1) {
        auto acc = allocatePlane<float>(static_cast<uint64_t>(dstWidth));
        if (!acc) {
            failed = true;
            return;
        }
        for (int64_t y = y0; y < y1; ++y) {
            const float* w = down.weights.data() + down.offset[static_cast<size_t>(y)];
            const int64_t taps = down.offset[static_cast<size_t>(y) + 1] - down.offset[static_cast<size_t>(y)];
            const int64_t first = down.first[static_cast<size_t>(y)];
            std::fill(acc.get(), acc.get() + dstWidth, 0.0f);
            // Whole rows are added one after another, which reads the intermediate plane in memory
            // order instead of jumping down columns.
            for (int64_t k = 0; k < taps; ++k) {
                const float wk = w[k];
                const float* in = tmp.get() + (first + k) * dstWidth;
                for (int64_t x = 0; x < dstWidth; ++x) acc[x] += wk * in[x];
            }
            uint8_t* out = dst + y * dstRowBytes;
            for (int64_t x = 0; x < dstWidth; ++x) {
                // Adding 0.5 before the truncating cast rounds to nearest: 127.6 becomes 128.1 and
                // is stored as 128. The clamp keeps the cast within a byte.
                const float v = std::clamp(acc[x] + 0.5f, 0.0f, 255.0f);
                out[x] = static_cast<uint8_t>(v);
            }
        }
    });
    return !failed;
}

// Produces a width by height plane from an image of any size. guidedFilterGrayImage calls it for
// the mask and the guide with the same size, so that both planes can be indexed alike.
Expected<GrayFloatBuffer, gfx::ImageError> grayFloatBuffer(const gfx::Image& image, int64_t width, int64_t height)
{
    // Making the result first also validates width and height, which the unchecked width * height
    // products further down depend on.
    auto buffer = GrayFloatBuffer::make(width, height);
    if (!buffer) return unexpected(buffer.error());
    auto pixels = image.tryPixels();
    if (!pixels) return unexpected(pixels.error());
    const gfx::PixelView view = *pixels;
    const int64_t sw = view.width, sh = view.height;
    if (sw < 1 || sh < 1) return unexpected(error(gfx::ImageError::Code::invalidSize, "The image size is not valid."));

    // The gray canvas the image is drawn on: its own bytes for a gray image,
    // else the luminance of the colour over black.
    WorkArray<uint8_t> grayStore;
    gfx::PixelView gray = view;
    if (!view.data) return unexpected(error(gfx::ImageError::Code::invalidArgument, "The image has no pixels."));
    // Every format other than gray8 is read as four bytes per pixel; the first three go into the
    // luminance and the fourth is not read.
    if (view.format != gfx::PixelFormat::gray8) {
        auto count = checkedMul(sw, sh);
        if (!count || !workMemoryFits({workBytes<uint8_t>(*count), workBytes<float>(width * height)}))
            return unexpected(tooLarge());
        grayStore = allocatePlane<uint8_t>(*count);
        if (!grayStore)
            return unexpected(error(gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."));
        parallelFor(0, sh, rowGrain(sw), [&](int64_t y0, int64_t y1) {
            for (int64_t y = y0; y < y1; ++y) {
                const uint8_t* in = view.row(static_cast<int>(y));
                uint8_t* out = grayStore.get() + y * sw;
                for (int64_t x = 0; x < sw; ++x)
                    out[x] = luminance709(uint32_t{in[4 * x]}, uint32_t{in[4 * x + 1]}, uint32_t{in[4 * x + 2]});
            }
        });
        // The view only points into grayStore, which is why that array is declared outside this
        // block and must outlive the conversion.
        gray = gfx::PixelView{grayStore.get(), static_cast<size_t>(sw), view.width, view.height,
                              gfx::PixelFormat::gray8};
    }

    WorkArray<uint8_t> scaledStore;
    if (sw != width || sh != height) {
        // Rows are packed without padding, so the row stride passed below is simply the width.
        scaledStore = allocatePlane<uint8_t>(width * height);
        if (!scaledStore || !resampleGray8(gray, scaledStore.get(), width, height, width))
            return unexpected(error(gfx::ImageError::Code::outOfMemory, "There is not enough memory for the mask."));
        gray = gfx::PixelView{scaledStore.get(), static_cast<size_t>(width), static_cast<int>(width),
                              static_cast<int>(height), gfx::PixelFormat::gray8};
    }

    const float* unit = byteToUnitTable();
    GrayFloatBuffer& out = *buffer;
    parallelFor(0, height, rowGrain(width), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* in = gray.row(static_cast<int>(y));
            float* row = out.row(y);
            for (int64_t x = 0; x < width; ++x) row[x] = unit[in[x]];
        }
    });
    return buffer;
}

// The way back from grayFloatBuffer at unchanged size: each float becomes one byte through
// grayByteFromFloat, written row by row through the bitmap's own row pointers.
Expected<gfx::ImageRef, gfx::ImageError> grayImageFromFloatBuffer(const GrayFloatBuffer& buffer)
{
    auto bitmap = gfx::Bitmap::make(buffer.width(), buffer.height(), gfx::PixelFormat::gray8);
    if (!bitmap) return unexpected(bitmap.error());
    gfx::Bitmap& b = *bitmap;
    const int64_t width = buffer.width();
    parallelFor(0, buffer.height(), rowGrain(width), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y) {
            const float* in = buffer.row(y);
            uint8_t* out = b.row(static_cast<int>(y));
            for (int64_t x = 0; x < width; ++x) out[x] = grayByteFromFloat(in[x]);
        }
    });
    return std::move(b).intoImage();
}

} // namespace lv::kernels
