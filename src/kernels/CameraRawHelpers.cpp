/*
 * Box-blurs float planes and supplies the scratch memory limit, row chunking and luminance
 * extraction that the camera raw passes share. The blur sends rows from the source into a scratch
 * plane, then columns from there into the destination, so source and destination may be the same
 * buffer. Chunking rests on one rule, rowGrain, which both the chunk count and the chunk loops
 * consult, so a caller can size per-chunk scratch from the count before it starts the loop.
 */
#include "kernels/CameraRawHelpers.h"

#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/base/SystemInfo.h"

#include <algorithm>
#include <new>

namespace lv::kernels {

namespace {

// Horizontal running sum of one row. The window at x = 0 is summed from its
// left end; each step adds the sample entering on the right, then removes the
// one leaving on the left.
void blurRow(const float* src, float* out, int64_t w, int64_t r)
{
    // Positions outside the row repeat its end sample, so the divisor stays 2r + 1 everywhere.
    // With r = 2 the window at x = 0 holds src[0] three times, then src[1] and src[2], divided by
    // 5.
    const double n = static_cast<double>(2 * r + 1);
    const int64_t last = w - 1;
    double sum = 0.0;
    for (int64_t k = -r; k <= r; ++k) sum += src[std::clamp<int64_t>(k, 0, last)];
    out[0] = static_cast<float>(sum / n);
    int64_t x = 1;
    // Steps near the left end clamp the leaving index; the interior, where
    // neither index needs clamping, runs without branches.
    for (const int64_t leftEnd = std::min(w, r + 1); x < leftEnd; ++x) {
        // The entering index is clamped here too, because the radius may exceed the row: with w =
        // 4 and r = 5, the step to x = 1 adds src[3] and removes src[0].
        sum = (sum + src[std::min(x + r, last)]) - src[std::max<int64_t>(x - 1 - r, 0)];
        out[x] = static_cast<float>(sum / n);
    }
    // From x = r + 1 up to w - r - 1 both indices lie inside the row. When the window is wider
    // than the row, the max makes this range empty and the last loop finishes the job.
    for (const int64_t interiorEnd = std::max(x, w - r); x < interiorEnd; ++x) {
        sum = (sum + src[x + r]) - src[x - 1 - r];
        out[x] = static_cast<float>(sum / n);
    }
    for (; x < w; ++x) {
        sum = (sum + src[std::min(x + r, last)]) - src[std::max<int64_t>(x - 1 - r, 0)];
        out[x] = static_cast<float>(sum / n);
    }
}

// Vertical running sums over columns [x0, x1), row by row so that each step
// runs along contiguous memory; per column the arithmetic is the same as a
// column walk.
void blurColumns(const float* src, float* dst, int64_t w, int64_t h, int64_t r, int64_t x0, int64_t x1)
{
    // Wide strips are cut into blocks of 512 columns so that the running sums fit a fixed stack
    // array of 4096 bytes.
    constexpr int64_t kBlock = 512;
    double sums[kBlock];
    const double n = static_cast<double>(2 * r + 1);
    const int64_t last = h - 1;
    for (int64_t bx = x0; bx < x1; bx += kBlock) {
        const int64_t bw = std::min(kBlock, x1 - bx);
        for (int64_t i = 0; i < bw; ++i) sums[i] = 0.0;
        for (int64_t k = -r; k <= r; ++k) {
            const float* row = src + std::clamp<int64_t>(k, 0, last) * w + bx;
            for (int64_t i = 0; i < bw; ++i) sums[i] += row[i];
        }
        float* out = dst + bx;
        for (int64_t i = 0; i < bw; ++i) out[i] = static_cast<float>(sums[i] / n);
        for (int64_t y = 1; y < h; ++y) {
            const float* add = src + std::min(y + r, last) * w + bx;
            const float* sub = src + std::max<int64_t>(y - 1 - r, 0) * w + bx;
            out = dst + y * w + bx;
            for (int64_t i = 0; i < bw; ++i) {
                sums[i] = (sums[i] + add[i]) - sub[i];
                out[i] = static_cast<float>(sums[i] / n);
            }
        }
    }
}

// Half of physical memory, or 16 GiB when the reported size is not positive. The value is worked
// out on the first call and kept, so later checks compare against the same limit.
int64_t workMemoryLimit()
{
    static const int64_t limit = [] {
        const int64_t physical = physicalMemoryBytes();
        return physical > 0 ? physical / 2 : int64_t(1) << 34;
    }();
    return limit;
}

} // namespace

// An empty plane counts as success. A false return (null pointer, overflowing size, no scratch)
// comes before the first write, so dst is then unchanged.
bool boxBlurFloatPlane(const float* src, float* dst, uint64_t width, uint64_t height, int32_t radius) noexcept
{
    if (width == 0 || height == 0) return true;
    if (src == nullptr || dst == nullptr) return false;
    const auto count = checkedMulU(width, height);
    if (!count) return false;
    if (radius <= 0) {
        if (src != dst) std::copy(src, src + *count, dst);
        return true;
    }
    auto work = cameraraw::FloatPlane::make(width, height);
    if (!work) return false;
    const auto w = static_cast<int64_t>(width);
    const auto h = static_cast<int64_t>(height);
    const int64_t r = radius;
    float* tmp = work.data();
    cameraraw::forRowChunks(width, height, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) blurRow(src + y * width, tmp + y * width, w, r);
    });
    // Columns in strips, as many as there are row chunks.
    const auto strips = static_cast<int64_t>(cameraraw::rowChunkCount(width, height));
    // Rounded up and at least 64 columns wide. For w = 1000 and 16 chunks the quotient 63 becomes
    // 64, which gives 16 strips, the last covering columns 960 to 999.
    const int64_t stripWidth = std::max<int64_t>(64, (w + strips - 1) / strips);
    parallelFor(0, (w + stripWidth - 1) / stripWidth, 1, [&](int64_t s0, int64_t s1) {
        for (int64_t s = s0; s < s1; ++s)
            blurColumns(tmp, dst, w, h, r, s * stripWidth, std::min(w, (s + 1) * stripWidth));
    });
    return true;
}

namespace cameraraw {

// Each product is checked on its own, so an overflowing size is refused instead of wrapping to a
// small number that would pass the limit.
bool floatPlanesFit(uint64_t planes, uint64_t width, uint64_t height) noexcept
{
    const auto count = checkedMulU(width, height);
    if (!count) return false;
    const auto perPlane = checkedMulU(*count, sizeof(float));
    if (!perPlane) return false;
    const auto total = checkedMulU(*perPlane, planes);
    return total && workBytesFit(*total);
}

bool workBytesFit(uint64_t bytes) noexcept
{
    return bytes <= static_cast<uint64_t>(workMemoryLimit());
}

// A refused size or failed allocation yields an empty plane, which the caller has to test for. The
// samples of a successful one are uninitialised.
FloatPlane FloatPlane::make(uint64_t width, uint64_t height) noexcept
{
    FloatPlane plane;
    if (!floatPlanesFit(1, width, height)) return plane;
    plane.data_.reset(new (std::nothrow) float[width * height]);
    return plane;
}

// Below 250,000 pixels the whole image is one chunk. Otherwise the aim is two chunks per unit of
// concurrency: 3000 rows at concurrency 8 give 188 rows each. Zero height returns 1 so that
// rowChunkCount can divide by it.
int64_t rowGrain(uint64_t width, uint64_t height) noexcept
{
    const auto pixels = checkedMulU(width, height);
    if (height == 0) return 1;
    if (pixels && *pixels < 250'000) return static_cast<int64_t>(height);
    const auto chunks = static_cast<uint64_t>(2 * std::max(1, parallelConcurrency()));
    return static_cast<int64_t>(std::max<uint64_t>(1, (height + chunks - 1) / chunks));
}

uint64_t rowChunkCount(uint64_t width, uint64_t height) noexcept
{
    const auto grain = static_cast<uint64_t>(rowGrain(width, height));
    return (height + grain - 1) / grain;
}

void forRowChunks(uint64_t width, uint64_t height, const std::function<void(uint64_t, uint64_t)>& body)
{
    forRowChunksIndexed(width, height, [&](uint64_t, uint64_t y0, uint64_t y1) { body(y0, y1); });
}

// The first argument of body is a chunk index below rowChunkCount, fit for selecting that chunk's
// own scratch.
void forRowChunksIndexed(uint64_t width, uint64_t height,
                         const std::function<void(uint64_t, uint64_t, uint64_t)>& body)
{
    if (height == 0) return;
    const auto grain = static_cast<uint64_t>(rowGrain(width, height));
    const uint64_t chunks = (height + grain - 1) / grain;
    parallelFor(0, static_cast<int64_t>(chunks), 1, [&](int64_t c0, int64_t c1) {
        for (auto c = static_cast<uint64_t>(c0); c < static_cast<uint64_t>(c1); ++c)
            body(c, c * grain, std::min(height, (c + 1) * grain));
    });
}

// The plane must hold width × height floats, packed without row padding. Transparent pixels become
// 0 without having their colour divided by alpha.
void fillLuminancePlane(ConstPixelBuffer pixels, float* plane) noexcept
{
    const uint64_t w = pixels.width;
    forRowChunks(w, pixels.height, [&](uint64_t y0, uint64_t y1) {
        for (uint64_t y = y0; y < y1; ++y) {
            const uint8_t* row = pixels.row(y);
            float* out = plane + y * w;
            for (uint64_t x = 0; x < w; ++x) {
                const uint8_t* p = row + 4 * x;
                out[x] = p[3] == 0 ? 0.0f : static_cast<float>(luminance(straightColour(p)));
            }
        }
    });
}

} // namespace cameraraw
} // namespace lv::kernels
