#include "platform/gfx/RowRegions.h"

#include "platform/base/CheckedMath.h"
#include "platform/base/Parallel.h"

#include <algorithm>

namespace lv::gfx {

namespace {

constexpr uint64_t lightRegionPixels = 65'536;
constexpr uint64_t heavyRegionPixels = 32'768;
// Below this many pixels one region does the work: starting threads would
// cost more than it saves.
constexpr uint64_t perWorkerSerialPixels = 250'000;

uint64_t rowsPerRegion(uint64_t width, uint64_t height, RowWork work) noexcept
{
    switch (work) {
    case RowWork::light: return std::max<uint64_t>(1, lightRegionPixels / std::max<uint64_t>(1, width));
    case RowWork::heavy: return std::max<uint64_t>(1, heavyRegionPixels / std::max<uint64_t>(1, width));
    case RowWork::perWorker: {
        const auto pixels = checkedMulU(width, height);
        if (pixels && *pixels < perWorkerSerialPixels) return height;
        const auto regions = static_cast<uint64_t>(2 * std::max(1, parallelConcurrency()));
        return std::max<uint64_t>(1, (height + regions - 1) / regions);
    }
    }
    return height;
}

} // namespace

RowSplit splitRows(uint64_t width, uint64_t height, RowWork work) noexcept
{
    if (height == 0) return {};
    const uint64_t rows = std::clamp<uint64_t>(rowsPerRegion(width, height, work), 1, height);
    return {rows, height / rows + (height % rows != 0)};
}

void forEachRowRegion(uint64_t width, uint64_t height, RowWork work, const std::function<void(const RowRegion&)>& body)
{
    const RowSplit split = splitRows(width, height, work);
    if (split.count == 0) return;
    const auto run = [&](uint64_t index) {
        const uint64_t first = index * split.rowsPerRegion;
        body(RowRegion{index, first, std::min(height, first + split.rowsPerRegion)});
    };
    if (split.count == 1) {
        run(0);
        return;
    }
    parallelFor(0, static_cast<int64_t>(split.count), 1, [&](int64_t r0, int64_t r1) {
        for (auto r = static_cast<uint64_t>(r0); r < static_cast<uint64_t>(r1); ++r) run(r);
    });
}

} // namespace lv::gfx
