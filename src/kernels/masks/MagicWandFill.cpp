#include "kernels/masks/MagicWandFill.h"

#include "kernels/WorkMemory.h"
#include "detail/VectorClones.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lv::kernels {

namespace {

// The per-byte test |b − ref| ≤ t as one unsigned comparison per byte:
// (b − (ref − t)) mod 2³² ≤ 2t. Tolerances above 255 match every byte, so t
// is cut to 255 and everything stays in 32 bits.
struct MatchTest {
    int32_t lo[4];
    uint32_t span;

    MatchTest(const WandReference& ref, int32_t tolerance)
    {
        const int32_t t = std::min(tolerance, 255);
        lo[0] = ref.red - t;
        lo[1] = ref.green - t;
        lo[2] = ref.blue - t;
        lo[3] = ref.alpha - t;
        span = static_cast<uint32_t>(2 * t);
    }

    bool operator()(const uint8_t* p) const
    {
        return (static_cast<uint32_t>(p[0] - lo[0]) <= span) & (static_cast<uint32_t>(p[1] - lo[1]) <= span) &
               (static_cast<uint32_t>(p[2] - lo[2]) <= span) & (static_cast<uint32_t>(p[3] - lo[3]) <= span);
    }
};

// Writes `mark` or 0 for every pixel of one row and returns how many matched.
LV_WIDE_VECTOR_CLONES uint64_t matchRow(const uint8_t* pixels, uint64_t width, const MatchTest& test, uint8_t mark, uint8_t* out)
{
    uint64_t count = 0;
    for (uint64_t x = 0; x < width; ++x) {
        const bool m = test(pixels + 4 * x);
        out[x] = static_cast<uint8_t>(m ? mark : 0);
        count += m;
    }
    return count;
}

struct Position {
    uint64_t x, y;
};
// The fill's work stack: starts with room for 4096 positions and doubles when
// full; a growth that cannot be had ends the fill.
class FillStack {
public:
    bool init()
    {
        items_ = allocatePlane<Position>(capacity_);
        return static_cast<bool>(items_);
    }
    bool push(uint64_t x, uint64_t y)
    {
        if (size_ == capacity_) {
            auto bigger = allocatePlane<Position>(capacity_ * 2);
            if (!bigger) return false;
            std::memcpy(bigger.get(), items_.get(), static_cast<size_t>(size_) * sizeof(Position));
            items_ = std::move(bigger);
            capacity_ *= 2;
        }
        items_[static_cast<size_t>(size_++)] = Position{x, y};
        return true;
    }
    bool empty() const { return size_ == 0; }
    Position pop() { return items_[static_cast<size_t>(--size_)]; }

private:
    WorkArray<Position> items_;
    int64_t capacity_ = 4096;
    int64_t size_ = 0;
};

// Bytes of the fill's plane: a pixel that matches and is not reached yet, and
// one the fill has reached.
constexpr uint8_t open = 1, filled = 255;
constexpr uint64_t openWord = 0x0101010101010101ull;

// The first index ≥ x (and < end) whose byte is not `open`. Runs span most
// of a row in a large fill, and the walk scans each one three times (its own
// row and the two beside it): sixteen bytes a step where the processor has
// them, eight otherwise.
uint64_t endOfOpenRun(const uint8_t* row, uint64_t x, uint64_t end)
{
#if defined(__SSE2__)
    const __m128i opens = _mm_set1_epi8(static_cast<char>(open));
    for (; x + 16 <= end; x += 16) {
        const int same = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), opens));
        if (same != 0xFFFF) return x + static_cast<uint64_t>(__builtin_ctz(static_cast<unsigned>(~same)));
    }
#endif
    for (uint64_t word; x + 8 <= end; x += 8) {
        std::memcpy(&word, row + x, sizeof word);
        if (word != openWord) break;
    }
    while (x < end && row[x] == open) ++x;
    return x;
}

// The first index ≤ x (and ≥ 0) from which every byte up to x is `open`: the
// start of the run that holds x, which must itself be open.
uint64_t startOfOpenRun(const uint8_t* row, uint64_t x)
{
#if defined(__SSE2__)
    const __m128i opens = _mm_set1_epi8(static_cast<char>(open));
    while (x >= 16) {
        const int same = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 16)), opens));
        if (same != 0xFFFF) return x - static_cast<uint64_t>(__builtin_clz(static_cast<unsigned>(~same) << 16));
        x -= 16;
    }
#endif
    while (x > 0 && row[x - 1] == open) --x;
    return x;
}

// The first index ≥ x (and ≤ last) whose byte is `open`, or last + 1.
uint64_t nextOpen(const uint8_t* row, uint64_t x, uint64_t last)
{
    const uint64_t end = last + 1;
    const void* found = x < end ? std::memchr(row + x, open, static_cast<size_t>(end - x)) : nullptr;
    return found ? static_cast<uint64_t>(static_cast<const uint8_t*>(found) - row) : end;
}

// A scanline fill over the plane of matches: the test runs once per pixel,
// in parallel and in vector lanes, and the walk reads only bytes.
int64_t contiguousFill(gfx::PixelView image, uint64_t seedX, uint64_t seedY, const MatchTest& test,
                       uint8_t* mask)
{
    const uint64_t w = image.width, h = image.height;
    gfx::forEachRowRegion(w, h, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        for (uint64_t y = region.first; y < region.end; ++y) matchRow(image.row(y), w, test, open, mask + y * w);
    });
    FillStack stack;
    if (!stack.init() || !stack.push(seedX, seedY)) return -1;
    int64_t count = 0;
    while (!stack.empty()) {
        const Position at = stack.pop();
        uint8_t* row = mask + at.y * w;
        if (row[at.x] != open) continue;
        const uint64_t left = startOfOpenRun(row, at.x);
        const uint64_t right = endOfOpenRun(row, at.x, w) - 1;
        std::memset(row + left, filled, static_cast<size_t>(right - left + 1));
        count += static_cast<int64_t>(right - left + 1);
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? at.y == 0 : at.y + 1 >= h) continue;
            const uint64_t y = side == 0 ? at.y - 1 : at.y + 1;
            const uint8_t* next = mask + y * w;
            for (uint64_t x = nextOpen(next, left, right); x <= right; x = nextOpen(next, endOfOpenRun(next, x, w), right))
                if (!stack.push(x, y)) return -1;
        }
    }
    // Matches the fill did not reach are not selected.
    gfx::forEachRowRegion(w, h, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        uint8_t* first = mask + region.first * w;
        const uint64_t n = region.rows() * w;
        for (uint64_t i = 0; i < n; ++i) first[i] = first[i] == filled ? filled : 0;
    });
    return count;
}

} // namespace

WandReference wandReferenceColor(gfx::PixelView image, uint64_t seedX, uint64_t seedY, uint64_t sampleRadius) noexcept
{
    const uint64_t r = sampleRadius;
    const uint64_t x0 = seedX > r ? seedX - r : 0, y0 = seedY > r ? seedY - r : 0;
    const uint64_t x1 = r >= image.width - 1 - seedX ? image.width - 1 : seedX + r;
    const uint64_t y1 = r >= image.height - 1 - seedY ? image.height - 1 : seedY + r;
    uint64_t sum[4] = {0, 0, 0, 0};
    for (uint64_t y = y0; y <= y1; ++y) {
        const uint8_t* p = image.row(y);
        for (uint64_t x = x0; x <= x1; ++x)
            for (int c = 0; c < 4; ++c) sum[c] += p[4 * x + static_cast<uint64_t>(c)];
    }
    const uint64_t n = (x1 - x0 + 1) * (y1 - y0 + 1);
    auto mean = [&](int c) { return static_cast<int32_t>((sum[c] + n / 2) / n); };
    return WandReference{mean(0), mean(1), mean(2), mean(3)};
}

int64_t magicWandFill(gfx::PixelView image, uint64_t seedX, uint64_t seedY, uint64_t sampleRadius,
                      int32_t tolerance, bool contiguous, uint8_t* mask) noexcept
{
    const uint64_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return 0;
    if (!image.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !mask || !checkedMulU(w, h)) return -1;
    if (seedX >= w || seedY >= h || tolerance < 0) {
        gfx::forEachRowRegion(w, h, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
            std::memset(mask + region.first * w, 0, static_cast<size_t>(region.rows() * w));
        });
        return 0;
    }

    // Both fills below write every byte of the mask, so it is not cleared
    // first: on a large picture that pass cost a fifth of the fill.
    const MatchTest test(wandReferenceColor(image, seedX, seedY, sampleRadius), tolerance);
    if (contiguous) return contiguousFill(image, seedX, seedY, test, mask);

    std::atomic<uint64_t> total{0};
    gfx::forEachRowRegion(w, h, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        uint64_t count = 0;
        for (int64_t y = y0; y < y1; ++y)
            count += matchRow(image.row(static_cast<uint64_t>(y)), w, test, 255, mask + static_cast<uint64_t>(y) * w);
        total.fetch_add(count, std::memory_order_relaxed);
    });
    return static_cast<int64_t>(total.load());
}

} // namespace lv::kernels
