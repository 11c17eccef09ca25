/*
 * Works in a box around the mask: labels its pixels as hole, ring or outside, looks for a
 * displaced box whose ring resembles this one, spreads a smooth field from the ring into the hole,
 * and blends field plus source, or field plus grain, into the picture. The Heal struct carries the
 * box, labels, field and ring list from step to step; labelling has to come first, because the
 * ring list, the search and the solve all read the labels. The picture is written only in the last
 * step, after everything that can fail, so a failure leaves it as it was.
 */
#include "kernels/healing/SpotHealing.h"

#include "kernels/noise/NoiseKernels.h"
#include "kernels/PixelBounds.h"
#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace lv::kernels {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// Multiples of the box's own width and height. At 1.05 the directions within 15° of an axis clear
// the box, while a diagonal moves it by only 0.74 of each side and is refused as overlapping; from
// 1.75 on every direction clears it.
constexpr double ringFactors[5] = {1.05, 1.35, 1.75, 2.25, 2.8};
constexpr int anglesPerRing = 24;
constexpr int refineReach = 3;
// Successive over-relaxation converges for factors between 0 and 2; values above 1 overshoot the
// neighbours' average to get there in fewer sweeps, and 2 or more would never settle.
constexpr float overRelaxation = 1.8f;

// Rounds halves away from zero after clamping to 0..limit.
inline uint8_t clampRound(double v, double limit)
{
    // A value that is not a number fails the comparison and becomes 0, so the cast below always
    // gets a number from 0 to limit.
    v = v > 0.0 ? std::min(v, limit) : 0.0;
    return static_cast<uint8_t>(std::round(v));
}

// The working box and everything the passes share.
struct Heal {
    gfx::MutablePixelView pixels;
    const uint8_t* mask;
    int64_t width, height;         // of the picture
    // Clipped to the picture, so every box pixel can be read without a further check.
    int64_t boxX, boxY, W, H;      // the working box
    uint8_t* labels;               // W × H
    float* field;                  // W × H × 4
    const uint64_t* ringOffsets;   // byte offset of every ring pixel in the picture, row by row
    const int64_t* ringIndices;    // its index in the box
    int64_t ringCount;

    // True when the box moved by (dx, dy) shares no pixel with the box and lies wholly in the
    // picture. Being inside makes the unchecked reads through a byte shift valid; being disjoint
    // means the final blend never reads a source pixel it has already overwritten.
    bool displacementInside(int64_t dx, int64_t dy) const
    {
        if (W <= 0 || H <= 0) return false;
        // One axis is enough to separate the boxes: with W = 20, dx = 20 and dy = 0 they only
        // touch and pass, while dx = 19 and dy = 0 overlap when H is above 0.
        if (std::llabs(dx) < W && std::llabs(dy) < H) return false; // overlaps the box
        return boxX + dx >= 0 && boxY + dy >= 0 && boxX + W + dx <= width && boxY + H + dy <= height;
    }

    double ringDistance(int64_t dx, int64_t dy) const
    {
        if (!displacementInside(dx, dy) || ringCount == 0) return infinity;
        // Whole numbers below 2⁵³: the sum is exact in any order, as the
        // double-precision sum of the definition is.
        const int64_t shift = dy * static_cast<int64_t>(pixels.rowBytes) + 4 * dx;
        // A ring pixel adds at most 4 × 255² = 260100, so the sum stays exact as a double up to
        // some 3 × 10¹⁰ ring pixels.
        uint64_t sum = 0;
        for (int64_t i = 0; i < ringCount; ++i) {
            const uint8_t* a = pixels.data + ringOffsets[i];
            // One signed byte shift serves the whole ring, since a displacement moves every pixel
            // by the same number of rows and columns.
            const uint8_t* b = a + shift;
            for (int c = 0; c < 4; ++c) {
                const int32_t d = static_cast<int32_t>(a[c]) - b[c];
                sum += static_cast<uint32_t>(d * d);
            }
        }
        return static_cast<double>(sum) / static_cast<double>(ringCount);
    }

    // Distances of several displacements at once; each is worked out alone.
    void ringDistances(const int64_t* dx, const int64_t* dy, double* out, int64_t count) const
    {
        // The rows being shared out here are displacements, each costing one walk over the ring.
        // Each result goes to its own slot, so the split among workers cannot change it.
        gfx::forEachRowRegion(static_cast<uint64_t>(ringCount), static_cast<uint64_t>(count), gfx::RowWork::light,
                              [&](const gfx::RowRegion& region) {
                                  for (uint64_t i = region.first; i < region.end; ++i) out[i] = ringDistance(dx[i], dy[i]);
                              });
    }
};

// When found is false the offsets stay 0 and must not be used as a source.
struct Displacement {
    bool found = false;
    int64_t dx = 0, dy = 0;
};

// Searches coarsely over rings of directions around the box, then finely around the winner. Both
// stages fill a list of displacements, have ringDistances measure them all, and pick the smallest
// in list order, which keeps the choice independent of thread timing.
Displacement searchSource(const Heal& h, HealingMode mode)
{
    const int rings = mode == HealingMode::proximityMatch ? 2 : 5;
    // Each ring further out raises the score by this share. At 0.1 a distance of 100 on the fifth
    // ring scores 140 and loses to 130 on the first; at 0.6 a distance of 100 on the second ring
    // already scores 160.
    const double penalty = mode == HealingMode::proximityMatch ? 0.6 : 0.1;
    int64_t dx[5 * anglesPerRing], dy[5 * anglesPerRing];
    double dist[5 * anglesPerRing];
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < rings; ++i)
        for (int k = 0; k < anglesPerRing; ++k) {
            // Steps of π/12, or 15°, so that 24 of them make the full turn; this divisor has to
            // change together with anglesPerRing.
            const double angle = static_cast<double>(k) * pi / 12.0;
            // The rings are ellipses shaped like the box: for W = 40 and H = 20, the first ring
            // gives (42, 0) at k = 0, (41, 5) at k = 1 and (0, 21) at k = 6.
            dx[i * anglesPerRing + k] = std::lround(std::cos(angle) * ringFactors[i] * static_cast<double>(h.W));
            dy[i * anglesPerRing + k] = std::lround(std::sin(angle) * ringFactors[i] * static_cast<double>(h.H));
        }
    h.ringDistances(dx, dy, dist, rings * anglesPerRing);
    Displacement best;
    double bestScore = infinity;
    for (int i = 0; i < rings; ++i)
        for (int k = 0; k < anglesPerRing; ++k) {
            const double score = dist[i * anglesPerRing + k] * (1.0 + static_cast<double>(i) * penalty);
            // Refused displacements are infinite and drop out. The strict comparison keeps the
            // earlier candidate on a tie, that is the nearer ring and then the smaller angle.
            if (std::isfinite(score) && score < bestScore) {
                bestScore = score;
                best = {true, dx[i * anglesPerRing + k], dy[i * anglesPerRing + k]};
            }
        }
    // No displaced box fits, for instance when the box takes more than half the picture in both
    // directions; the caller then falls back to texture synthesis.
    if (!best.found) return best;

    // Refinement within ±3 pixels, without the ring penalty.
    constexpr int side = 2 * refineReach + 1;
    int64_t rx[1 + side * side], ry[1 + side * side];
    double rd[1 + side * side];
    // The coarse winner goes first, so a tie leaves it in place; it turns up again in the middle
    // of the 7 × 7 grid, which does no harm. Grid entries that would overlap the box or leave the
    // picture come back infinite and cannot win.
    rx[0] = best.dx, ry[0] = best.dy;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            rx[1 + j * side + i] = best.dx - refineReach + i;
            ry[1 + j * side + i] = best.dy - refineReach + j;
        }
    h.ringDistances(rx, ry, rd, 1 + side * side);
    double bestDistance = rd[0];
    for (int i = 1; i < 1 + side * side; ++i)
        if (rd[i] < bestDistance) {
            bestDistance = rd[i];
            best.dx = rx[i], best.dy = ry[i];
        }
    return best;
}

// Hole pixels are those of the mask; ring pixels lie within m of a hole pixel
// in both directions. Two separable passes over running counts.
bool labelBox(Heal& h, int64_t margin, uint8_t* marks)
{
    // The first pass labels the holes and marks pixels with a hole within margin along their row;
    // the second looks for marks within margin along each column. Together they reach a square of
    // side 2 × margin + 1 around each hole pixel, at a cost that does not grow with the margin.
    const int64_t W = h.W, H = h.H;
    std::atomic<bool> failed{false};
    gfx::forEachRowRegion(W, H, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        auto prefix = allocatePlane<int64_t>(W + 1);
        if (!prefix) {
            // Regions may run on different threads, hence the atomic flag. The labels are
            // incomplete after a failure, and the false result tells the caller not to use them.
            failed = true;
            return;
        }
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* m = h.mask + static_cast<uint64_t>(h.boxY + y) * static_cast<uint64_t>(h.width) + h.boxX;
            uint8_t* lab = h.labels + y * W;
            prefix[0] = 0;
            for (int64_t x = 0; x < W; ++x) {
                lab[x] = m[x] ? healHole : healOutside;
                prefix[x + 1] = prefix[x] + (m[x] != 0);
            }
            // The difference of two running counts is the number of holes between them. With
            // margin 2 and a single hole at x = 5, pixels 3 to 7 are marked: x = 3 counts columns
            // 1 to 5, x = 7 counts columns 5 to 9.
            uint8_t* mark = marks + y * W;
            for (int64_t x = 0; x < W; ++x)
                mark[x] = prefix[std::min(W, x + margin + 1)] - prefix[std::max<int64_t>(0, x - margin)] > 0;
        }
    });
    if (failed) return false;
    // Width and height swap roles, so a region is a range of columns. This pass reads marks from
    // all rows and can start only when the first has finished all of them.
    gfx::forEachRowRegion(H, W, gfx::RowWork::perWorker, [&](const gfx::RowRegion& region) {
        const auto x0 = static_cast<int64_t>(region.first), x1 = static_cast<int64_t>(region.end);
        auto prefix = allocatePlane<int64_t>(H + 1);
        if (!prefix) {
            failed = true;
            return;
        }
        for (int64_t x = x0; x < x1; ++x) {
            prefix[0] = 0;
            for (int64_t y = 0; y < H; ++y) prefix[y + 1] = prefix[y] + marks[y * W + x];
            for (int64_t y = 0; y < H; ++y) {
                uint8_t& lab = h.labels[y * W + x];
                // Holes are marked too, being at distance 0 from themselves; testing for outside
                // keeps them holes.
                if (lab == healOutside &&
                    prefix[std::min(H, y + margin + 1)] - prefix[std::max<int64_t>(0, y - margin)] > 0)
                    lab = healRing;
            }
        }
    });
    return !failed;
}

// One relaxation pass over the hole pixels, in place and in row order: the left and upper
// neighbours already hold this pass's values, the right and lower ones the previous pass's. The
// result depends on that order, so the rows cannot simply be shared among threads.
void sweep(float* field, const uint8_t* labels, int64_t W, int64_t H)
{
    for (int64_t y = 0; y < H; ++y)
        for (int64_t x = 0; x < W; ++x) {
            const int64_t i = y * W + x;
            if (labels[i] != healHole) continue;
            float sum[4] = {0, 0, 0, 0};
            int count = 0;
            auto add = [&](int64_t n) {
                // Outside pixels carry no meaningful value and are left out of the average, as are
                // neighbours beyond the box edge. A hole running into the picture's edge is thus
                // shaped by its other sides alone.
                if (!labels[n]) return;
                for (int c = 0; c < 4; ++c) sum[c] += field[4 * n + c];
                ++count;
            };
            if (x > 0) add(i - 1);
            if (x + 1 < W) add(i + 1);
            if (y > 0) add(i - W);
            if (y + 1 < H) add(i + W);
            if (count == 0) continue;
            const float n = static_cast<float>(count);
            float* v = field + 4 * i;
            // Moves past the average: a value of 10 whose neighbours average 20 becomes 10 + 10 ×
            // 1.8 = 28, and later sweeps pull it back.
            for (int c = 0; c < 4; ++c) v[c] = v[c] + (sum[c] / n - v[c]) * overRelaxation;
        }
}

} // namespace

PixelBounds maskNonZeroBounds(gfx::PixelView mask) noexcept
{
    if (mask.width == 0 || mask.height == 0 || !mask.isAddressableAs(gfx::PixelFormat::gray8)) return PixelBounds{};
    // The minima start past the end and the maxima at 0, so the first row with a set byte replaces
    // them all. Maxima are exclusive: bytes set in columns 3 to 5 of row 2 alone give 3, 2, 6, 3.
    uint64_t minX = mask.width, minY = mask.height, maxX = 0, maxY = 0;
    for (uint64_t y = 0; y < mask.height; ++y) {
        const uint8_t* row = mask.row(y);
        uint64_t first = 0;
        while (first < mask.width && !row[first]) ++first;
        if (first == mask.width) continue;
        // Needs no lower bound, because the byte at first is known to be set and stops the scan.
        uint64_t last = mask.width;
        while (!row[last - 1]) --last;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        minY = std::min(minY, y);
        maxY = y + 1;
    }
    // An exclusive maximum is at least 1 once anything is found, so 0 can stand for an empty mask;
    // healMaskedRegion relies on the same test.
    if (maxX == 0) return PixelBounds{};
    return PixelBounds{minX, minY, maxX, maxY};
}

// Gives the same measure as Heal::ringDistance, but finds the ring by scanning the labels instead
// of using a prepared list. Only the displaced box is checked against the picture; the box itself
// must already lie inside it.
double offsetRingDistance(gfx::PixelView pixels, const uint8_t* labels, int64_t boxX, int64_t boxY,
                          int64_t boxWidth, int64_t boxHeight, int64_t dx, int64_t dy) noexcept
{
    if (boxWidth <= 0 || boxHeight <= 0) return infinity;
    if (std::llabs(dx) < boxWidth && std::llabs(dy) < boxHeight) return infinity;
    const int64_t width = static_cast<int64_t>(pixels.width), height = static_cast<int64_t>(pixels.height);
    if (boxX + dx < 0 || boxY + dy < 0 || boxX + boxWidth + dx > width || boxY + boxHeight + dy > height)
        return infinity;
    uint64_t sum = 0;
    int64_t n = 0;
    for (int64_t y = 0; y < boxHeight; ++y)
        for (int64_t x = 0; x < boxWidth; ++x) {
            if (labels[y * boxWidth + x] != healRing) continue;
            const uint8_t* a = pixels.row(static_cast<uint64_t>(boxY + y)) + 4 * (boxX + x);
            const uint8_t* b = pixels.row(static_cast<uint64_t>(boxY + y + dy)) + 4 * (boxX + x + dx);
            for (int c = 0; c < 4; ++c) {
                const int32_t d = static_cast<int32_t>(a[c]) - b[c];
                sum += static_cast<uint32_t>(d * d);
            }
            ++n;
        }
    return n == 0 ? infinity : static_cast<double>(sum) / static_cast<double>(n);
}

void solveMembrane(float* field, const uint8_t* labels, int64_t W, int64_t H, int depth) noexcept
{
    // The count for a level that starts without a coarser solution; one seeded from below needs
    // far fewer.
    int sweeps = 300;
    // Sides of 100 halve to 50 and then 25, where halving stops: 300 sweeps run at 25, then 40
    // each at 50 and 100. Sweeps carry values only slowly across a wide hole, so the coarse levels
    // settle its broad shape cheaply.
    if (W >= 33 && H >= 33 && depth <= 15) {
        // Rounded up so that an odd last row or column gets a cell of its own: 33 columns make 17
        // cells, the last covering column 32 alone.
        const int64_t cw = (W + 1) / 2, ch = (H + 1) / 2;
        auto coarseField = allocatePlane<float>(cw * ch * 4);
        auto coarseLabels = allocatePlane<uint8_t>(cw * ch);
        // Without memory for the coarse level this level still gets its 300 sweeps, so the solve
        // goes on with a poorer start instead of failing.
        if (coarseField && coarseLabels) {
            for (int64_t cy = 0; cy < ch; ++cy)
                for (int64_t cx = 0; cx < cw; ++cx) {
                    float ring[4] = {0, 0, 0, 0}, hole[4] = {0, 0, 0, 0};
                    int rings = 0, holes = 0;
                    for (int64_t y = 2 * cy; y < std::min(H, 2 * cy + 2); ++y)
                        for (int64_t x = 2 * cx; x < std::min(W, 2 * cx + 2); ++x) {
                            const int64_t i = y * W + x;
                            float* into = labels[i] == healRing ? ring : (labels[i] == healHole ? hole : nullptr);
                            if (!into) continue;
                            for (int c = 0; c < 4; ++c) into[c] += field[4 * i + c];
                            (labels[i] == healRing ? rings : holes)++;
                        }
                    const int64_t ci = cy * cw + cx;
                    float* out = coarseField.get() + 4 * ci;
                    // Ring pixels win a mixed cell: one ring and three hole pixels make a ring
                    // cell with that ring pixel's value. The fixed border values thus survive on
                    // every level and are not diluted by guesses from the hole.
                    if (rings) {
                        coarseLabels[ci] = healRing;
                        for (int c = 0; c < 4; ++c) out[c] = ring[c] / static_cast<float>(rings);
                    } else if (holes) {
                        coarseLabels[ci] = healHole;
                        for (int c = 0; c < 4; ++c) out[c] = hole[c] / static_cast<float>(holes);
                    } else {
                        coarseLabels[ci] = healOutside;
                        for (int c = 0; c < 4; ++c) out[c] = 0;
                    }
                }
            solveMembrane(coarseField.get(), coarseLabels.get(), cw, ch, depth + 1);
            for (int64_t y = 0; y < H; ++y)
                for (int64_t x = 0; x < W; ++x) {
                    const int64_t i = y * W + x, ci = (y / 2) * cw + x / 2;
                    // Hole pixels whose cell became a ring cell keep the value they had; the
                    // sweeps below bring them into line.
                    if (labels[i] == healHole && coarseLabels[ci] == healHole)
                        std::memcpy(field + 4 * i, coarseField.get() + 4 * ci, 4 * sizeof(float));
                }
            sweeps = 40;
        }
    }
    for (int s = 0; s < sweeps; ++s) sweep(field, labels, W, H);
}

HealResult healMaskedRegion(gfx::MutablePixelView pixels, const uint8_t* mask, HealingMode mode, float opacity,
                            uint32_t seed) noexcept
{
    // A weight that is not a number would blank the pixels it touches.
    if (pixels.width == 0 || pixels.height == 0 || std::isnan(opacity)) return HealResult::done;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !gfx::rowsAreAddressable(mask, pixels.width, pixels.height, pixels.width, 1) ||
        pixels.width > uint64_t(INT64_MAX / 8) || pixels.height > uint64_t(INT64_MAX / 8))
        return HealResult::failed;
    const PixelBounds bounds = maskNonZeroBounds(gfx::PixelView::gray(mask, pixels.width, pixels.height, pixels.width));
    if (bounds.maxX == 0) return HealResult::done;

    const int64_t width = static_cast<int64_t>(pixels.width), height = static_cast<int64_t>(pixels.height);
    // An eighth of the mask's longer side, held to 2..16: a side of 10 gives 2, 100 gives 12 and
    // 200 gives 16.
    const int64_t margin = std::clamp<int64_t>(
        static_cast<int64_t>(std::max(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY) / 8), 2, 16);
    Heal h{};
    h.pixels = pixels;
    h.mask = mask;
    h.width = width, h.height = height;
    h.boxX = std::max<int64_t>(0, static_cast<int64_t>(bounds.minX) - margin);
    h.boxY = std::max<int64_t>(0, static_cast<int64_t>(bounds.minY) - margin);
    h.W = std::min(width, static_cast<int64_t>(bounds.maxX) + margin) - h.boxX;
    h.H = std::min(height, static_cast<int64_t>(bounds.maxY) + margin) - h.boxY;

    const auto boxCount = checkedMul(h.W, h.H);
    if (!boxCount) return HealResult::failed;
    const int64_t n = *boxCount;
    // Two byte planes, the field and the ring list (its room is that of the box).
    if (!workMemoryFits({workBytes<uint8_t>(n), workBytes<uint8_t>(n), workBytes<float>(n * 4),
                         workBytes<uint64_t>(n), workBytes<int64_t>(n)}))
        return HealResult::failed;
    auto labels = allocatePlane<uint8_t>(n);
    auto marks = allocatePlane<uint8_t>(n);
    auto field = allocatePlane<float>(n * 4);
    if (!labels || !marks || !field) return HealResult::failed;
    h.labels = labels.get();
    h.field = field.get();
    if (!labelBox(h, margin, marks.get())) return HealResult::failed;
    // The marks serve only the labelling; their memory is given back before the ring list is
    // allocated.
    marks.reset();

    int64_t ringCount = 0;
    for (int64_t i = 0; i < n; ++i) ringCount += h.labels[i] == healRing;
    // The mask covers the whole picture, so there is nothing to heal from.
    if (ringCount == 0) return HealResult::done;
    auto ringOffsets = allocatePlane<uint64_t>(ringCount);
    auto ringIndices = allocatePlane<int64_t>(ringCount);
    if (!ringOffsets || !ringIndices) return HealResult::failed;
    // Box order puts the offsets in ascending order, so each walk over the ring moves forward
    // through the picture.
    for (int64_t i = 0, k = 0; i < n; ++i)
        if (h.labels[i] == healRing) {
            const int64_t x = h.boxX + i % h.W, y = h.boxY + i / h.W;
            ringOffsets[k] = static_cast<uint64_t>(y) * pixels.rowBytes + 4 * static_cast<uint64_t>(x);
            ringIndices[k++] = i;
        }
    h.ringOffsets = ringOffsets.get();
    h.ringIndices = ringIndices.get();
    h.ringCount = ringCount;

    Displacement source;
    if (mode != HealingMode::createTexture) source = searchSource(h, mode);
    // False for createTexture and also when the search found nothing; every later choice between
    // source and texture follows this flag, not the mode.
    const bool sourceMode = source.found;
    const int64_t shift = source.dy * static_cast<int64_t>(pixels.rowBytes) + 4 * source.dx;

    // The field: target minus source on the ring (the target alone for
    // texture), its ring mean in the hole, nothing elsewhere.
    std::memset(h.field, 0, static_cast<size_t>(n) * 4 * sizeof(float));
    double sums[4] = {0, 0, 0, 0};
    for (int64_t k = 0; k < ringCount; ++k) {
        const uint8_t* t = pixels.data + ringOffsets[k];
        float* f = h.field + 4 * ringIndices[k];
        for (int c = 0; c < 4; ++c) {
            // A target of 120 over a source of 100 stores +20; a hole pixel that ends with that
            // correction turns a source byte of 90 into 110, keeping the source's texture at the
            // target's brightness.
            f[c] = sourceMode ? static_cast<float>(t[c]) - static_cast<float>(t[shift + c]) : static_cast<float>(t[c]);
            sums[c] += static_cast<double>(f[c]);
        }
    }
    float mean[4];
    for (int c = 0; c < 4; ++c) mean[c] = static_cast<float>(sums[c] / static_cast<double>(ringCount));
    // The ring's mean is a start already right on average, leaving the solver only the variation
    // around it.
    for (int64_t i = 0; i < n; ++i)
        if (h.labels[i] == healHole) std::memcpy(h.field + 4 * i, mean, sizeof mean);

    // Texture: grain as strong as the ring's deviation from its neighbours.
    double sigma[3] = {0, 0, 0};
    if (!sourceMode) {
        double detail[3] = {0, 0, 0};
        for (int64_t k = 0; k < ringCount; ++k) {
            const int64_t x = h.boxX + ringIndices[k] % h.W, y = h.boxY + ringIndices[k] / h.W;
            const uint8_t* p = pixels.data + ringOffsets[k];
            // Neighbours are limited by the picture, not the box or the ring, so they can include
            // hole pixels with their unhealed values.
            const uint8_t* near[4];
            int count = 0;
            if (x > 0) near[count++] = p - 4;
            if (x + 1 < width) near[count++] = p + 4;
            if (y > 0) near[count++] = p - pixels.rowBytes;
            if (y + 1 < height) near[count++] = p + pixels.rowBytes;
            if (count == 0) continue;
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int j = 0; j < count; ++j) s += static_cast<double>(near[j][c]);
                const double d = static_cast<double>(p[c]) - s / static_cast<double>(count);
                detail[c] += d * d;
            }
        }
        // Nine tenths of the root mean square deviation: a ring deviating by 10 gives grain of
        // standard deviation 9. Alpha gets no grain.
        for (int c = 0; c < 3; ++c) sigma[c] = 0.9 * std::sqrt(detail[c] / static_cast<double>(ringCount));
    }

    solveMembrane(h.field, h.labels, h.W, h.H, 0);

    const double strength = static_cast<double>(opacity);
    // Each region writes only its own rows, and the source pixels lie outside the box, so the
    // regions do not disturb each other.
    gfx::forEachRowRegion(h.W, h.H, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        for (int64_t by = y0; by < y1; ++by) {
            const int64_t gy = h.boxY + by;
            uint8_t* row = pixels.row(static_cast<uint64_t>(gy));
            const uint8_t* m = mask + static_cast<uint64_t>(gy) * pixels.width;
            for (int64_t bx = 0; bx < h.W; ++bx) {
                const int64_t i = by * h.W + bx;
                if (h.labels[i] != healHole) continue;
                const int64_t gx = h.boxX + bx;
                const double w = (static_cast<double>(m[gx]) / 255.0) * strength;
                // Leaves the pixel exactly as stored; the blend below could still alter it at
                // weight 0 by capping its colour at alpha.
                if (w == 0.0) continue;
                uint8_t* p = row + 4 * gx;
                const float* f = h.field + 4 * i;
                double grain = 0;
                float s[4] = {0, 0, 0, 0};
                if (sourceMode) {
                    for (int c = 0; c < 4; ++c) s[c] = static_cast<float>(p[shift + c]);
                } else {
                    // Taken from the place in the picture, not in the box or region, so the grain
                    // does not depend on how the work is split. In very large pictures the 32-bit
                    // product wraps, which is well defined for unsigned numbers and merely repeats
                    // positions.
                    const uint32_t position = static_cast<uint32_t>(gy) * static_cast<uint32_t>(width) +
                                              static_cast<uint32_t>(gx);
                    const uint32_t P = noiseMix(noiseMix(position) ^ seed);
                    const double u1 = noiseUnit(P), u2 = noiseUnit(P ^ 0x68E31DA4u);
                    // Box–Muller transform: two uniform numbers become one normally distributed
                    // value of mean 0 and deviation 1. Using 1 − u1 gives log 1 = 0 at u1 = 0,
                    // where log u1 would be infinite. All three colours share the value, each
                    // scaled by its own sigma.
                    grain = std::cos(2.0 * 3.14159265358979323846 * u2) * std::sqrt(-2.0 * std::log(1.0 - u1));
                }
                const double targetA = static_cast<double>(f[3] + s[3]);
                const double A = p[3];
                // Alpha comes first because it is the upper limit for the colours, which keeps the
                // pixel validly premultiplied. With A = 255, a target of 200 and w = 0.5 the
                // result is 227.5, rounded to 228.
                const uint8_t alpha = clampRound((targetA - A) * w + A, 255.0);
                for (int c = 0; c < 3; ++c) {
                    const double t = static_cast<double>(f[c] + s[c]) + grain * sigma[c];
                    const double v = p[c];
                    p[c] = clampRound((t - v) * w + v, static_cast<double>(alpha));
                }
                p[3] = alpha;
            }
        }
    });
    return HealResult::done;
}

} // namespace lv::kernels
