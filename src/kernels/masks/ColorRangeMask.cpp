#include "kernels/masks/ColorRangeMask.h"

#include "detail/KernelBuilds.h"
#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace lv::kernels {

namespace {

// ⌊(255·c + ⌊a/2⌋) / a⌋ without the cap at 255.
inline uint32_t unpremultiplyUncapped(uint32_t c, uint32_t a)
{
    return (255 * c + a / 2) / a;
}

bool sampleMatches(const RangeSample& s, uint32_t r, uint32_t g, uint32_t b, int32_t fuzziness)
{
    return std::abs(static_cast<int32_t>(r) - s.red) <= fuzziness &&
           std::abs(static_cast<int32_t>(g) - s.green) <= fuzziness &&
           std::abs(static_cast<int32_t>(b) - s.blue) <= fuzziness;
}

bool anyMatches(const RangeSample* samples, int32_t count, uint32_t r, uint32_t g, uint32_t b, int32_t fuzziness)
{
    for (int32_t i = 0; i < count; ++i)
        if (sampleMatches(samples[i], r, g, b, fuzziness)) return true;
    return false;
}

bool inRangeDirect(const RangeSample* include, int32_t includeCount, const RangeSample* exclude,
                   int32_t excludeCount, int32_t fuzziness, const uint8_t* p)
{
    const uint32_t a = p[3];
    if (a == 0) return false;
    const uint32_t r = unpremultiplyUncapped(p[0], a), g = unpremultiplyUncapped(p[1], a),
                   b = unpremultiplyUncapped(p[2], a);
    return anyMatches(include, includeCount, r, g, b, fuzziness) &&
           !anyMatches(exclude, excludeCount, r, g, b, fuzziness);
}

// Exact division by alpha through a multiply: for n < 2¹⁶ and a ≤ 255,
// ⌊n·⌈2³²/a⌉ / 2³²⌋ = ⌊n / a⌋ (the error n·(⌈2³²/a⌉·a − 2³²) stays below 2³²).
const std::array<uint64_t, 256>& reciprocals()
{
    static const auto table = [] {
        std::array<uint64_t, 256> t{};
        for (uint64_t a = 1; a < 256; ++a) t[a] = ((uint64_t(1) << 32) + a - 1) / a;
        return t;
    }();
    return table;
}

// For each channel value 0..255, the set of samples it is within the
// fuzziness of, as bits: a colour matches some sample when the three sets of
// its channels share a bit.
class SampleSets {
public:
    // Sets larger than this many 64-bit words take the direct path instead.
    static constexpr int64_t maxWords = 64;

    bool build(const RangeSample* samples, int32_t count, int32_t fuzziness)
    {
        words_ = std::max<int64_t>(1, (static_cast<int64_t>(count) + 63) / 64);
        if (words_ > maxWords) return false;
        bits_ = allocatePlane<uint64_t>(3 * 256 * words_);
        if (!bits_) return false;
        std::memset(bits_.get(), 0, static_cast<size_t>(3 * 256 * words_) * sizeof(uint64_t));
        for (int32_t i = 0; i < count; ++i) {
            const int32_t channel[3] = {samples[i].red, samples[i].green, samples[i].blue};
            for (int c = 0; c < 3; ++c)
                for (int32_t v = 0; v < 256; ++v)
                    if (std::abs(v - channel[c]) <= fuzziness) set(c, v, i);
        }
        return true;
    }

    bool matches(uint32_t r, uint32_t g, uint32_t b) const
    {
        const uint64_t* R = bits_.get() + (0 * 256 + r) * static_cast<uint64_t>(words_);
        const uint64_t* G = bits_.get() + (1 * 256 + g) * static_cast<uint64_t>(words_);
        const uint64_t* B = bits_.get() + (2 * 256 + b) * static_cast<uint64_t>(words_);
        uint64_t any = 0;
        for (int64_t k = 0; k < words_; ++k) any |= R[k] & G[k] & B[k];
        return any != 0;
    }

private:
    void set(int c, int32_t v, int32_t i)
    {
        bits_[static_cast<size_t>((c * 256 + v) * words_ + i / 64)] |= uint64_t(1) << (i % 64);
    }
    int64_t words_ = 0;
    WorkArray<uint64_t> bits_;
};

// Opaque pixels need no division: their stored colour is the straight one.
// A run of them is tested eight at a time against each sample's box, every
// byte of a pixel at once (alpha's box lets every byte through), which takes
// a few vector operations per sample where the per-pixel path takes a table
// look-up per channel and a branch. With many samples the tables win. Eight
// pixels fill an AVX2 register: the compiler splits wider vectors' byte
// comparisons into one comparison per byte.
constexpr int blockPixels = 8;
constexpr int32_t maxBoxedSamples = 16;

using BlockBytes = uint8_t __attribute__((vector_size(4 * blockPixels)));
using BlockWords = uint32_t __attribute__((vector_size(4 * blockPixels)));

// A sample's box over a block: pixel bytes c with (c − low) mod 256 ≤ span.
struct SampleBox {
    BlockBytes low, span;
};

struct SampleBoxes {
    std::array<SampleBox, maxBoxedSamples> box;
    size_t count = 0;
};

// The boxes of at most maxBoxedSamples samples; none when the fuzziness is
// negative (nothing matches).
SampleBoxes sampleBoxes(const RangeSample* samples, int32_t count, int32_t fuzziness)
{
    SampleBoxes boxes;
    if (fuzziness < 0) return boxes;
    fuzziness = std::min(fuzziness, 255); // wider boxes hold no more bytes
    for (int32_t i = 0; i < std::min(count, maxBoxedSamples); ++i) {
        const int32_t channel[3] = {samples[i].red, samples[i].green, samples[i].blue};
        SampleBox box{};
        for (int p = 0; p < blockPixels; ++p) {
            for (int c = 0; c < 3; ++c) {
                const int32_t low = std::max(channel[c] - fuzziness, 0), high = std::min(channel[c] + fuzziness, 255);
                box.low[4 * p + c] = static_cast<uint8_t>(low);
                box.span[4 * p + c] = static_cast<uint8_t>(high - low);
            }
            box.low[4 * p + 3] = 0;
            box.span[4 * p + 3] = 255;
        }
        boxes.box[boxes.count++] = box;
    }
    return boxes;
}

// All ones in the 32-bit lane of every pixel of the block that lies in one
// of the boxes.
[[gnu::always_inline]] inline void inAnyBox(const BlockBytes& pixels, const SampleBox* boxes, size_t count,
                                            BlockWords& hit)
{
    hit = BlockWords{};
    for (size_t i = 0; i < count; ++i) {
        const BlockBytes inside = (BlockBytes)((BlockBytes)(pixels - boxes[i].low) <= boxes[i].span);
        hit |= (BlockWords)((BlockWords)inside == 0xFFFFFFFFu);
    }
}

// Whether every pixel of the block is opaque: the words ANDed together by
// halving the vector, so the test stays in vector registers.
[[gnu::always_inline]] inline bool allOpaque(const BlockBytes& pixels)
{
    using Half = uint32_t __attribute__((vector_size(2 * blockPixels)));
    const BlockWords words = (BlockWords)pixels;
    const Half half = __builtin_shufflevector(words, words, 0, 1, 2, 3) & __builtin_shufflevector(words, words, 4, 5, 6, 7);
    return (((half[0] & half[1]) & (half[2] & half[3])) >> 24) == 255u;
}

// Tests the blocks of opaque pixels from p on, `blocks` of them at most, and
// writes their mask bytes, until a block holds a pixel that is not opaque
// (that block is left unwritten); the number of blocks done, and in
// `selected` the number of their pixels selected. A run of blocks a call, so
// that the build is looked up once a run rather than once a block. A block's
// mask bytes are made from its lanes and counted in registers: a selected
// pixel's byte is eight set bits.
LV_KERNEL_BUILDS(avx512, uint64_t, opaqueBlocks,
                 (const uint8_t* p, uint64_t blocks, const SampleBox* include, size_t includeCount,
                  const SampleBox* exclude, size_t excludeCount, bool invert, uint8_t* out, uint64_t& selected),
                 (p, blocks, include, includeCount, exclude, excludeCount, invert, out, selected))
{
    using MaskBytes = uint8_t __attribute__((vector_size(blockPixels)));
    static_assert(sizeof(MaskBytes) == sizeof(uint64_t));
    uint64_t done = 0, count = 0;
    for (; done < blocks; ++done, p += 4 * blockPixels, out += blockPixels) {
        BlockBytes pixels;
        std::memcpy(&pixels, p, sizeof pixels);
        if (!allOpaque(pixels)) break;
        BlockWords chosen, excluded;
        inAnyBox(pixels, include, includeCount, chosen);
        inAnyBox(pixels, exclude, excludeCount, excluded);
        chosen &= ~excluded;
        if (invert) chosen = ~chosen;
        // Each lane is all ones or all zeros: any one of its bytes is its mask byte.
        const BlockBytes lanes = (BlockBytes)chosen;
        const MaskBytes bytes = __builtin_shufflevector(lanes, lanes, 0, 4, 8, 12, 16, 20, 24, 28);
        uint64_t word;
        std::memcpy(&word, &bytes, sizeof word);
        std::memcpy(out, &word, sizeof word);
        count += static_cast<uint64_t>(std::popcount(word)) / 8;
    }
    selected = count;
    return done;
}

} // namespace

uint64_t computeColorRangeMask(gfx::PixelView image, const RangeSample* include, int32_t includeCount,
                               const RangeSample* exclude, int32_t excludeCount, int32_t fuzziness, bool invert,
                               uint8_t* mask) noexcept
{
    const uint64_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return 0;
    if (!image.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !mask || !checkedMulU(w, h)) return 0;
    excludeCount = std::max(excludeCount, 0);
    if (includeCount <= 0) {
        gfx::forEachRowRegion(w, h, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
            const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
            std::memset(mask + static_cast<uint64_t>(y0) * w, invert ? 255 : 0,
                        static_cast<size_t>(static_cast<uint64_t>(y1 - y0) * w));
        });
        return invert ? w * h : 0;
    }
    SampleSets includes, excludes;
    const bool sets = includes.build(include, includeCount, fuzziness) && excludes.build(exclude, excludeCount, fuzziness);
    const auto& recip = reciprocals();
    const bool anyExcluded = excludeCount > 0;
    const bool boxed = includeCount <= maxBoxedSamples && excludeCount <= maxBoxedSamples;
    const SampleBoxes includeBoxes = boxed ? sampleBoxes(include, includeCount, fuzziness) : SampleBoxes{};
    const SampleBoxes excludeBoxes = boxed ? sampleBoxes(exclude, excludeCount, fuzziness) : SampleBoxes{};
    const auto selects = [&](const uint8_t* p) {
        bool in;
        const uint32_t a = p[3];
        if (a == 0) {
            in = false;
        } else if (!sets || (p[0] > a) | (p[1] > a) | (p[2] > a)) {
            // Colour bytes above alpha read above 255: outside the tables.
            in = inRangeDirect(include, includeCount, exclude, excludeCount, fuzziness, p);
        } else if (a == 255) {
            // Opaque: the straight colour is the stored one.
            in = includes.matches(p[0], p[1], p[2]) && !(anyExcluded && excludes.matches(p[0], p[1], p[2]));
        } else {
            const uint64_t m = recip[a], half = a / 2;
            const uint32_t r = static_cast<uint32_t>(((255u * p[0] + half) * m) >> 32);
            const uint32_t g = static_cast<uint32_t>(((255u * p[1] + half) * m) >> 32);
            const uint32_t b = static_cast<uint32_t>(((255u * p[2] + half) * m) >> 32);
            in = includes.matches(r, g, b) && !(anyExcluded && excludes.matches(r, g, b));
        }
        return in != invert;
    };
    std::atomic<uint64_t> total{0};
    gfx::forEachRowRegion(w, h, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        uint64_t count = 0;
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* p = image.row(static_cast<uint64_t>(y));
            uint8_t* out = mask + static_cast<uint64_t>(y) * w;
            uint64_t x = 0;
            if (boxed)
                while (x + blockPixels <= w) {
                    // A run of opaque blocks, then the block that ended it pixel by pixel.
                    uint64_t selected = 0;
                    const uint64_t run = opaqueBlocks(p, (w - x) / blockPixels, includeBoxes.box.data(),
                                                      includeBoxes.count, excludeBoxes.box.data(), excludeBoxes.count,
                                                      invert, out + x, selected);
                    count += selected;
                    x += run * blockPixels;
                    p += 4 * blockPixels * run;
                    if (x + blockPixels > w) break;
                    for (int i = 0; i < blockPixels; ++i) {
                        const bool chosen = selects(p + 4 * i);
                        out[x + uint64_t(i)] = chosen ? 255 : 0;
                        count += chosen;
                    }
                    x += blockPixels;
                    p += 4 * blockPixels;
                }
            for (; x < w; ++x, p += 4) {
                const bool selected = selects(p);
                out[x] = selected ? 255 : 0;
                count += selected;
            }
        }
        total.fetch_add(count, std::memory_order_relaxed);
    });
    return total.load();
}

} // namespace lv::kernels
