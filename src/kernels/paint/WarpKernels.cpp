/*
 * Drags pixels under a round brush in two ways that share one weight profile. Smudging blends the
 * image with a float buffer of carried paint and updates both, so pickUpPixels has to fill that
 * buffer before the first smudge and with the same radius. Pushing instead copies the affected
 * area, then rebuilds each pixel by sampling the copy a weighted distance back along the move. Its
 * scratch object keeps the copy's memory and the weight table between calls.
 */
#include "kernels/paint/WarpKernels.h"

#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lv::kernels {

namespace {

// Rounds first and clamps second, so the value is already within a byte's range when it is
// converted.
inline uint8_t roundedByte(float v)
{
    const float r = std::round(v);
    return static_cast<uint8_t>(r <= 0.0f ? 0.0f : (r >= 255.0f ? 255.0f : r));
}

inline float weightAt(int64_t dx, int64_t dy, const WarpBrush& brush)
{
    // weightRadius must not be 0, since the centre would then divide 0 by 0.
    const float u = std::sqrt(float(dx * dx + dy * dy)) / brush.weightRadius;
    return warpWeight(u, brush.hardness);
}

} // namespace

// Full weight out to the hardness, then a smooth cubic down to 0 at the rim. The order of the
// tests matters: with hardness 1 or more, one of them returns before the division by 1 − hardness.
// For hardness 0.5 and u = 0.875, t = 0.25 and the weight is 0.0625 × 2.5 ≈ 0.156.
float warpWeight(float u, float hardness) noexcept
{
    if (u >= 1.0f) return 0.0f;
    if (u <= hardness) return 1.0f;
    const float t = (1.0f - u) / (1.0f - hardness);
    return t * t * (3.0f - 2.0f * t);
}

void pickUpPixels(gfx::PixelView image, const WarpBrush& brush, float* carried) noexcept
{
    const int64_t r = brush.radius, side = 2 * r + 1;
    // carried must hold side × side × 4 floats. Clearing it first leaves transparent black in the
    // cells that fall outside the image, and in all of them if the format is refused.
    std::fill(carried, carried + side * side * 4, 0.0f);
    if (!image.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    for (int64_t dy = -r; dy <= r; ++dy) {
        const int64_t y = brush.centerY + dy;
        if (y < 0 || y >= int64_t(image.height)) continue;
        const uint8_t* row = image.row(uint64_t(y));
        for (int64_t dx = -r; dx <= r; ++dx) {
            const int64_t x = brush.centerX + dx;
            if (x < 0 || x >= int64_t(image.width)) continue;
            // Cells are stored row by row from the square's top-left corner. For r = 2 the side is
            // 5 and the centre is cell 12, starting at float 48.
            float* held = carried + ((dy + r) * side + (dx + r)) * 4;
            for (int k = 0; k < 4; ++k) held[k] = float(row[x * 4 + k]);
        }
    }
}

void smudgePixels(gfx::MutablePixelView image, const WarpBrush& brush, float* carried) noexcept
{
    if (!image.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied)) return;
    const int64_t r = brush.radius, side = 2 * r + 1;
    const int64_t w = int64_t(image.width), h = int64_t(image.height);
    gfx::forEachRowRegion(uint64_t(side), uint64_t(side), gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        // Row j stands for one image row and one row of carried, so different regions never write
        // the same data.
        for (uint64_t j = region.first; j < region.end; ++j) {
            const int64_t dy = int64_t(j) - r, y = brush.centerY + dy;
            if (y < 0 || y >= h) continue;
            uint8_t* row = image.row(uint64_t(y));
            for (int64_t dx = -r; dx <= r; ++dx) {
                const int64_t x = brush.centerX + dx;
                if (x < 0 || x >= w) continue;
                const float weight = weightAt(dx, dy, brush);
                if (!(weight > 0.0f)) continue;
                float* held = carried + ((dy + r) * side + (dx + r)) * 4;
                const float k = weight * brush.strength;
                for (int c = 0; c < 4; ++c) {
                    const float under = float(row[x * 4 + c]);
                    // Paint of 200 carried over a pixel of 100 with k = 0.5 gives 150, which
                    // becomes both the new pixel and the new carried value.
                    const float painted = under + (held[c] - under) * k;
                    row[x * 4 + c] = roundedByte(painted);
                    // The carried value stays unrounded, so small changes are not lost to byte
                    // rounding from one dab to the next.
                    held[c] = painted;
                }
            }
        }
    });
}

namespace {

// The weights of every offset of the brush's square, and per row the span of
// offsets whose weight is above 0: the profile falls with the distance, so
// that span is one run about the centre.
void prepareWeights(const WarpBrush& brush, PushScratch& scratch)
{
    // Centre and strength are left out of the comparison because the weights do not depend on
    // them; a stroke with an unchanged brush reuses the table.
    if (scratch.radius == brush.radius && scratch.weightRadius == brush.weightRadius &&
        scratch.hardness == brush.hardness)
        return;
    const int64_t r = brush.radius, side = 2 * r + 1;
    scratch.weights.resize(size_t(side * side));
    scratch.reach.assign(size_t(2 * side), 0);
    for (int64_t dy = -r; dy <= r; ++dy) {
        float* row = scratch.weights.data() + (dy + r) * side;
        // Starting with first above last makes a row without any weight an empty span, which the
        // loop in pushPixels then skips.
        int64_t first = r + 1, last = -r - 1;
        for (int64_t dx = -r; dx <= r; ++dx) {
            row[dx + r] = weightAt(dx, dy, brush);
            if (row[dx + r] > 0.0f) {
                first = std::min(first, dx);
                last = std::max(last, dx);
            }
        }
        scratch.reach[size_t(2 * (dy + r))] = first;
        scratch.reach[size_t(2 * (dy + r) + 1)] = last;
    }
    scratch.radius = r;
    scratch.weightRadius = brush.weightRadius;
    scratch.hardness = brush.hardness;
}

} // namespace

void pushPixels(gfx::MutablePixelView image, const WarpBrush& brush, float moveX, float moveY, PushScratch& scratch)
{
    if (!image.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || image.isEmpty()) return;
    const int64_t r = brush.radius;
    // The margin covers the longest shift, rounded up, plus room for the neighbouring samples. A
    // move of (3.2, −1) gives 4 + 2 = 6.
    const int64_t m = int64_t(std::ceil(std::max(std::fabs(moveX), std::fabs(moveY)))) + 2;
    const int64_t cx = brush.centerX, cy = brush.centerY;
    const int64_t x0 = std::max<int64_t>(cx - r - m, 0), x1 = std::min<int64_t>(cx + r + m, int64_t(image.width) - 1);
    const int64_t y0 = std::max<int64_t>(cy - r - m, 0), y1 = std::min<int64_t>(cy + r + m, int64_t(image.height) - 1);
    if (x1 < x0 || y1 < y0) return;
    const int64_t aw = x1 - x0 + 1, ah = y1 - y0 + 1;
    // A region one pixel wide or high has no 2 × 2 neighbourhood to sample.
    if (aw < 2 || ah < 2) return;
    const size_t needed = size_t(aw) * size_t(ah) * 4;
    // The buffer only grows, so it may be larger than this call needs; the copy is packed at its
    // start with aw × 4 bytes per row.
    if (scratch.area.size() < needed) scratch.area.resize(needed, 0);
    prepareWeights(brush, scratch);
    uint8_t* area = scratch.area.data();
    // The copy must be complete before the second pass begins. That pass writes the image in
    // place, and sampling the image itself would pick up pixels already moved.
    gfx::forEachRowRegion(uint64_t(aw), uint64_t(ah), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        for (uint64_t j = region.first; j < region.end; ++j)
            std::memcpy(area + j * uint64_t(aw) * 4, image.row(uint64_t(y0) + j) + x0 * 4, size_t(aw) * 4);
    });
    const int64_t side = 2 * r + 1;
    const float maxX = float(aw - 1), maxY = float(ah - 1);
    gfx::forEachRowRegion(uint64_t(side), uint64_t(side), gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        for (uint64_t j = region.first; j < region.end; ++j) {
            const int64_t dy = int64_t(j) - r, y = cy + dy;
            if (y < y0 || y > y1) continue;
            const int64_t first = std::max(cx + scratch.reach[2 * j], x0);
            const int64_t last = std::min(cx + scratch.reach[2 * j + 1], x1);
            const float* weights = scratch.weights.data() + int64_t(j) * side + r; // at offset 0
            uint8_t* row = image.row(uint64_t(y));
            const float fy0 = float(y - y0);
            for (int64_t x = first; x <= last; ++x) {
                const float weight = weights[x - cx];
                // Each pixel looks backwards: with moveX = 4 and weight 0.5 it reads 2 pixels to
                // its left, so the content moves right. The clamp repeats the edge of the copied
                // area where the source would lie outside it.
                const float sx = std::clamp(float(x - x0) - weight * moveX, 0.0f, maxX);
                const float sy = std::clamp(fy0 - weight * moveY, 0.0f, maxY);
                // Stopping at aw − 2 keeps the right-hand neighbour inside the copy. For aw = 10
                // and sx = 9, ix is 8 and fx is 1, which yields exactly the last column.
                const int64_t ix = std::min<int64_t>(int64_t(sx), aw - 2);
                const int64_t iy = std::min<int64_t>(int64_t(sy), ah - 2);
                const float fx = sx - float(ix), fy = sy - float(iy);
                const uint8_t* s00 = area + (iy * aw + ix) * 4;
                const uint8_t* s10 = s00 + 4;
                const uint8_t* s01 = s00 + aw * 4;
                const uint8_t* s11 = s01 + 4;
                for (int c = 0; c < 4; ++c) {
                    const float top = float(s00[c]) * (1.0f - fx) + float(s10[c]) * fx;
                    const float bottom = float(s01[c]) * (1.0f - fx) + float(s11[c]) * fx;
                    row[x * 4 + c] = roundedByte(top * (1.0f - fy) + bottom * fy);
                }
            }
        }
    });
}

} // namespace lv::kernels
