/*
 * Decides for each pixel whether its colour, with alpha divided out, lies near an included sample
 * and near no excluded one, then writes 255 or 0 and counts the selected pixels.
 */
#pragma once
// The colour-range test worked out sample by sample and pixel by pixel, as
// ColorRangeMask.h defines it: the definition the fast path (bit sets per
// channel value, division by multiplication) is tested against.

#include "kernels/masks/ColorRangeMask.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lv::kernels::reference {

// ⌊(255·c + ⌊a/2⌋) / a⌋ without the cap at 255.
inline uint32_t unpremultiplyUncapped(uint32_t c, uint32_t a)
{
    // Needs a > 0, which the caller ensures. A colour above its alpha passes 255: c = 200, a = 100
    // gives 510, which stays far from a sample of 255 where a capped value would match.
    return (255 * c + a / 2) / a;
}

inline bool anyMatches(const RangeSample* samples, int32_t count, uint32_t r, uint32_t g, uint32_t b,
                       int32_t fuzziness)
{
    // All three channels must be close to the same sample; red from one and green from another do
    // not add up to a match.
    for (int32_t i = 0; i < count; ++i)
        if (std::abs(static_cast<int32_t>(r) - samples[i].red) <= fuzziness &&
            std::abs(static_cast<int32_t>(g) - samples[i].green) <= fuzziness &&
            std::abs(static_cast<int32_t>(b) - samples[i].blue) <= fuzziness)
            return true;
    return false;
}

inline bool inRangeDirect(const RangeSample* include, int32_t includeCount, const RangeSample* exclude,
                          int32_t excludeCount, int32_t fuzziness, const uint8_t* p)
{
    const uint32_t a = p[3];
    // Fully transparent pixels have no colour and are never in range, so an inverted mask selects
    // them.
    if (a == 0) return false;
    const uint32_t r = unpremultiplyUncapped(p[0], a), g = unpremultiplyUncapped(p[1], a),
                   b = unpremultiplyUncapped(p[2], a);
    return anyMatches(include, includeCount, r, g, b, fuzziness) &&
           !anyMatches(exclude, excludeCount, r, g, b, fuzziness);
}

inline uint64_t computeColorRangeMask(gfx::PixelView image, const RangeSample* include, int32_t includeCount,
                               const RangeSample* exclude, int32_t excludeCount, int32_t fuzziness, bool invert,
                               uint8_t* mask) noexcept
{
    const uint64_t w = image.width, h = image.height;
    if (w == 0 || h == 0) return 0;
    // With no included sample nothing is in range, so the answer is uniform and the image is not
    // read.
    if (includeCount <= 0) {
        std::memset(mask, invert ? 255 : 0, static_cast<size_t>(w * h));
        return invert ? w * h : 0;
    }
    uint64_t count = 0;
    for (uint64_t y = 0; y < h; ++y)
        for (uint64_t x = 0; x < w; ++x) {
            const bool in = inRangeDirect(include, includeCount, exclude, std::max(excludeCount, 0), fuzziness,
                                          image.row(y) + 4 * x);
            const bool selected = in != invert;
            // Mask rows are packed at w bytes, while image rows are reached through row(y) and may
            // be spaced wider.
            mask[y * w + x] = selected ? 255 : 0;
            count += selected;
        }
    return count;
}

} // namespace lv::kernels::reference
