#include "kernels/masks/OutlineTracing.h"

#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace lv::kernels {

namespace {

// Flags of the edge grid: the boundary edges that leave a vertex, clockwise on
// screen (y down).
constexpr uint8_t goRight = 1, goDown = 2, goLeft = 4, goUp = 8;

inline uint8_t clockwise(uint8_t d) { return d == goUp ? goRight : static_cast<uint8_t>(d << 1); }
inline uint8_t counterClockwise(uint8_t d) { return d == goRight ? goUp : static_cast<uint8_t>(d >> 1); }
inline uint8_t lowestFlag(uint8_t h) { return static_cast<uint8_t>(h & -h); }

// Copies a mask row as 0/1 between two zero guards: out[0] and out[width + 1]
// stand for the pixels beyond either side.
void insideRow(const uint8_t* row, uint64_t width, uint8_t* out)
{
    out[0] = 0;
    out[width + 1] = 0;
    if (!row) {
        std::memset(out + 1, 0, static_cast<size_t>(width));
        return;
    }
    for (uint64_t x = 0; x < width; ++x) out[x + 1] = row[x] != 0;
}

// Fills vertex row vy of the grid from the pixel rows above (vy − 1) and below
// (vy) and returns how many edges it holds. The flags of a vertex depend only
// on the four pixels around it, so rows can be built in any order.
uint64_t buildVertexRow(const uint8_t* above, const uint8_t* below, uint64_t width, uint8_t* out)
{
    uint64_t edges = 0;
    for (uint64_t vx = 0; vx <= width; ++vx) {
        const uint8_t a0 = above[vx], a1 = above[vx + 1], b0 = below[vx], b1 = below[vx + 1];
        const uint8_t flags = static_cast<uint8_t>((b1 & (a1 ^ 1)) * goRight | (b0 & (b1 ^ 1)) * goDown |
                                                   (a0 & (b0 ^ 1)) * goLeft | (a1 & (a0 ^ 1)) * goUp);
        out[vx] = flags;
        edges += static_cast<uint64_t>(b1 & (a1 ^ 1)) + (b0 & (b1 ^ 1)) + (a0 & (b0 ^ 1)) + (a1 & (a0 ^ 1));
    }
    return edges;
}

// First vertex at or after `from` that still has a flag, or `end`.
uint64_t nextFlagged(const uint8_t* grid, uint64_t from, uint64_t end)
{
    uint64_t i = from;
    while (i < end && (i & 7) != 0) {
        if (grid[i]) return i;
        ++i;
    }
    for (; i + 8 <= end; i += 8) {
        uint64_t word;
        std::memcpy(&word, grid + i, sizeof word);
        if (word) break;
    }
    for (; i < end; ++i)
        if (grid[i]) return i;
    return end;
}

} // namespace

OutlineStatus traceMaskOutlines(const uint8_t* mask, uint64_t width, uint64_t height, MaskOutlines& outlines,
                                OutlineLimits limits) noexcept
{
    outlines.points.clear();
    outlines.counts.clear();
    if (width == 0 || height == 0) return OutlineStatus::ok;
    constexpr uint64_t sideLimit = 2'147'483'647;
    if (width >= sideLimit || height >= sideLimit || !mask) return OutlineStatus::memory;

    const uint64_t stride = width + 1;
    const auto vertexCount = checkedMul(static_cast<int64_t>(stride), static_cast<int64_t>(height + 1));
    if (!vertexCount) return OutlineStatus::memory;
    auto grid = allocatePlane<uint8_t>(*vertexCount);
    if (!grid) return OutlineStatus::memory;

    // Edge grid, vertex row by vertex row. Once the running count passes the
    // limit the outcome is settled, so the remaining rows are skipped.
    const uint64_t maxEdges = static_cast<uint64_t>(std::max<int64_t>(limits.edges, 0));
    const size_t maxPoints = static_cast<size_t>(std::max<int64_t>(limits.points, 0));
    std::atomic<uint64_t> edges{0};
    std::atomic<bool> scratchFailed{false};
    gfx::forEachRowRegion(stride, height + 1, gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        auto rows = allocatePlane<uint8_t>(static_cast<int64_t>(2 * (width + 2)));
        if (!rows) {
            scratchFailed = true;
            return;
        }
        uint8_t* above = rows.get();
        uint8_t* below = rows.get() + width + 2;
        insideRow(y0 > 0 ? mask + static_cast<uint64_t>(y0 - 1) * width : nullptr, width, above);
        for (int64_t vy = y0; vy < y1; ++vy) {
            if (edges.load(std::memory_order_relaxed) > maxEdges) return;
            insideRow(static_cast<uint64_t>(vy) < height ? mask + static_cast<uint64_t>(vy) * width : nullptr, width,
                      below);
            const uint64_t n = buildVertexRow(above, below, width, grid.get() + static_cast<uint64_t>(vy) * stride);
            edges.fetch_add(n, std::memory_order_relaxed);
            std::swap(above, below);
        }
    });
    if (scratchFailed) return OutlineStatus::memory;
    if (edges.load() > maxEdges) return OutlineStatus::tooDetailed;

    try {
        std::vector<OutlinePoint> points;
        std::vector<int32_t> counts;
        points.reserve(1024);
        counts.reserve(256);
        uint8_t* g = grid.get();
        const uint64_t end = static_cast<uint64_t>(*vertexCount);
        const int64_t step[9] = {0, 1, static_cast<int64_t>(stride), 0, -1, 0, 0, 0, -static_cast<int64_t>(stride)};
        for (uint64_t start = nextFlagged(g, 0, end); start < end; start = nextFlagged(g, start, end)) {
            while (g[start]) {
                const size_t begin = points.size();
                uint64_t v = start;
                uint8_t d = 0, first = 0;
                for (;;) {
                    const uint8_t flags = g[v];
                    uint8_t next;
                    if (d == 0) next = lowestFlag(flags);
                    else if (flags & clockwise(d)) next = clockwise(d);
                    else if (flags & d) next = d;
                    else if (flags & counterClockwise(d)) next = counterClockwise(d);
                    else if (flags) next = lowestFlag(flags);
                    else break;
                    g[v] = static_cast<uint8_t>(flags & ~next);
                    if (next != d) {
                        // One past the limit may be the start, dropped below.
                        if (points.size() > maxPoints) return OutlineStatus::tooDetailed;
                        points.push_back(OutlinePoint{static_cast<int32_t>(v % stride), static_cast<int32_t>(v / stride)});
                    }
                    if (first == 0) first = next;
                    d = next;
                    v = static_cast<uint64_t>(static_cast<int64_t>(v) + step[next]);
                    if (v == start) break;
                }
                // Coming back in the first direction: the start lies on a
                // straight run and is no corner.
                if (d == first && points.size() > begin) points.erase(points.begin() + static_cast<ptrdiff_t>(begin));
                if (points.size() > maxPoints) return OutlineStatus::tooDetailed;
                counts.push_back(static_cast<int32_t>(points.size() - begin));
            }
        }
        outlines.points = std::move(points);
        outlines.counts = std::move(counts);
    } catch (const std::bad_alloc&) {
        return OutlineStatus::memory;
    }
    return OutlineStatus::ok;
}

} // namespace lv::kernels
