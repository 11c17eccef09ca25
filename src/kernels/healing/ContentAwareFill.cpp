#include "kernels/healing/ContentAwareFill.h"

#include "kernels/WorkMemory.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace lv::kernels {

namespace {

// Per-pixel state, one byte: bits that are written only by the serial fill
// once set-up is over.
constexpr uint8_t isTarget = 1; // masked: to be filled
constexpr uint8_t isKnown = 2;  // opaque and unmasked, or already filled
constexpr uint8_t isQueued = 4; // has entered the queue

constexpr uint32_t generatorStart = 0x6D2B79F5u;
inline uint32_t step(uint32_t g) { return g * 1664525u + 1013904223u; }

// Distances are sums of squared byte differences over at most 25 pixel pairs,
// whole numbers below 2²³; the mean over the pairs of one target pixel orders
// candidates exactly as the sums do, so the sums are compared. No pair at all
// stands for the largest distance.
constexpr uint64_t noPairs = std::numeric_limits<uint64_t>::max();

struct Fill {
    uint8_t* pixels;
    uint64_t rowBytes;
    int64_t width, height, radius;
    uint8_t* flags;
    const uint8_t* sourceOK;
    int32_t* filledFrom; // written when a pixel is filled, read only for filled pixels
    const int32_t* sources;
    int64_t sourceCount;
    int32_t* queue;

    const uint8_t* pixel(int64_t x, int64_t y) const
    {
        return pixels + static_cast<uint64_t>(y) * rowBytes + 4 * static_cast<uint64_t>(x);
    }

    // The known pixels around the target being filled, gathered once: every
    // candidate is compared with the same set of pairs.
    struct TargetPatch {
        int64_t offsets[25]; // from a source centre's first byte to its partner pixel
        uint8_t bytes[25][4];
        int pairs = 0;
    };

    void gather(int64_t x, int64_t y, TargetPatch& patch) const
    {
        patch.pairs = 0;
        for (int64_t dy = -radius; dy <= radius; ++dy) {
            const int64_t ty = y + dy;
            if (ty < 0 || ty >= height) continue;
            for (int64_t dx = -radius; dx <= radius; ++dx) {
                const int64_t tx = x + dx;
                if (tx < 0 || tx >= width || !(flags[ty * width + tx] & isKnown)) continue;
                const int k = patch.pairs++;
                patch.offsets[k] = dy * static_cast<int64_t>(rowBytes) + 4 * dx;
                std::memcpy(patch.bytes[k], pixel(tx, ty), 4);
            }
        }
    }

    uint64_t distance(const TargetPatch& patch, int64_t source) const
    {
        if (patch.pairs == 0) return noPairs;
        const uint8_t* centre = pixel(source % width, source / width);
        uint32_t sum = 0;
        for (int k = 0; k < patch.pairs; ++k) {
            const uint8_t* s = centre + patch.offsets[k];
            for (int c = 0; c < 4; ++c) {
                const int32_t d = static_cast<int32_t>(patch.bytes[k][c]) - s[c];
                sum += static_cast<uint32_t>(d * d);
            }
        }
        return sum;
    }

    bool validCentre(int64_t x, int64_t y) const
    {
        return x >= 0 && x < width && y >= 0 && y < height && sourceOK[y * width + x];
    }

    void enqueueIfOpen(int64_t index, int64_t& tail)
    {
        uint8_t& f = flags[index];
        if ((f & isTarget) && !(f & (isKnown | isQueued))) {
            f |= isQueued;
            queue[tail++] = static_cast<int32_t>(index);
        }
    }

    // The random candidates of a pixel depend only on how many pixels came
    // before it: every pixel advances the generator by the same 38 steps. So
    // the source list entries of the pixel after next and the patches of the
    // next pixel are fetched ahead, while this pixel is worked on; the fill
    // itself is bound by those scattered reads. Prefetching changes no result.
    struct Lookahead {
        uint32_t g = generatorStart;    // state at the start of the pixel after next
        uint32_t slots[2][24] = {};     // candidate list positions of the next two pixels
        int next = 0;                   // slots[next] belongs to the next pixel
    };

    void advanceLookahead(Lookahead& ahead) const
    {
        // The pixel after next: its list positions, and their entries fetched.
        uint32_t* later = ahead.slots[ahead.next ^ 1];
        // The next pixel: its entries arrived a pixel ago; fetch its patches.
        const uint32_t* soon = ahead.slots[ahead.next];
        for (int k = 0; k < 24; ++k) {
            const int64_t centre = sources[soon[k]];
            const uint8_t* first = pixel(centre % width, centre / width) - radius * static_cast<int64_t>(rowBytes) - 4 * radius;
            for (int64_t dy = 0; dy <= 2 * radius; ++dy) {
                __builtin_prefetch(first + dy * static_cast<int64_t>(rowBytes));
                __builtin_prefetch(first + dy * static_cast<int64_t>(rowBytes) + 4 * (2 * radius + 1) - 1);
            }
        }
        uint32_t g = ahead.g;
        for (int k = 0; k < 24; ++k) {
            g = step(g);
            later[k] = static_cast<uint32_t>(g % static_cast<uint64_t>(sourceCount));
            __builtin_prefetch(sources + later[k]);
        }
        for (int k = 0; k < 14; ++k) g = step(g);
        ahead.g = g;
        ahead.next ^= 1;
    }

    // The shrinking search usually keeps the best it starts from, so its
    // trial centres are known up front; fetch their validity and patches.
    void prefetchTrials(uint32_t g, int64_t best) const
    {
        const int64_t bx = best % width, by = best / width;
        for (int64_t n = 64; n >= 1; n /= 2) {
            const uint32_t g1 = step(g);
            g = step(g1);
            const int64_t span = 2 * n + 1;
            const int64_t tx = bx - n + static_cast<int64_t>(g1 % static_cast<uint64_t>(span));
            const int64_t ty = by - n + static_cast<int64_t>(g % static_cast<uint64_t>(span));
            if (tx < radius || ty < radius || tx >= width - radius || ty >= height - radius) continue;
            __builtin_prefetch(sourceOK + ty * width + tx);
            const uint8_t* first = pixel(tx - radius, ty - radius);
            for (int64_t dy = 0; dy <= 2 * radius; ++dy) {
                __builtin_prefetch(first + dy * static_cast<int64_t>(rowBytes));
                __builtin_prefetch(first + dy * static_cast<int64_t>(rowBytes) + 4 * (2 * radius + 1) - 1);
            }
        }
    }

    void run(int64_t frontCount)
    {
        uint32_t g = generatorStart;
        int64_t head = 0, tail = frontCount, scan = 0;
        const int64_t count = width * height;
        TargetPatch patch;
        // Prime the look-ahead: slots for the first two pixels.
        Lookahead ahead;
        advanceLookahead(ahead); // fills the first pixel's positions (its patches are not fetched yet)
        advanceLookahead(ahead);
        for (;;) {
            advanceLookahead(ahead);
            if (head == tail) {
                // A region the front never reached (enclosed by partly
                // transparent pixels, say) seeds a new front at its first pixel.
                while (scan < count && (flags[scan] & (isTarget | isKnown)) != isTarget) ++scan;
                if (scan == count) return;
                flags[scan] |= isQueued;
                queue[tail++] = static_cast<int32_t>(scan);
            }
            const int64_t p = queue[head++];
            const int64_t x = p % width, y = p / width;
            gather(x, y, patch);

            int64_t best = -1;
            uint64_t bestDistance = noPairs;
            auto consider = [&](int64_t candidate) {
                const uint64_t d = distance(patch, candidate);
                if (best < 0 || d < bestDistance) {
                    best = candidate;
                    bestDistance = d;
                }
            };
            // A filled neighbour proposes its source shifted by the same step.
            const int64_t nx[4] = {x - 1, x + 1, x, x};
            const int64_t ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || nx[k] >= width || ny[k] < 0 || ny[k] >= height) continue;
                // Only filled pixels (masked and known by now) have a source.
                const int64_t n = ny[k] * width + nx[k];
                if ((flags[n] & (isTarget | isKnown)) != (isTarget | isKnown)) continue;
                const int32_t from = filledFrom[n];
                const int64_t sx = from % width + (x - nx[k]), sy = from / width + (y - ny[k]);
                if (validCentre(sx, sy)) consider(sy * width + sx);
            }
            for (int k = 0; k < 24; ++k) {
                g = step(g);
                consider(sources[static_cast<int64_t>(g % static_cast<uint64_t>(sourceCount))]);
            }
            if (best < 0) {
                best = sources[0];
                bestDistance = noPairs;
            }
            prefetchTrials(g, best);
            for (int64_t n = 64; n >= 1; n /= 2) {
                const uint32_t g1 = step(g);
                g = step(g1);
                const int64_t span = 2 * n + 1;
                const int64_t tx = best % width - n + static_cast<int64_t>(g1 % static_cast<uint64_t>(span));
                const int64_t ty = best / width - n + static_cast<int64_t>(g % static_cast<uint64_t>(span));
                if (!validCentre(tx, ty)) continue;
                const int64_t trial = ty * width + tx;
                const uint64_t d = distance(patch, trial);
                if (d < bestDistance) {
                    best = trial;
                    bestDistance = d;
                }
            }

            std::memcpy(pixels + static_cast<uint64_t>(y) * rowBytes + 4 * static_cast<uint64_t>(x),
                        pixel(best % width, best / width), 4);
            flags[p] |= isKnown;
            filledFrom[p] = static_cast<int32_t>(best);
            if (x > 0) enqueueIfOpen(p - 1, tail);
            if (x + 1 < width) enqueueIfOpen(p + 1, tail);
            if (y > 0) enqueueIfOpen(p - width, tail);
            if (y + 1 < height) enqueueIfOpen(p + width, tail);
        }
    }
};

} // namespace

ContentFillResult synthesizeContentFill(gfx::MutablePixelView pixels, const uint8_t* mask, uint64_t maskRowBytes) noexcept
{
    if (pixels.width == 0 || pixels.height == 0) return ContentFillResult::filled;
    if (!pixels.isAddressableAs(gfx::PixelFormat::rgba8Premultiplied) || !gfx::rowsAreAddressable(mask, pixels.width, pixels.height, maskRowBytes, 1))
        return ContentFillResult::failed;
    // Positions are 32-bit indices.
    const auto count = checkedMulU(pixels.width, pixels.height);
    if (!count || *count >= (uint64_t(1) << 31)) return ContentFillResult::failed;
    const int64_t width = static_cast<int64_t>(pixels.width), height = static_cast<int64_t>(pixels.height);
    const int64_t n = static_cast<int64_t>(*count);

    // Set-up planes first; the source list and the queue are sized once their
    // counts are known, still before any pixel changes.
    if (!workMemoryFits({workBytes<uint8_t>(n), workBytes<uint8_t>(n), workBytes<int32_t>(n),
                         workBytes<int64_t>(height), workBytes<int64_t>(height)}))
        return ContentFillResult::failed;
    auto flags = allocatePlane<uint8_t>(n);
    auto sourceOK = allocatePlane<uint8_t>(n);
    auto filledFrom = allocatePlane<int32_t>(n);
    auto rowSources = allocatePlane<int64_t>(height);
    auto rowStart = allocatePlane<int64_t>(height);
    if (!flags || !sourceOK || !filledFrom || !rowSources || !rowStart) return ContentFillResult::failed;

    std::atomic<int64_t> targets{0};
    gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        int64_t found = 0;
        for (int64_t y = y0; y < y1; ++y) {
            const uint8_t* m = mask + static_cast<uint64_t>(y) * maskRowBytes;
            const uint8_t* p = pixels.row(static_cast<uint64_t>(y));
            uint8_t* f = flags.get() + y * width;
            for (int64_t x = 0; x < width; ++x) {
                const bool target = m[x] != 0;
                f[x] = target ? isTarget : (p[4 * x + 3] == 255 ? isKnown : 0);
                found += target;
            }
        }
        targets.fetch_add(found, std::memory_order_relaxed);
    });
    if (targets.load() == 0) return ContentFillResult::filled;

    // Valid source centres: the whole (2R + 1)² patch inside and known.
    const int64_t radius = (width >= 5 && height >= 5) ? 2 : 0;
    const int64_t side = 2 * radius + 1;
    std::atomic<bool> scratchFailed{false};
    gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        auto columns = allocatePlane<uint8_t>(width);
        if (!columns) {
            scratchFailed = true;
            return;
        }
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* ok = sourceOK.get() + y * width;
            std::memset(ok, 0, static_cast<size_t>(width));
            rowSources[y] = 0;
            if (y < radius || y >= height - radius) continue;
            uint8_t* col = columns.get();
            std::memset(col, 0, static_cast<size_t>(width));
            for (int64_t dy = -radius; dy <= radius; ++dy) {
                const uint8_t* f = flags.get() + (y + dy) * width;
                for (int64_t x = 0; x < width; ++x) col[x] = static_cast<uint8_t>(col[x] + ((f[x] & isKnown) >> 1));
            }
            int64_t found = 0;
            for (int64_t x = radius; x < width - radius; ++x) {
                int sum = 0;
                for (int64_t dx = -radius; dx <= radius; ++dx) sum += col[x + dx];
                ok[x] = sum == side * side;
                found += ok[x];
            }
            rowSources[y] = found;
        }
    });
    if (scratchFailed) return ContentFillResult::failed;
    int64_t sourceCount = 0;
    for (int64_t y = 0; y < height; ++y) {
        rowStart[y] = sourceCount;
        sourceCount += rowSources[y];
    }
    if (sourceCount == 0) return ContentFillResult::noSource;

    auto sources = allocatePlane<int32_t>(sourceCount);
    auto queue = allocatePlane<int32_t>(targets.load());
    if (!sources || !queue) return ContentFillResult::failed;
    gfx::forEachRowRegion(pixels.width, pixels.height, gfx::RowWork::heavy, [&](const gfx::RowRegion& region) {
        const auto y0 = static_cast<int64_t>(region.first), y1 = static_cast<int64_t>(region.end);
        for (int64_t y = y0; y < y1; ++y) {
            int64_t at = rowStart[y];
            const uint8_t* ok = sourceOK.get() + y * width;
            for (int64_t x = 0; x < width; ++x)
                if (ok[x]) sources[at++] = static_cast<int32_t>(y * width + x);
        }
    });

    // The first front: every target pixel with a known 4-neighbour, in index order.
    int64_t front = 0;
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* f = flags.get() + y * width;
        for (int64_t x = 0; x < width; ++x) {
            if (!(f[x] & isTarget)) continue;
            const bool touches = (x > 0 && (f[x - 1] & isKnown)) || (x + 1 < width && (f[x + 1] & isKnown)) ||
                                 (y > 0 && (f[x - width] & isKnown)) || (y + 1 < height && (f[x + width] & isKnown));
            if (touches) {
                f[x] |= isQueued;
                queue[front++] = static_cast<int32_t>(y * width + x);
            }
        }
    }

    Fill fill{pixels.data, pixels.rowBytes, width, height, radius, flags.get(), sourceOK.get(),
              filledFrom.get(), sources.get(), sourceCount, queue.get()};
    fill.run(front);
    return ContentFillResult::filled;
}

} // namespace lv::kernels
